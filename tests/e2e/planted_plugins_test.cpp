// Qt plugins that someone else put beside a copy of the program, into the current directory
// or behind a qt.conf beside the program are never loaded; the same plugins in a folder the
// user names in QT_PLUGIN_PATH are, which shows that they are real and would be taken.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int kWaitMs = 60000;

// A QT_PLUGIN_PATH: a folder below the test's own (inTemp) or the text as it stands, and
// whether the plugins planted there are loaded.
struct PluginPath {
    const char* name;
    const char* value;
    bool inTemp;
    bool loaded;
};

void PrintTo(const PluginPath& p, std::ostream* os) {
    *os << p.name;
}

class PlantedPlugins : public ::testing::TestWithParam<PluginPath> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        m_xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
        if (xvfb.isEmpty() || m_xprop.isEmpty()) {
            GTEST_SKIP() << "needs Xvfb and xprop";
        }
        // An X server, so that the window shows its icon once it has read it.
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        ASSERT_TRUE(m_server.waitForStarted(kWaitMs));
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(kWaitMs)) {
            number += m_server.readAllStandardOutput();
        }
        ASSERT_TRUE(number.contains('\n')) << "Xvfb told no display";
        m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

        for (const char* sub : {"copy", "cwd", "conf", "chosen", "prog", "home", "run"}) {
            ASSERT_TRUE(QDir(m_tmp.path()).mkdir(QString::fromLatin1(sub)));
        }
        ASSERT_TRUE(QFile::setPermissions(path("run"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // A copy of the program with its modules, as a portable copy is handed on; the core
        // library where the program looks for it, beside the folder it is in.
        copyInto(QStringLiteral(VARNOLI_EXECUTABLE), path("copy"));
        const QString coreDir =
            QDir(path("copy")).filePath(QStringLiteral("../" VARNOLI_PRIVATE_LIBDIR));
        ASSERT_TRUE(QDir().mkpath(coreDir));
        copyInto(QStringLiteral(VARNOLI_CORE_LIBRARY), coreDir);
        for (const char* module : {"libvarnoli-sound.so", "libvarnoli-insight.so"}) {
            copyInto(QStringLiteral(VARNOLI_MODULE_DIR_FOR_COPY "/") + QLatin1String(module),
                     path("copy"));
        }
        // A folder open to everyone, as /tmp is.
        ASSERT_TRUE(QDir(m_tmp.path()).mkdir(QStringLiteral("shared")));
        ASSERT_EQ(::chmod(QFile::encodeName(path("shared")).constData(), 01777), 0);
        for (const char* where : {"copy", "cwd", "conf", "chosen", "shared"}) {
            plant(path(where));
        }
        // A qt.conf beside the program that sends Qt's search for plugins elsewhere.
        for (const char* name : {"qt.conf", "qt6.conf"}) {
            QFile conf(QDir(path("copy")).filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
            conf.write("[Paths]\nPrefix=" + QFile::encodeName(path("conf")) +
                       "\nPlugins=" + QFile::encodeName(path("conf")) + "\n");
        }
    }

    void TearDown() override {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(kWaitMs);
        }
    }

    QString path(const char* sub) const { return m_tmp.filePath(QString::fromLatin1(sub)); }

    static void copyInto(const QString& file, const QString& dir) {
        const QString to = QDir(dir).filePath(QFileInfo(file).fileName());
        ASSERT_TRUE(QFile::copy(file, to)) << file.toStdString();
        ASSERT_TRUE(QFile::setPermissions(
            to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    }

    // A platform plugin and an image plugin for PNG, where Qt looks for each kind.
    static void plant(const QString& dir) {
        for (const char* kind : {"platform", "image"}) {
            const QString sub =
                QString::fromLatin1(qstrcmp(kind, "platform") == 0 ? "platforms" : "imageformats");
            ASSERT_TRUE(QDir(dir).mkpath(sub));
            copyInto(QStringLiteral(VARNOLI_PLANTED_PLUGIN_DIR "/libtest_planted_%1_plugin.so")
                         .arg(QLatin1String(kind)),
                     QDir(dir).filePath(sub));
        }
    }

    QString planted(const char* where, const char* kind) const {
        const bool platform = qstrcmp(kind, "platform") == 0;
        return QStringLiteral("%1 %2/%3/libtest_planted_%1_plugin.so")
            .arg(QLatin1String(kind), path(where),
                 QLatin1String(platform ? "platforms" : "imageformats"));
    }

    bool iconShown() const {
        QProcess xprop;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        xprop.setProcessEnvironment(env);
        xprop.start(m_xprop, {QStringLiteral("-name"), QStringLiteral("Varnoli"),
                              QStringLiteral("_NET_WM_ICON")});
        return xprop.waitForFinished(kWaitMs) && xprop.exitCode() == 0 &&
               xprop.readAllStandardOutput().contains("CARDINAL");
    }

    // Starts the copy with `plugins` as QT_PLUGIN_PATH (none when empty), asking first for the
    // planted platform plugin, waits until the window has read its icon (PNG files, read
    // through an image plugin that claims PNG, when there is one) and ends it. What was loaded.
    QStringList loadedWith(const QString& plugins) {
        const QString marker = m_tmp.filePath(QStringLiteral("marker"));
        QFile::remove(marker);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("varnolitest;xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_PLUGIN_PATH"));
        if (!plugins.isEmpty()) {
            env.insert(QStringLiteral("QT_PLUGIN_PATH"), plugins);
        }
        env.insert(QStringLiteral("VARNOLI_TEST_PLUGIN_MARKER"), marker);
        env.insert(QStringLiteral("VARNOLI_RUNTIME_DIR"), path("run"));
        env.insert(QStringLiteral("VARNOLI_TEMP_DIR"), path("run"));
        env.insert(QStringLiteral("VARNOLI_PROGRAM_DIR"), path("prog"));
        env.insert(QStringLiteral("HOME"), path("home"));
        const QString program = QDir(path("copy")).filePath(QStringLiteral("varnoli"));
        QProcess instance;
        instance.setProcessEnvironment(env);
        instance.setWorkingDirectory(path("cwd"));
        instance.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        instance.start(program, {});
        EXPECT_TRUE(instance.waitForStarted(kWaitMs));
        const QDeadlineTimer deadline(kWaitMs);
        while (!iconShown() && instance.state() == QProcess::Running && !deadline.hasExpired()) {
            QThread::msleep(50);
        }
        EXPECT_TRUE(iconShown()) << "the window shows its icon";
        QProcess client;
        client.setProcessEnvironment(env);
        client.start(program, {QStringLiteral("-stoppen"), QStringLiteral("-ende")});
        EXPECT_TRUE(client.waitForFinished(kWaitMs));
        EXPECT_EQ(client.exitCode(), 0);
        EXPECT_TRUE(instance.waitForFinished(kWaitMs));
        if (instance.state() != QProcess::NotRunning) {
            instance.kill();
            instance.waitForFinished(kWaitMs);
        }
        QFile lines(marker);
        QStringList loaded;
        if (lines.open(QIODevice::ReadOnly)) {
            loaded = QString::fromLocal8Bit(lines.readAll())
                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        loaded.sort();
        return loaded;
    }

    QTemporaryDir m_tmp;
    QProcess m_server;
    QString m_xprop;
    QString m_display;
};

// Each plugin path is a test of its own, on an X server and a copy of its own.
TEST_P(PlantedPlugins, OnlyAFolderTheUserChoseIsSearched) {
    const PluginPath& p = GetParam();
    const QString plugins = p.inTemp ? path(p.value) : QString::fromLatin1(p.value);
    const QStringList expected =
        p.loaded ? QStringList{planted(p.value, "image"), planted(p.value, "platform")}
                 : QStringList{};
    EXPECT_EQ(loadedWith(plugins).join(QLatin1Char('\n')).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString())
        << plugins.toStdString();
}

// The user's own folder, named in QT_PLUGIN_PATH: both are loaded from there. Beside the
// program, in the current directory, behind the qt.conf beside the program, in a relative
// QT_PLUGIN_PATH (the current directory again) and in a folder everyone may write to:
// nothing.
INSTANTIATE_TEST_SUITE_P(PluginPaths, PlantedPlugins,
                         ::testing::Values(PluginPath{"Chosen", "chosen", true, true},
                                           PluginPath{"None", "", false, false},
                                           PluginPath{"CurrentDirectory", ".", false, false},
                                           PluginPath{"Relative", "platforms/..", false, false},
                                           PluginPath{"OpenToEveryone", "shared", true, false}),
                         [](const ::testing::TestParamInfo<PluginPath>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
