// The answers the program gives before it needs a window: usage, version, and no display.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Started with no display of any kind, or with only the display variables given.
Outcome runWithoutDisplay(const QTemporaryDir& dir, const QStringList& args,
                          const QList<std::pair<QString, QString>>& display = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QLatin1String(name));
    }
    for (const auto& [name, value] : display) {
        env.insert(name, value);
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
    // The German word for it gives the same.
    const Outcome hilfe = runWithoutDisplay(dir, {QStringLiteral("--hilfe")});
    EXPECT_EQ(hilfe.exitCode, 0);
    EXPECT_EQ(hilfe.out, help.out);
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

// A display that is named but does not answer (a stale ssh or su) or a platform that cannot be
// opened: the German message and exit code 1, no abort and no core dump.
TEST(EarlyAnswers, DisplayThatDoesNotAnswerSaysSoAndEndsWithOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString deadX = QStringLiteral(":64999");
    const QString deadWayland = dir.filePath(QStringLiteral("no-compositor"));
    const QList<QList<std::pair<QString, QString>>> cases = {
        {{QStringLiteral("DISPLAY"), deadX}},
        {{QStringLiteral("DISPLAY"), deadX}, {QStringLiteral("QT_QPA_PLATFORM"), "xcb"}},
        {{QStringLiteral("WAYLAND_DISPLAY"), deadWayland},
         {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}},
    };
    for (const auto& display : cases) {
        SCOPED_TRACE(display.front().second.toStdString());
        const Outcome run = runWithoutDisplay(dir, {}, display);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8("grafische Oberfläche (")))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(display.front().second)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("Reinstalling"))) << run.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("varnoli.ini"))));
}

// "-stoppen" only signals a running instance: it needs no display and still ends with 0.
TEST(EarlyAnswers, StopNeedsNoDisplay) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(runWithoutDisplay(dir, {QStringLiteral("-stoppen")}).exitCode, 0);
}

} // namespace
