// The CI check that no program code outside store/ writes a file by itself.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace varnoli {
namespace {

// The path goes up from the test data folder to the repository root. The script is handed to sh as
// an argument, so it needs no execute permission.
const QString kScript = QStringLiteral(VARNOLI_TEST_DATA "/../../.ci/check-writes");

// Returns the script's exit code for the tree at root; output, if given, receives its standard
// error, which the first test shows when the check fails.
int runCheck(const QString& root, QString* output = nullptr) {
    QProcess process;
    process.start(QStringLiteral("sh"), {kScript, root});
    EXPECT_TRUE(process.waitForFinished(60'000));
    if (output != nullptr) {
        *output = QString::fromUtf8(process.readAllStandardError());
    }
    return process.exitCode();
}

TEST(CheckWrites, TheSourcesPass) {
    QString output;
    EXPECT_EQ(runCheck(QStringLiteral(VARNOLI_TEST_DATA "/../.."), &output), 0)
        << output.toStdString();
}

TEST(CheckWrites, EveryKindOfDirectWriteIsFound) {
    struct Case {
        const char* code;
        bool found;
    };
    const Case cases[] = {
        {"QSaveFile file(path);", true},
        {"file.open(QIODevice::WriteOnly | QIODevice::Truncate);", true},
        {"file.open(QIODevice::Append);", true},
        {"std::ofstream out(name);", true},
        {"FILE* f = std::fopen(name, \"wb\");", true},
        {"FILE* f = fopen(name, \"r+\");", true},
        {"const int fd = ::open(name,\n                      O_WRONLY | O_CREAT, 0600);", true},
        {"const int fd = ::open(name, O_RDWR);", true},
        {"file.open(QIODevice::ReadOnly);", false},
        {"FILE* f = fopen(name, \"r\");", false},
        {"const int fd = ::open(name, O_RDONLY | O_CLOEXEC);", false},
    };
    // Eleven snippets in four folders make 44 runs, each with a fresh root, so a result can come
    // from that one probe file alone.
    for (const Case& c : cases) {
        for (const char* folder : {"app", "dialogs", "store", "tests"}) {
            QTemporaryDir root;
            ASSERT_TRUE(QDir(root.path()).mkpath(QLatin1String(folder)));
            QFile file(root.filePath(QStringLiteral("%1/probe.cpp").arg(QLatin1String(folder))));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.code);
            // Closing flushes the snippet to disk before the script, a separate process, reads it.
            file.close();
            // store/ is where writes belong; tests are not program code.
            const bool checked = std::string(folder) == "app" || std::string(folder) == "dialogs";
            // The code must be exactly 1 for a finding: fopen with "r+" gives 1 in app and 0 in
            // store. A shell that cannot find the script returns 127, which matches neither.
            EXPECT_EQ(runCheck(root.path()), c.found && checked ? 1 : 0)
                << c.code << " in " << folder;
        }
    }
}

} // namespace
} // namespace varnoli
