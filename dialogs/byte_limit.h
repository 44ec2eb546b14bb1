#pragma once

// Entry fields whose text goes into a fixed record field: the field takes no more UTF-8
// bytes than the record holds, so what the field shows is what is stored.

#include <QValidator>
#include <cstddef>

namespace varnoli {

class Utf8ByteLimit : public QValidator {
public:
    Utf8ByteLimit(std::size_t maxBytes, QObject* parent);
    State validate(QString& input, int& pos) const override;

private:
    std::size_t m_maxBytes;
};

} // namespace varnoli
