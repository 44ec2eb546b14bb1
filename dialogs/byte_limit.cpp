/*
 * Measures text in UTF-8 bytes, so "ä" takes two; longer input is Invalid, which makes QLineEdit
 * refuse it.
 */
#include "dialogs/byte_limit.h"

namespace varnoli {

Utf8ByteLimit::Utf8ByteLimit(std::size_t maxBytes, QObject* parent)
    : QValidator(parent), m_maxBytes(maxBytes) {}

QValidator::State Utf8ByteLimit::validate(QString& input, int& /*pos*/) const {
    return input.toUtf8().size() <= static_cast<qsizetype>(m_maxBytes) ? Acceptable : Invalid;
}

} // namespace varnoli
