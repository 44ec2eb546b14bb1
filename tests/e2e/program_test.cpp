// Starts the real program, offscreen, each test in folders of its own.
#include "engine/records.h"
#include "store/call_journal.h"
#include "store/call_log.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace varnoli;

namespace {

// Generous: these machines are slow and noisy.
constexpr int kStartMs = 60000;
constexpr int kQuickMs = 30000;

template <typename Done>
bool pollUntil(Done done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

bool isSocket(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Whether something listens on the socket at path; a socket left by a dead process refuses.
bool someoneListens(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const bool listening =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return listening;
}

// Whether a process holds an flock on path, asked as the program's client asks.
bool lockHeld(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        for (const char* sub : {"cwd", "home", "prog", "xdg"}) {
            ASSERT_TRUE(QDir(m_tmp.path()).mkdir(QString::fromLatin1(sub)));
        }
        ASSERT_TRUE(QFile::setPermissions(path("xdg"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void TearDown() override {
        for (auto& p : m_processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(kQuickMs);
            }
        }
    }

    QString path(const char* sub) const { return m_tmp.filePath(QString::fromLatin1(sub)); }
    QString xdg() const { return m_xdg.isEmpty() ? path("xdg") : m_xdg; }
    QString runtimeDir() const {
        return m_withoutXdg
                   ? path("temp") + QStringLiteral("/varnoli-") + QString::number(::getuid())
                   : xdg() + QStringLiteral("/varnoli");
    }
    QString socketPath() const { return runtimeDir() + QStringLiteral("/remote.socket"); }
    QString lockPath() const { return runtimeDir() + QStringLiteral("/instance.lock"); }
    QString logPath() const { return path("prog") + QStringLiteral("/varnoli.log"); }

    QProcess* start(const QStringList& args) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The user's place is found from the user's id: xdg() stands in for /run/user/<uid>
        // (missing for m_withoutXdg), path("temp") for /tmp. XDG_RUNTIME_DIR and TMPDIR are
        // set as a session would, and change nothing.
        env.insert(QStringLiteral("VARNOLI_RUNTIME_DIR"), m_withoutXdg ? path("no-run") : xdg());
        env.insert(QStringLiteral("VARNOLI_TEMP_DIR"), path("temp"));
        if (m_withoutXdg) {
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        } else {
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), xdg());
        }
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("VARNOLI_PROGRAM_DIR"), path("prog"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        process->setWorkingDirectory(path("cwd"));
        for (auto it = m_env.cbegin(); it != m_env.cend(); ++it) {
            env.insert(it.key(), it.value());
        }
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(m_captureErrors ? QProcess::SeparateChannels
                                                       : QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(VARNOLI_EXECUTABLE), args);
        EXPECT_TRUE(process->waitForStarted(kStartMs));
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    // The instance is up once it listens; a socket left over refuses connections. (Its inode
    // tells nothing: a new socket may get the number of the removed one.)
    QProcess* startInstance(const QStringList& args) {
        QProcess* instance = start(args);
        EXPECT_TRUE(pollUntil(
            [&] {
                return someoneListens(socketPath()) || instance->state() == QProcess::NotRunning;
            },
            kStartMs));
        EXPECT_EQ(instance->state(), QProcess::Running);
        return instance;
    }

    static void expectEndsWithZero(QProcess* process, int timeoutMs) {
        ASSERT_TRUE(process->waitForFinished(timeoutMs)) << "still running";
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }

    void writeFile(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QTemporaryDir m_tmp;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    // No /run/user/<uid> and no $XDG_RUNTIME_DIR, as from cron: the fallback in path("temp").
    bool m_withoutXdg = false;
    // Standard error kept for the test instead of passed on.
    bool m_captureErrors = false;
    // Set over the environment of every start.
    QHash<QString, QString> m_env;
    // The stand-in for /run/user/<uid> in place of path("xdg").
    QString m_xdg;
};

TEST_F(Program, SecondStartEndsAtOnceAndRemoteEndStopsTheFirst) {
    QProcess* first = startInstance({});
    // A second start leaves the first alone.
    expectEndsWithZero(start({QStringLiteral("-ende")}), kQuickMs);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(first->readAllStandardOutput(), QByteArray());

    // No call runs: the stop finds nothing, the end ends it.
    expectEndsWithZero(start({QStringLiteral("-stoppen"), QStringLiteral("-ende")}), kQuickMs);
    expectEndsWithZero(first, kStartMs);
}

// Another user made the fallback first: nothing of ours goes there, and a client says that it
// cannot tell whether an instance runs instead of ending as if none did.
TEST_F(Program, AnotherUsersFallbackFolderIsRefusedAndSaid) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant a folder of another user";
    }
    m_withoutXdg = true;
    m_captureErrors = true;
    const QByteArray temp = QFile::encodeName(path("temp"));
    ASSERT_EQ(::mkdir(temp.constData(), 01777), 0);
    ASSERT_EQ(::chmod(temp.constData(), 01777), 0);
    const QByteArray planted = QFile::encodeName(runtimeDir());
    ASSERT_EQ(::mkdir(planted.constData(), 0777), 0);
    ASSERT_EQ(::chown(planted.constData(), 54321, 54321), 0);

    QProcess* client = start({QStringLiteral("-stoppen"), QStringLiteral("-ende")});
    ASSERT_TRUE(client->waitForFinished(kQuickMs));
    EXPECT_EQ(client->exitCode(), 1);
    const QString said = QString::fromLocal8Bit(client->readAllStandardError());
    EXPECT_TRUE(said.contains(runtimeDir())) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8("lässt sich daher nicht feststellen")))
        << said.toStdString();
    EXPECT_TRUE(QDir(runtimeDir()).isEmpty()) << "nothing of ours goes there";
}

TEST_F(Program, FifosInPlaceOfItsFilesNeitherHangNorGetReplaced) {
    // Opening a FIFO for reading waits for a writer: a start that did so would hang holding
    // the instance lock, and every later start would end silently.
    const QStringList names = {QStringLiteral("adressen.dat"), QStringLiteral("tarife.dat"),
                               QStringLiteral("varnoli.ini"), QStringLiteral("varnoli.log")};
    for (const QString& name : names) {
        for (const char* dir : {"cwd", "prog"}) {
            const QString fifo = QDir(path(dir)).filePath(name);
            ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        }
    }
    QProcess* instance = startInstance({QStringLiteral("-starten"), QStringLiteral("ort")});
    expectEndsWithZero(start({QStringLiteral("-stoppen"), QStringLiteral("-ende")}), kQuickMs);
    expectEndsWithZero(instance, kStartMs);
    for (const QString& name : names) {
        for (const char* dir : {"cwd", "prog"}) {
            struct stat st {};
            const QString fifo = QDir(path(dir)).filePath(name);
            ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode)) << fifo.toStdString();
        }
    }
}

