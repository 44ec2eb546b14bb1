#pragma once

#include <QFileInfo>
#include <QString>

namespace varnoli::test {

// A QTemporaryDir template on the RAM disk, for tests that write files thousands of times and
// check nothing of how long the disk takes to sync; empty (the default template, where
// temporary files go) when the system has none.
inline QString inMemoryFolderTemplate() {
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    if (memory.isDir() && memory.isWritable()) {
        return memory.filePath() + QStringLiteral("/varnoli-test-XXXXXX");
    }
    return {};
}

} // namespace varnoli::test
