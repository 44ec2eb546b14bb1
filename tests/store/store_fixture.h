#pragma once

#include "store/data_files.h"
#include "store/places.h"
#include "store/write_failures.h"
#include "tests/support/memory_folder.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace varnoli::test {

// The errors of the failures told, the one channel of a save's outcome.
class RecordedFailures : public WriteFailureSink {
public:
    void writeFailed(FileKind /*kind*/, const QString& /*path*/, int error) override {
        errors.push_back(error);
    }
    std::vector<int> errors;
};

// A temporary program directory and current directory; the environment cannot leak in.
class StoreFixture : public ::testing::Test {
protected:
    // Where the folders lie: where temporary files go, or, for tests that write a file
    // thousands of times and check nothing of how long the disk takes to sync, in memory when
    // the system has a RAM disk.
    enum class Folders { Temporary, InMemory };
    explicit StoreFixture(Folders folders = Folders::Temporary)
        : m_root(folders == Folders::InMemory ? inMemoryFolderTemplate() : QString()) {}

    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        qunsetenv("VARNOLI_PROGRAM_DIR");
        QDir(m_root.path()).mkpath(QStringLiteral("exe"));
        QDir(m_root.path()).mkpath(QStringLiteral("cwd"));
        setPlaces({exeDir(), m_root.filePath(QStringLiteral("data")), cwd()});
        // A portable copy, as the build folder is: the program directory is exeDir().
        writeBytes(exeDir() + QStringLiteral("/varnoli.portable"), {});
    }
    void TearDown() override { setPlaces({}); }

    QString exeDir() const { return m_root.filePath(QStringLiteral("exe")); }
    QString cwd() const { return m_root.filePath(QStringLiteral("cwd")); }
    QString root() const { return m_root.path(); }

    static QByteArray readBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void writeBytes(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // Whether a save of the data files told no failure.
    static bool saves(DataFiles& files, void (DataFiles::*save)(int) const, int count) {
        RecordedFailures told;
        files.setWriteFailureSink(&told);
        (files.*save)(count);
        files.setWriteFailureSink(nullptr);
        return told.errors.empty();
    }
    static QByteArray fixture(const char* name) {
        return readBytes(QStringLiteral(VARNOLI_TEST_DATA "/store/") + QLatin1String(name));
    }

private:
    QTemporaryDir m_root;
};

} // namespace varnoli::test
