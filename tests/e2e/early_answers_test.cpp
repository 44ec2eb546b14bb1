// The answers the program gives before it needs a window: usage, version, and no display.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Started with no display of any kind.
Outcome runWithoutDisplay(const QTemporaryDir& dir, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QLatin1String(name));
    }
    env.insert(QStringLiteral("VARNOLI_PROGRAM_DIR"), dir.path());
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("VARNOLI_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("VARNOLI_TEMP_DIR"), dir.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VARNOLI_EXECUTABLE), args);
    Outcome run;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

TEST(EarlyAnswers, HelpAndVersionNeedNoDisplayAndAnythingElseSaysWhyItCannotStart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const Outcome help = runWithoutDisplay(dir, {QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Aufruf: varnoli"))) << help.out.toStdString();
    for (const char* option : {"-info", "-feiertag", "-ton", "-klein", "-logdatei", "-starten",
                               "-stoppen", "--version"}) {
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
    }
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

    const Outcome version = runWithoutDisplay(dir, {QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringLiteral("varnoli %1\n").arg(QLatin1String(VARNOLI_VERSION)));

    // A start that would open the window, with or without options, unknown ones too.
    for (const QStringList& args :
         {QStringList{}, QStringList{QStringLiteral("-feiertag")},
          QStringList{QStringLiteral("--unbekannt")},
          QStringList{QStringLiteral("-info"), QStringLiteral("--help")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const Outcome run = runWithoutDisplay(dir, args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.contains(QString::fromUtf8("keine grafische Oberfläche")))
            << run.err.toStdString();
    }
    // Nothing was written for a start that never began.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("varnoli.ini"))));
}

// "-stoppen" only signals a running instance: it needs no display and still ends with 0.
TEST(EarlyAnswers, StopNeedsNoDisplay) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(runWithoutDisplay(dir, {QStringLiteral("-stoppen")}).exitCode, 0);
}

} // namespace
