#pragma once

// Tells the user, once per kind of file and error in a run, that a file could not be written:
// the sink the main window hands to what it writes through.

#include "store/write_failures.h"

#include <QString>
#include <set>
#include <utility>

class QWidget;

namespace varnoli {

class MessageBoxes;

class WriteFailureMessages : public WriteFailureSink {
public:
    // Both must outlive it.
    WriteFailureMessages(MessageBoxes& boxes, QWidget* owner);
    WriteFailureMessages(const WriteFailureMessages&) = delete;
    WriteFailureMessages& operator=(const WriteFailureMessages&) = delete;

    void writeFailed(FileKind kind, const QString& path, int error) override;
    void setAside(FileKind kind, const QString& path, const QString& asidePath) override;

private:
    MessageBoxes& m_boxes;
    QWidget* m_owner;
    std::set<std::pair<FileKind, int>> m_shown;
};

} // namespace varnoli