TEST_F(Program, StopWithoutInstanceEndsQuietly) {
    for (const QStringList& args :
         {QStringList{QStringLiteral("-stoppen")},
          QStringList{QStringLiteral("-stoppen"), QStringLiteral("-ende")}}) {
        QProcess* client = start(args);
        expectEndsWithZero(client, kQuickMs);
        EXPECT_EQ(client->readAllStandardOutput(), QByteArray());
    }
    EXPECT_FALSE(QFileInfo::exists(runtimeDir())) << "a client creates nothing";
}

TEST_F(Program, StopOnlyLeavesTheInstanceRunning) {
    QProcess* instance = startInstance({});
    // "-ende" counts only as the second of exactly two arguments.
    expectEndsWithZero(
        start({QStringLiteral("-stoppen"), QStringLiteral("-ende"), QStringLiteral("x")}),
        kQuickMs);
    expectEndsWithZero(start({QStringLiteral("-stoppen")}), kQuickMs);
    QThread::msleep(500);
    EXPECT_EQ(instance->state(), QProcess::Running);
    expectEndsWithZero(start({QStringLiteral("-stoppen"), QStringLiteral("-ende")}), kQuickMs);
    expectEndsWithZero(instance, kStartMs);
}

// Qt Charts comes with the statistics window's module, only when that is chosen.
TEST_F(Program, StartUpLoadsNoCharts) {
    QProcess* instance = startInstance({});
    QFile maps(QStringLiteral("/proc/%1/maps").arg(instance->processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libQt6Widgets")) << "not the program's map";
    for (const char* library : {"libQt6Charts", "libQt6OpenGL", "libvarnoli-insight"}) {
        EXPECT_FALSE(mapped.contains(library)) << library;
    }
    expectEndsWithZero(start({QStringLiteral("-stoppen"), QStringLiteral("-ende")}), kQuickMs);
    expectEndsWithZero(instance, kStartMs);
}

// A log with one entry, as an earlier run left it.
QByteArray logWithOneEntry() {
    CallRecord earlier;
    earlier.date = {21, 12, 1996};
    earlier.startTime = {10, 0, 0};
    earlier.duration = {0, 3, 0};
    earlier.units = 2;
    earlier.costs = Money::fromCents(24);
    earlier.infoText = "vorher";
    const QByteArray crlf("\r\n");
    return logHeaderLine() + crlf + logDoubleRuleLine() + crlf + logEntryLine(earlier) + crlf +
           logRuleLine() + crlf + logTotalLine(2, Money::fromCents(24), false) + crlf;
}

struct CallCase {
    const char* name;
    QStringList args;
    const char* logName; // beside the program
    const char* zoneText;
};

void PrintTo(const CallCase& c, std::ostream* os) {
    *os << c.name;
}

class RemoteStopOfACall : public Program, public ::testing::WithParamInterface<CallCase> {};

TEST_P(RemoteStopOfACall, LogsTheCallAndEnds) {
    const CallCase& c = GetParam();
    const QString log = path("prog") + QLatin1Char('/') + QString::fromLatin1(c.logName);
    writeFile(path("cwd") + QStringLiteral("/varnoli.ini"), "[Varnoli]\nmitlogen=1\n");
    const QByteArray before = logWithOneEntry();
    writeFile(log, before);

    QProcess* instance = startInstance(c.args);
    // The call runs once its journal is there; its start was queued before any remote request.
    EXPECT_TRUE(pollUntil([&] { return QFileInfo::exists(journalPathFor(log)); }, kStartMs))
        << "the running call keeps a journal";
    EXPECT_EQ(instance->state(), QProcess::Running);
    expectEndsWithZero(start({QStringLiteral("-stoppen"), QStringLiteral("-ende")}), kQuickMs);
    expectEndsWithZero(instance, kStartMs);

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    const QByteArray entriesBefore = before.left(before.indexOf(logRuleLine()));
    EXPECT_TRUE(after.startsWith(entriesBefore)) << "nothing before the rule line changed";
    const QList<QByteArray> lines = after.mid(entriesBefore.size()).split('\n');
    ASSERT_GE(lines.size(), 3);
    const QByteArray entry = lines.at(0).chopped(1);
    EXPECT_TRUE(entry.contains("Fernruf")) << entry.constData();
    EXPECT_TRUE(entry.contains(c.zoneText)) << entry.constData();
    const auto units = parseLogEntry(entry.constData(), static_cast<std::size_t>(entry.size()));
    ASSERT_TRUE(units.has_value()) << entry.constData();
    EXPECT_GE(units->units, 1u);
    EXPECT_EQ(lines.at(1).chopped(1), logRuleLine());
    EXPECT_TRUE(lines.at(2).startsWith("SUMME"));
    const QStringList others = QDir(path("prog")).entryList({QStringLiteral("*.log")});
    EXPECT_EQ(others, QStringList{QString::fromLatin1(c.logName)}) << "no other log written";

    // "-ton" held for the run only and was never written.
    QFile ini(path("cwd") + QStringLiteral("/varnoli.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray profile = ini.readAll();
    EXPECT_TRUE(profile.contains("mitlogen=1"));
    EXPECT_FALSE(profile.contains("\nton=")) << profile.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Options, RemoteStopOfACall,
    ::testing::Values(
        CallCase{"fern",
                 {QStringLiteral("-starten"), QStringLiteral("fern"), QStringLiteral("-info"),
                  QStringLiteral("Fernruf"), QStringLiteral("-ton"), QStringLiteral("5")},
                 "varnoli.log",
                 "Fern"},
        // Only the file-name part of "-logdatei" counts; the log stays beside the program.
        CallCase{"otherLog",
                 {QStringLiteral("-logdatei"), QStringLiteral("../elsewhere/anruf.log"),
                  QStringLiteral("-starten"), QStringLiteral("region50"), QStringLiteral("-info"),
                  QStringLiteral("Fernruf")},
                 "anruf.log",
                 "Region <50km"}),
    [](const auto& info) { return std::string(info.param.name); });

// "-starten" sent to a running instance starts its call there: acknowledged with 0, or
// refused with a German line and 1. A hook may run without a display.
TEST_F(Program, AStartSentToTheRunningInstanceMetersThereOrSaysWhyNot) {
    writeFile(path("cwd") + QStringLiteral("/varnoli.ini"), "[Varnoli]\nmitlogen=1\n");
    writeFile(logPath(), logWithOneEntry());
    QProcess* first = startInstance({});
    m_captureErrors = true;
    m_env.insert(QStringLiteral("DISPLAY"), QString());
    m_env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString());
    expectEndsWithZero(start({QStringLiteral("-starten"), QStringLiteral("land:Schweiz"),
                              QStringLiteral("-info"), QStringLiteral("Softphone")}),
                       kQuickMs);
    QProcess* again = start({QStringLiteral("-nummer"), QStringLiteral("0711 1234")});
    ASSERT_TRUE(again->waitForFinished(kQuickMs));
    EXPECT_EQ(again->exitCode(), 1);
    EXPECT_EQ(again->readAllStandardError(),
              QStringLiteral("Varnoli hat kein Gespräch gestartet: Es wird schon ein Gespräch "
                             "gemessen.\n")
                  .toLocal8Bit());
    expectEndsWithZero(start({QStringLiteral("-stoppen"), QStringLiteral("-ende")}), kQuickMs);
    expectEndsWithZero(first, kStartMs);
    QFile log(logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The day may be a holiday, whose name stands between the two.
    const qsizetype entry = text.indexOf("Euro 1  Schweiz");
    EXPECT_GT(entry, 0) << text.toStdString();
    EXPECT_GT(text.indexOf("     Softphone\r\n", entry), entry) << text.toStdString();
}

TEST_F(Program, StaleFilesDoNotBlockANewInstance) {
    ASSERT_EQ(::mkdir(QFile::encodeName(runtimeDir()).constData(), 0700), 0);
    // A socket bound by an instance that died: the file stays, nobody listens.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socketPath());
    ASSERT_LT(static_cast<std::size_t>(name.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(isSocket(socketPath()));
    // Nobody answers there: a client gives up quietly.
    expectEndsWithZero(start({QStringLiteral("-stoppen"), QStringLiteral("-ende")}), kQuickMs);

    writeFile(runtimeDir() + QStringLiteral("/instance.lock"), QByteArray());
    QProcess* instance = startInstance({});
    expectEndsWithZero(start({QStringLiteral("-stoppen"), QStringLiteral("-ende")}), kQuickMs);
    expectEndsWithZero(instance, kStartMs);
}

// Ends of a call from outside: a logout's SIGTERM, a kill -9 and what the next start finds.
class CallEnd : public Program {
protected:
    QString journal() const { return logPath() + QStringLiteral(".lauf"); }
    QByteArray logBytes() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QProcess* startCall() {
        writeFile(path("cwd") + QStringLiteral("/varnoli.ini"), "[Varnoli]\nmitlogen=1\n");
        writeFile(logPath(), logWithOneEntry());
        QProcess* instance = startInstance({QStringLiteral("-starten"), QStringLiteral("fern"),
                                            QStringLiteral("-info"), QStringLiteral("Fernruf")});
        EXPECT_TRUE(pollUntil([this] { return QFileInfo::exists(journal()); }, kStartMs))
            << "the running call keeps a journal";
        return instance;
    }
    static void sendSignal(QProcess* process, int signal) {
        ASSERT_EQ(::kill(static_cast<pid_t>(process->processId()), signal), 0);
    }
    QStringList leftOvers() const {
        return QDir(path("prog")).entryList({QStringLiteral("*.lauf"), QStringLiteral("*.neu")});
    }
};

TEST_F(CallEnd, TermLogsTheRunningCallAndSavesTheWindow) {
    QProcess* instance = startCall();
    sendSignal(instance, SIGTERM);
    expectEndsWithZero(instance, kQuickMs);
    const QByteArray log = logBytes();
    EXPECT_EQ(log.count("Fernruf"), 1) << log.constData();
    EXPECT_FALSE(log.contains("nachgetragen"));
    EXPECT_TRUE(leftOvers().isEmpty()) << leftOvers().join(QLatin1Char(' ')).toStdString();
    QFile ini(path("cwd") + QStringLiteral("/varnoli.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("Window.xLeft=")) << "saved as by \"Beenden\"";
}

TEST_F(CallEnd, KilledCallIsLoggedAtTheNextStart) {
    QProcess* instance = startCall();
    sendSignal(instance, SIGKILL);
    ASSERT_TRUE(instance->waitForFinished(kQuickMs));
    ASSERT_TRUE(QFileInfo::exists(journal()));
    EXPECT_FALSE(logBytes().contains("Fernruf"));

    // The recovery's information box stays open; the end from outside closes it.
    QProcess* next = startInstance({});
    EXPECT_TRUE(pollUntil([this] { return !QFileInfo::exists(journal()); }, kStartMs));
    const QByteArray log = logBytes();
    EXPECT_EQ(log.count("Fernruf (nachgetragen)\r\n"), 1) << log.constData();
    EXPECT_TRUE(log.startsWith(logWithOneEntry().left(logWithOneEntry().indexOf(logRuleLine()))));
    sendSignal(next, SIGTERM);
    expectEndsWithZero(next, kQuickMs);
    EXPECT_EQ(logBytes(), log);
    EXPECT_TRUE(leftOvers().isEmpty());
}

// A journal left beside a sparse log of a terabyte that holds nothing but zeros: the start's
// recovery does not read the log, the window's thread answers "-stoppen -ende" and a SIGTERM,
// and the call stays in its journal for a later start.
TEST_F(CallEnd, TerabyteLogWithAJournalHoldsUpNoEnd) {
    writeFile(logPath(), QByteArray());
    ASSERT_EQ(::truncate(QFile::encodeName(logPath()).constData(), 1LL << 40), 0);
    JournalEntry left;
    left.startDate = left.record.date = {18, 12, 1996};
    left.record.startTime = {9, 0, 0};
    left.lastSeen = {9, 1, 0};
    left.record.duration = {0, 1, 0};
    left.record.units = 1;
    left.record.costs = Money::fromCents(12);
    left.record.infoText = "Fernruf";
    ASSERT_TRUE(writeJournal(journal(), left));

    QProcess* instance = startInstance({});
    QProcess* client = start({QStringLiteral("-stoppen"), QStringLiteral("-ende")});
    expectEndsWithZero(client, kQuickMs);
    EXPECT_FALSE(lockHeld(lockPath())) << "the client ends once the instance is gone";
    expectEndsWithZero(instance, kQuickMs);
    EXPECT_TRUE(QFileInfo::exists(journal()));

    instance = startInstance({});
    sendSignal(instance, SIGTERM);
    expectEndsWithZero(instance, kQuickMs);
    EXPECT_TRUE(QFileInfo::exists(journal()));
    EXPECT_EQ(QFileInfo(logPath()).size(), 1LL << 40);
}

TEST_F(CallEnd, UnreadableJournalIsSetAsideUntouched) {
    writeFile(logPath(), logWithOneEntry());
    const QByteArray garbage("Varnoli-Lauf 1\r\neinheiten=\xFF\xFE");
    writeFile(journal(), garbage);
    QProcess* instance = startInstance({});
    const QString aside = journal() + QStringLiteral(".defekt");
    EXPECT_TRUE(pollUntil([&] { return QFileInfo::exists(aside); }, kStartMs));
    sendSignal(instance, SIGTERM);
    expectEndsWithZero(instance, kQuickMs);
    QFile file(aside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
    EXPECT_FALSE(QFileInfo::exists(journal()));
    EXPECT_EQ(logBytes(), logWithOneEntry());
}

// How many start/stop/end cycles each round of the loops below runs (a hundred in all); more
// by hand through the environment. The rounds are tests of their own, each in fresh folders.
int cycles(int inSuite) {
    const int asked = qEnvironmentVariableIntValue("VARNOLI_TEST_CYCLES");
    return asked > 0 ? asked : inSuite;
}

// One instance per user wherever it is asked from: an instance started in a session is
// stopped and ended from a shell without $XDG_RUNTIME_DIR and with another $TMPDIR (cron,
// su -, ssh), and a plain start from there ends at once, with a display or without one.
TEST_F(Program, OneInstancePerUserFromAShellWithoutSession) {
    ASSERT_TRUE(QDir(m_tmp.path()).mkdir(QStringLiteral("temp")));
    writeFile(path("cwd") + QStringLiteral("/varnoli.ini"), "[Varnoli]\nmitlogen=1\n");
    writeFile(logPath(), logWithOneEntry());
    QProcess* first = startInstance({QStringLiteral("-starten"), QStringLiteral("ort"),
                                     QStringLiteral("-info"), QStringLiteral("Ortsruf")});
    QProcessEnvironment cron = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        cron.remove(QLatin1String(name));
    }
    cron.insert(QStringLiteral("TMPDIR"), path("home"));
    cron.insert(QStringLiteral("HOME"), path("home"));
    cron.insert(QStringLiteral("VARNOLI_PROGRAM_DIR"), path("prog"));
    cron.insert(QStringLiteral("VARNOLI_RUNTIME_DIR"), xdg());
    cron.insert(QStringLiteral("VARNOLI_TEMP_DIR"), path("temp"));
    const auto runFromCron = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(cron);
        p.setWorkingDirectory(path("home"));
        p.start(QStringLiteral(VARNOLI_EXECUTABLE), args);
        EXPECT_TRUE(p.waitForFinished(kQuickMs));
        EXPECT_EQ(p.readAllStandardError(), QByteArray()) << args.join(' ').toStdString();
        return p.exitCode();
    };
    // A second start without a display: silent, exit 0, the first one untouched.
    EXPECT_EQ(runFromCron({}), 0);
    EXPECT_EQ(runFromCron({QStringLiteral("-feiertag")}), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    // The stop from there reaches the call, the end the instance.
    EXPECT_EQ(runFromCron({QStringLiteral("-stoppen"), QStringLiteral("-ende")}), 0);
    expectEndsWithZero(first, kStartMs);
    QFile log(logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Ortsruf\r\n")) << "the call stopped and logged";
    EXPECT_TRUE(QDir(path("temp")).isEmpty()) << "nothing in the fallback while the first is ours";
}

// A stop and an end sent the moment the instance holds its lock, while its own "-starten" is
// still ahead of it: both act, after that start.
class StopAndEndSentAtOnceAfterTheLock : public Program,
                                         public ::testing::WithParamInterface<int> {};

TEST_P(StopAndEndSentAtOnceAfterTheLock, ActOnTheStartsCall) {
    writeFile(path("cwd") + QStringLiteral("/varnoli.ini"), "[Varnoli]\nmitlogen=1\n");
    writeFile(logPath(), logWithOneEntry());
    const int n = cycles(5);
    for (int i = 0; i < n; ++i) {
        QProcess* instance = start({QStringLiteral("-starten"), QStringLiteral("fern"),
                                    QStringLiteral("-info"), QStringLiteral("Fernruf")});
        ASSERT_TRUE(pollUntil(
            [&] { return lockHeld(lockPath()) || instance->state() == QProcess::NotRunning; },
            kStartMs));
        expectEndsWithZero(start({QStringLiteral("-stoppen"), QStringLiteral("-ende")}), kQuickMs);
        expectEndsWithZero(instance, kStartMs);
    }
    QFile log(logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // A call whose entry could not be written at its end stays in its journal and goes in at
    // the next start, marked as recovered: late, but not lost.
    const QByteArray text = log.readAll();
    const int journalsLeft =
        static_cast<int>(QDir(path("prog")).entryList({QStringLiteral("*.lauf")}).size());
    EXPECT_EQ(text.count("Fernruf\r\n") + text.count("Fernruf (nachgetragen)") + journalsLeft, n)
        << "every call stopped and logged or kept for the next start";
    // One in twenty, rounded up, may wait for the next start (a count held up by a loaded
    // machine).
    EXPECT_GE(text.count("Fernruf\r\n"), n - (n + 19) / 20) << "nearly every call logged at once";
}

INSTANTIATE_TEST_SUITE_P(Rounds, StopAndEndSentAtOnceAfterTheLock, ::testing::Range(0, 20));

TEST_F(Program, RunningInstanceThatCannotBeReachedIsAFailure) {
    ASSERT_EQ(::mkdir(QFile::encodeName(runtimeDir()).constData(), 0700), 0);
    // Holds the lock as a hung instance would, without a channel.
    const int fd =
        ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    m_captureErrors = true;
    m_env.insert(QStringLiteral("VARNOLI_REMOTE_WAIT_MS"), QStringLiteral("300"));
    QProcess* client = start({QStringLiteral("-stoppen"), QStringLiteral("-ende")});
    ASSERT_TRUE(client->waitForFinished(kQuickMs));
    EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client->exitCode(), 1);
    const QString told = QString::fromLocal8Bit(client->readAllStandardError());
    EXPECT_EQ(told, QStringLiteral("Varnoli läuft, ist aber nicht erreichbar: es hat seinen Kanal "
                                   "nicht geöffnet\n"));
    EXPECT_EQ(client->readAllStandardOutput(), QByteArray());
    ::close(fd);
}

// A socket path longer than the system takes: the instance runs and guards (its box says that
// the remote control cannot reach it), and a client is told so instead of being told nothing.
TEST_F(Program, InstanceWithoutChannelSaysSoAndClientsFail) {
    m_xdg = path("xdg") + QLatin1Char('/') + QString(110, QLatin1Char('x'));
    ASSERT_EQ(::mkdir(QFile::encodeName(m_xdg).constData(), 0700), 0);
    m_captureErrors = true;
    QProcess* instance = start({});
    ASSERT_TRUE(
        pollUntil([&] { return lockHeld(lockPath()) || instance->state() == QProcess::NotRunning; },
                  kStartMs));
    m_env.insert(QStringLiteral("VARNOLI_REMOTE_WAIT_MS"), QStringLiteral("300"));
    QProcess* client = start({QStringLiteral("-stoppen"), QStringLiteral("-ende")});
    ASSERT_TRUE(client->waitForFinished(kQuickMs));
    EXPECT_EQ(client->exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(client->readAllStandardError()),
              QStringLiteral("Varnoli läuft, ist aber nicht erreichbar: der Pfad seines Kanals "
                             "ist zu lang\n"));
    expectEndsWithZero(start({}), kQuickMs);
    EXPECT_EQ(instance->state(), QProcess::Running) << "still the one instance";
    ASSERT_EQ(::kill(static_cast<pid_t>(instance->processId()), SIGTERM), 0);
    expectEndsWithZero(instance, kQuickMs);
}

// On a real X server, where boxes are real windows.
class OnXServer : public Program {
protected:
    void SetUp() override {
        Program::SetUp();
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            GTEST_SKIP() << "needs Xvfb";
        }
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        ASSERT_TRUE(m_server.waitForStarted(kStartMs));
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(kStartMs)) {
            number += m_server.readAllStandardOutput();
        }
        ASSERT_TRUE(number.contains('\n')) << "Xvfb told no display";
        m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_env.insert(QStringLiteral("DISPLAY"), m_display);
    }
    void TearDown() override {
        Program::TearDown();
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(kQuickMs);
        }
    }
    QProcess m_server;
    QString m_display;
};

// A call left in a journal is recovered at the start, with a box that tells it; a "-stoppen
// -ende" sent while that box is open is acknowledged, closes the box and acts after the start's
// own "-starten": no call goes on metering, none is lost, and the client ends once the
// instance is gone, with nobody at the screen.
class StopAndEndSentDuringTheRecoveryBox : public OnXServer,
                                           public ::testing::WithParamInterface<int> {};

TEST_P(StopAndEndSentDuringTheRecoveryBox, ActAfterIt) {
    writeFile(path("cwd") + QStringLiteral("/varnoli.ini"), "[Varnoli]\nmitlogen=1\n");
    writeFile(logPath(), logWithOneEntry());
    const QString journal = logPath() + QString::fromLatin1(kJournalSuffix);
    const int n = cycles(4);
    // Each round's calls on days of their own.
    for (int i = GetParam() * n; i < (GetParam() + 1) * n; ++i) {
        JournalEntry left;
        left.record.date = {static_cast<std::uint8_t>(1 + i % 28),
                            static_cast<std::uint8_t>(1 + (i / 28) % 12),
                            static_cast<std::uint16_t>(1990 + i / (28 * 12))};
        left.record.startTime = {10, 0, 0};
        left.record.duration = {0, 3, 0};
        left.record.units = 2;
        left.record.costs = Money::fromCents(24);
        left.record.infoText = "vorher";
        left.startDate = left.record.date;
        left.lastSeen = {10, 3, 0};
        writeFile(journal, journalText(left));

        QProcess* instance = start({QStringLiteral("-starten"), QStringLiteral("ort"),
                                    QStringLiteral("-info"), QStringLiteral("Fernruf")});
        // The journal goes into the log before its box opens.
        ASSERT_TRUE(pollUntil(
            [&] {
                return !QFileInfo::exists(journal) || instance->state() == QProcess::NotRunning;
            },
            kStartMs));
        expectEndsWithZero(start({QStringLiteral("-stoppen"), QStringLiteral("-ende")}), kQuickMs);
        EXPECT_FALSE(lockHeld(lockPath())) << "cycle " << i;
        expectEndsWithZero(instance, kQuickMs);
    }
    QFile file(logPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    EXPECT_EQ(log.count("vorher (nachgetragen)\r\n"), n) << "every journal recovered";
    EXPECT_EQ(log.count("Fernruf\r\n"), n) << "every start's call stopped and logged";
    EXPECT_FALSE(QFileInfo::exists(journal)) << "no call left running";
}

INSTANTIATE_TEST_SUITE_P(Rounds, StopAndEndSentDuringTheRecoveryBox, ::testing::Range(0, 25));

} // namespace
