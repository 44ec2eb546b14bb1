#pragma once

// Tells the user, once per kind of file and error in a run, that a file could not be written:
// while it lives, every failure the store reports comes here.

#include "store/write_failures.h"

#include <QString>
#include <set>
#include <utility>

class QWidget;

namespace varnoli {

class MessageBoxes;

class WriteFailureMessages {
public:
    // Both must outlive it.
    WriteFailureMessages(MessageBoxes& boxes, QWidget* owner);
    ~WriteFailureMessages();
    WriteFailureMessages(const WriteFailureMessages&) = delete;
    WriteFailureMessages& operator=(const WriteFailureMessages&) = delete;

private:
    void show(FileKind kind, const QString& path, int error);

    MessageBoxes& m_boxes;
    QWidget* m_owner;
    std::set<std::pair<FileKind, int>> m_shown;
};

} // namespace varnoli
