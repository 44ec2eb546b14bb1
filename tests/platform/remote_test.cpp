#include "platform/instance.h"
#include "platform/remote_client.h"
#include "platform/remote_control.h"
#include "platform/remote_server.h"
#include "tests/support/pump.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace varnoli;

namespace {

// Runs the event loop until done() holds or a generous time has passed.
using test::pumpUntil;

// A plain connected socket, or -1.
int connectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server has closed fd (a read gives end of file or a reset), answers consumed.
bool closedByServer(int fd, QByteArray* reply) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) {
        return false;
    }
    char buffer[256];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
        reply->append(buffer, got);
        return false;
    }
    return got == 0 || errno != EAGAIN;
}

class Remote : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        m_dir = m_tmp.filePath(QStringLiteral("rt"));
        ASSERT_TRUE(QDir().mkdir(m_dir));
        QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The server's acceptor: records what it was offered, takes what m_refuse leaves. An end
    // taken ends the instance: its lock goes.
    RemoteServer::Acceptor recorder() {
        return [this](RemoteRequest request) {
            const bool taken = !(m_refuseEnd && request == RemoteRequest::End);
            if (taken) {
                m_got.push_back(request == RemoteRequest::Stop ? "stop" : "end");
            }
            if (taken && request == RemoteRequest::End && m_endFreesLock) {
                m_lock.release();
            }
            return taken;
        };
    }

    void holdLock() { ASSERT_EQ(m_lock.acquire(m_dir), InstanceLock::Result::Acquired); }

    // The real client on its own thread, so that the server here can answer it.
    RemoteOutcome sendFromClient(bool alsoEnd, int channelWaitMs = remoteChannelWaitMs) {
        auto result = std::async(std::launch::async, [dir = m_dir, alsoEnd, channelWaitMs] {
            return sendRemoteRequests(dir, alsoEnd, channelWaitMs);
        });
        EXPECT_TRUE(pumpUntil(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return result.get();
    }

    // Raw bytes from a plain socket; gives what the server answered before it hung up.
    QByteArray exchange(const QByteArray& bytes) {
        const int fd = connectTo(remoteSocketPath(m_dir));
        EXPECT_GE(fd, 0);
        if (fd < 0) {
            return {};
        }
        // Unsent bytes of a flood do not matter: the server hangs up.
        (void)::send(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()),
                     MSG_NOSIGNAL | MSG_DONTWAIT);
        QByteArray reply;
        EXPECT_TRUE(pumpUntil([&] { return closedByServer(fd, &reply); }));
        ::close(fd);
        return reply;
    }

    QTemporaryDir m_tmp;
    QString m_dir;
    InstanceLock m_lock;
    std::vector<std::string> m_got;
    bool m_refuseEnd = false;
    bool m_endFreesLock = true;
};

TEST_F(Remote, StopAndEndAreAcknowledgedAndOfferedInOrder) {
    holdLock();
    RemoteServer server(recorder());
    ASSERT_TRUE(server.listen(m_dir));
    server.startServing();
    EXPECT_EQ(sendFromClient(false).kind, RemoteOutcome::Kind::Acknowledged);
    const RemoteOutcome both = sendFromClient(true);
    EXPECT_EQ(both.kind, RemoteOutcome::Kind::Acknowledged);
    EXPECT_TRUE(both.message().isEmpty());
    EXPECT_EQ(m_got, (std::vector<std::string>{"stop", "stop", "end"}));
}

// "-ende" is done once the instance is gone: its lock is free. One that stays is told, with
// the process that holds the lock.
TEST_F(Remote, EndIsDoneOnlyOnceTheInstanceIsGone) {
    holdLock();
    RemoteServer server(recorder());
    ASSERT_TRUE(server.listen(m_dir));
    server.startServing();
    m_endFreesLock = false;
    auto result = std::async(std::launch::async, [dir = m_dir] {
        return sendRemoteRequests(dir, true, remoteChannelWaitMs, remoteReplyWaitMs, 300);
    });
    EXPECT_TRUE(pumpUntil(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const RemoteOutcome stayed = result.get();
    EXPECT_EQ(stayed.kind, RemoteOutcome::Kind::StillRunning);
    EXPECT_EQ(stayed.message(),
              QStringLiteral("Varnoli hat das Ende bestätigt, läuft aber noch: Prozess %1 (%2) "
                             "hält noch die Sperre %3/instance.lock")
                  .arg(::getpid())
                  .arg(QCoreApplication::applicationName().left(15), m_dir));

    // The instance goes a little after it acknowledged.
    m_got.clear();
    QTimer::singleShot(200, [this] { m_lock.release(); });
    EXPECT_EQ(sendFromClient(true).kind, RemoteOutcome::Kind::Acknowledged);
    EXPECT_EQ(m_got, (std::vector<std::string>{"stop", "end"}));
}

TEST_F(Remote, SocketIsUserOnlyAndAStaleFileDoesNotBlockListening) {
    {
        QFile stale(remoteSocketPath(m_dir));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    holdLock();
    auto server = std::make_unique<RemoteServer>(recorder());
    ASSERT_TRUE(server->listen(m_dir));
    EXPECT_EQ(server->socketPath(), remoteSocketPath(m_dir));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(remoteSocketPath(m_dir)).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    server->startServing();
    EXPECT_EQ(sendFromClient(false).kind, RemoteOutcome::Kind::Acknowledged);
    server.reset();
    EXPECT_FALSE(QFileInfo::exists(remoteSocketPath(m_dir))) << "removed with the server";
}

// A client that connects between the bind and the event loop is served once the loop runs.
TEST_F(Remote, ClientsBeforeServingWaitInTheBacklog) {
    holdLock();
    RemoteServer server(recorder());
    ASSERT_TRUE(server.listen(m_dir));
    auto result =
        std::async(std::launch::async, [dir = m_dir] { return sendRemoteRequests(dir, true); });
    ASSERT_TRUE(server.clientWaiting(remoteChannelWaitMs)) << "the client connected";
    EXPECT_TRUE(m_got.empty());
    server.startServing();
    ASSERT_TRUE(pumpUntil(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(result.get().kind, RemoteOutcome::Kind::Acknowledged);
    EXPECT_EQ(m_got, (std::vector<std::string>{"stop", "end"}));
}

// A client that gave up before its requests were read has reported them as failed.
TEST_F(Remote, RequestsOfAClientThatHungUpAreNotCarriedOut) {
    RemoteServer server(recorder());
    ASSERT_TRUE(server.listen(m_dir));
    const int gone = connectTo(remoteSocketPath(m_dir));
    ASSERT_GE(gone, 0);
    ASSERT_EQ(::send(gone, "stop\nend\n", 9, MSG_NOSIGNAL), 9);
    ::close(gone);
    // One that only ends its sending side still gets its answers.
    const int halfClosed = connectTo(remoteSocketPath(m_dir));
    ASSERT_GE(halfClosed, 0);
    ASSERT_EQ(::send(halfClosed, "end\n", 4, MSG_NOSIGNAL), 4);
    ASSERT_EQ(::shutdown(halfClosed, SHUT_WR), 0);
    server.startServing();
    QByteArray reply;
    EXPECT_TRUE(pumpUntil([&] { return closedByServer(halfClosed, &reply) || reply == "ok\n"; }));
    EXPECT_EQ(reply, QByteArray("ok\n"));
    ::close(halfClosed);
    holdLock();
    EXPECT_EQ(sendFromClient(false).kind, RemoteOutcome::Kind::Acknowledged);
    EXPECT_EQ(m_got, (std::vector<std::string>{"end", "stop"})) << "not the one that went";
}

TEST_F(Remote, ClientWithoutAnInstanceGivesUpQuietlyAtOnce) {
    // A socket and a lock file left by an instance that died.
    RemoteServer dead(recorder());
    ASSERT_TRUE(dead.listen(m_dir));
    {
        InstanceLock was;
        ASSERT_EQ(was.acquire(m_dir), InstanceLock::Result::Acquired);
    }
    for (const QString& dir : {m_dir, QString(), m_tmp.filePath(QStringLiteral("missing"))}) {
        const QDeadlineTimer quick(remoteChannelWaitMs / 2);
        const RemoteOutcome outcome = sendRemoteRequests(dir, true);
        EXPECT_EQ(outcome.kind, RemoteOutcome::Kind::NoInstance) << dir.toStdString();
        EXPECT_TRUE(outcome.message().isEmpty());
        EXPECT_FALSE(quick.hasExpired()) << "no waiting without an instance";
    }
    EXPECT_TRUE(m_got.empty());
}

TEST_F(Remote, HeldLockWithoutChannelIsReportedAfterTheWait) {
    holdLock();
    const QDeadlineTimer atLeast(300);
    const RemoteOutcome outcome = sendRemoteRequests(m_dir, true, 300);
    EXPECT_TRUE(atLeast.hasExpired()) << "waited for the channel";
    EXPECT_EQ(outcome.kind, RemoteOutcome::Kind::Unreachable);
    EXPECT_TRUE(
        outcome.message().startsWith(QStringLiteral("Varnoli läuft, ist aber nicht erreichbar: ")))
        << outcome.message().toStdString();
    EXPECT_GT(outcome.message().size(), 44);
}

TEST_F(Remote, ClientWaitsForAStartingInstanceAndStopsWaitingWhenItGoes) {
    holdLock();
    RemoteServer server(recorder());
    QTimer::singleShot(400, [&] {
        ASSERT_TRUE(server.listen(m_dir));
        server.startServing();
    });
    EXPECT_EQ(sendFromClient(true).kind, RemoteOutcome::Kind::Acknowledged);
    EXPECT_EQ(m_got.size(), 2u);

    // An instance that ends before it listened: its lock goes, so nothing is to be done.
    InstanceLock other;
    const QString otherDir = m_tmp.filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkdir(otherDir));
    ASSERT_EQ(other.acquire(otherDir), InstanceLock::Result::Acquired);
    auto result =
        std::async(std::launch::async, [otherDir] { return sendRemoteRequests(otherDir, true); });
    QThread::msleep(200);
    other.release();
    EXPECT_EQ(result.get().kind, RemoteOutcome::Kind::NoInstance);
}

TEST_F(Remote, RefusedRequestIsNotAcknowledgedAndTheClientSaysSo) {
    holdLock();
    m_refuseEnd = true;
    RemoteServer server(recorder());
    ASSERT_TRUE(server.listen(m_dir));
    server.startServing();
    EXPECT_EQ(exchange("stop\nend\nstop\n"), QByteArray("ok\nno\n"));
    const RemoteOutcome outcome = sendFromClient(true);
    EXPECT_EQ(outcome.kind, RemoteOutcome::Kind::NotAcknowledged);
    EXPECT_TRUE(outcome.message().startsWith(QStringLiteral("Varnoli läuft, hat ")))
        << outcome.message().toStdString();
    EXPECT_EQ(m_got, (std::vector<std::string>{"stop", "stop"})) << "the stops still act";
}

TEST_F(Remote, PeerOfAnotherUserIsDropped) {
    RemoteServer server(recorder());
    server.setAllowedUid(::getuid() + 1);
    ASSERT_TRUE(server.listen(m_dir));
    server.startServing();
    EXPECT_EQ(exchange("stop\nend\n"), QByteArray());
    EXPECT_TRUE(m_got.empty());
}

TEST_F(Remote, BadInputClosesTheConnection) {
    RemoteServer server(recorder());
    ASSERT_TRUE(server.listen(m_dir));
    server.startServing();
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray reply;
        std::size_t requests;
    } cases[] = {
        {"unknown", "quit\n", "", 0},
        {"case", "STOP\n", "", 0},
        {"crlf", "stop\r\n", "", 0},
        {"blank", "\n", "", 0},
        {"overlong", QByteArray(RemoteServer::maxLineBytes + 1, 's'), "", 0},
        {"nulInLine", QByteArray("st\0op\n", 6), "", 0},
        {"flood", QByteArray(1 << 20, 'x'), "", 0},
        {"goodThenBad", "stop\nbogus\nend\n", "ok\n", 1},
        {"tooMany", QByteArray("end\n").repeated(RemoteServer::maxMessagesPerConnection + 1),
         QByteArray("ok\n").repeated(RemoteServer::maxMessagesPerConnection),
         RemoteServer::maxMessagesPerConnection},
    };
    for (const auto& c : cases) {
        m_got.clear();
        EXPECT_EQ(exchange(c.bytes), c.reply) << c.name;
        EXPECT_EQ(m_got.size(), c.requests) << c.name;
    }
    // The server still serves well-behaved clients afterwards.
    holdLock();
    EXPECT_EQ(sendFromClient(true).kind, RemoteOutcome::Kind::Acknowledged);
}

TEST_F(Remote, IdleAndSurplusPeersAreDropped) {
    constexpr int idleMs = 300;
    RemoteServer server(recorder());
    server.setIdleTimeout(idleMs);
    ASSERT_TRUE(server.listen(m_dir));
    server.startServing();
    std::vector<int> peers;
    for (int i = 0; i < RemoteServer::maxConnections + 2; ++i) {
        peers.push_back(connectTo(remoteSocketPath(m_dir)));
        ASSERT_GE(peers.back(), 0);
    }
    (void)::send(peers.front(), "sto", 3, MSG_NOSIGNAL);
    QByteArray ignored;
    // The surplus ones at once ...
    ASSERT_TRUE(pumpUntil([&] {
        return closedByServer(peers.at(RemoteServer::maxConnections), &ignored) &&
               closedByServer(peers.back(), &ignored);
    }));
    EXPECT_FALSE(closedByServer(peers.front(), &ignored));
    // ... the others after their idle time, a half line or not.
    EXPECT_TRUE(pumpUntil([&] {
        for (int i = 0; i < RemoteServer::maxConnections; ++i) {
            if (!closedByServer(peers.at(static_cast<std::size_t>(i)), &ignored)) {
                return false;
            }
        }
        return true;
    }));
    for (const int fd : peers) {
        ::close(fd);
    }
    EXPECT_TRUE(m_got.empty());
}

// Turned away while all places are taken: nothing was taken, so the client asks again.
TEST_F(Remote, ClientTurnedAwayAsksAgainWhileItWaits) {
    holdLock();
    RemoteServer server(recorder());
    ASSERT_TRUE(server.listen(m_dir));
    server.startServing();
    std::vector<int> peers;
    for (int i = 0; i < RemoteServer::maxConnections; ++i) {
        peers.push_back(connectTo(remoteSocketPath(m_dir)));
    }
    QTimer::singleShot(300, [&peers] {
        for (const int fd : peers) {
            ::close(fd);
        }
    });
    EXPECT_EQ(sendFromClient(true).kind, RemoteOutcome::Kind::Acknowledged);
    EXPECT_EQ(m_got, (std::vector<std::string>{"stop", "end"})) << "once";
}

TEST_F(Remote, TooLongAPathIsToldNotBound) {
    const QString deep = m_dir + QLatin1Char('/') + QString(120, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(deep));
    RemoteServer server(recorder());
    EXPECT_FALSE(server.listen(deep));
    EXPECT_FALSE(server.isListening());
    EXPECT_TRUE(server.errorString().contains(QStringLiteral("zu lang")));
}

// RemoteControl, with the handlers in the test's hands.
class Control : public ::testing::Test {
protected:
    Control() : m_control([this] { onStop(); }, [this] { m_log.push_back("end"); }) {
        m_control.setEndingCheck([this] { return m_ending; });
        m_control.setStopArmedCheck([this] { return m_armed; });
    }
    // As the call's stop does: disarmed first, before anything can wait.
    void onStop() {
        m_armed = m_stopRefused;
        m_log.push_back("stop");
        if (m_nestedLoopInStop) {
            // Like the log's creation question: a nested loop while more requests arrive.
            m_control.requestEnd();
            m_control.requestStop();
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
            m_log.push_back("stop returns");
        }
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    std::vector<std::string> m_log;
    bool m_ending = false;
    // The call's arm.
    bool m_armed = false;
    // The call is not stopped by it (and stays armed).
    bool m_stopRefused = false;
    bool m_nestedLoopInStop = false;
    RemoteControl m_control;
};

TEST_F(Control, StopActsOnlyWhileArmed) {
    m_control.setReady();
    m_control.requestStop();
    settle();
    EXPECT_TRUE(m_log.empty());

    m_armed = true;
    m_control.requestStop();
    m_control.requestStop();
    settle();
    EXPECT_EQ(m_log, (std::vector<std::string>{"stop"}));
    EXPECT_FALSE(m_armed);

    m_armed = true;
    m_armed = false; // the user stopped the call
    m_control.requestStop();
    settle();
    EXPECT_EQ(m_log.size(), 1u);
}

// The control keeps no arm of its own: a stop that left the call running leaves it armed, and
// the next stop acts again.
TEST_F(Control, TheArmIsTheCallsOwn) {
    m_control.setReady();
    m_armed = true;
    m_stopRefused = true;
    m_control.requestStop();
    settle();
    m_control.requestStop();
    settle();
    EXPECT_EQ(m_log, (std::vector<std::string>{"stop", "stop"}));
    EXPECT_TRUE(m_armed);
}

// The start's own "-starten" arms the stop only once the window is ready; requests that came
// before wait for it instead of finding nothing armed.
TEST_F(Control, RequestsBeforeReadyWaitAndActAfterTheStartsOwnCommands) {
    EXPECT_TRUE(m_control.offer(RemoteRequest::Stop));
    EXPECT_TRUE(m_control.offer(RemoteRequest::End));
    settle();
    EXPECT_TRUE(m_log.empty());
    QTimer::singleShot(300, [this] {
        m_log.push_back("start"); // the posted "-starten"
        m_armed = true;
        m_control.setReady();
    });
    ASSERT_TRUE(pumpUntil([&] { return m_log.size() == 3; }));
    settle();
    EXPECT_EQ(m_log, (std::vector<std::string>{"start", "stop", "end"}));
}

TEST_F(Control, NothingIsTakenOnceEndingAndNoEndAfterTheDeliveredOne) {
    m_control.setReady();
    EXPECT_TRUE(m_control.offer(RemoteRequest::End));
    EXPECT_TRUE(m_control.offer(RemoteRequest::End)) << "the queued end covers it";
    settle();
    EXPECT_EQ(m_log, (std::vector<std::string>{"end"}));
    EXPECT_FALSE(m_control.offer(RemoteRequest::End));
    EXPECT_TRUE(m_control.offer(RemoteRequest::Stop));
    m_ending = true;
    EXPECT_FALSE(m_control.offer(RemoteRequest::Stop));
    settle();
    EXPECT_EQ(m_log.size(), 1u);
}

// The end closes boxes and dialogs itself: it never waits for someone to answer one, not
// even the creation question of the stop before it.
TEST_F(Control, EndGoesAheadOfAStopsNestedLoop) {
    m_control.setReady();
    m_nestedLoopInStop = true;
    m_armed = true;
    m_control.requestStop();
    m_control.requestEnd();
    ASSERT_TRUE(pumpUntil([&] { return m_log.size() == 3; }));
    settle();
    // The stop raised inside the nested loop finds nothing armed; one end, during the stop.
    EXPECT_EQ(m_log, (std::vector<std::string>{"stop", "end", "stop returns"}));
    EXPECT_TRUE(m_control.endDelivered());
}

TEST(RemoteControlModal, EndDoesNotWaitForAModalDialog) {
    QDialog dialog;
    bool modalAtEnd = false;
    RemoteControl control(nullptr, [&] {
        modalAtEnd = QApplication::activeModalWidget() == &dialog;
        dialog.reject(); // as the end closes it
    });
    control.setReady();
    QTimer::singleShot(0, &dialog, [&control] { control.requestEnd(); });
    dialog.exec();
    EXPECT_TRUE(modalAtEnd);
    EXPECT_TRUE(control.endDelivered());
}

TEST_F(Control, ServerRequestsReachTheHandlersAndRefusalsAreTold) {
    QTemporaryDir tmp;
    InstanceLock lock;
    ASSERT_EQ(lock.acquire(tmp.path()), InstanceLock::Result::Acquired);
    RemoteServer server([this](RemoteRequest request) { return m_control.offer(request); });
    ASSERT_TRUE(server.listen(tmp.path()));
    server.startServing();
    m_control.setReady();
    m_armed = true;
    const auto send = [&] {
        auto result = std::async(std::launch::async, [dir = tmp.path()] {
            return sendRemoteRequests(dir, true, remoteChannelWaitMs, remoteReplyWaitMs, 100);
        });
        EXPECT_TRUE(pumpUntil(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return result.get();
    };
    EXPECT_EQ(send().kind, RemoteOutcome::Kind::StillRunning) << "the lock is still held";
    ASSERT_TRUE(pumpUntil([&] { return m_log.size() == 2; }));
    EXPECT_EQ(m_log, (std::vector<std::string>{"stop", "end"}));
    // The end was delivered: a second one cannot reach the window and is not acknowledged.
    EXPECT_EQ(send().kind, RemoteOutcome::Kind::NotAcknowledged);
}

} // namespace

namespace {

// A start goes through the one queue, in order behind a stop, and is answered when carried
// out: acknowledged when the call runs, refused with the German reason otherwise.
TEST_F(Remote, AStartIsCarriedOutInItsTurnAndAnsweredWithItsOutcome) {
    holdLock();
    std::vector<std::string> order;
    RemoteControl control([&] { order.push_back("stop"); }, [&] { order.push_back("end"); });
    QStringList got;
    QString refusal;
    control.setStartHandler([&](const QStringList& args) {
        order.push_back("start");
        got = args;
        return refusal;
    });
    bool armed = true;
    control.setStopArmedCheck([&armed] { return armed; });
    RemoteServer server([&](RemoteRequest r) { return control.offer(r); });
    server.setStartAcceptor([&](const QStringList& args, RemoteServer::StartReply reply) {
        control.offerStart(args, std::move(reply));
    });
    ASSERT_TRUE(server.listen(m_dir));
    server.startServing();
    control.setReady();
    const QStringList args{"-starten",  "land:Österreich", "-nummer",
                           "+43 1 555", "-info",           "Anna; 100 % \"froh\"\n"};
    const auto send = [&](const QStringList& startArgs) {
        auto result = std::async(std::launch::async, [dir = m_dir, startArgs] {
            return sendRemoteStart(dir, startArgs);
        });
        EXPECT_TRUE(pumpUntil(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return result.get();
    };
    control.offer(RemoteRequest::Stop);
    const RemoteOutcome taken = send(args);
    EXPECT_EQ(taken.kind, RemoteOutcome::Kind::Acknowledged);
    EXPECT_TRUE(taken.message().isEmpty());
    EXPECT_EQ(got, args);
    EXPECT_EQ(order, (std::vector<std::string>{"stop", "start"}));

    refusal = QStringLiteral("Es wird schon ein Gespräch gemessen.");
    const RemoteOutcome refused = send(QStringList{"-starten", "fern"});
    EXPECT_EQ(refused.kind, RemoteOutcome::Kind::Refused);
    EXPECT_EQ(refused.message(), QStringLiteral("Varnoli hat kein Gespräch gestartet: Es wird "
                                                "schon ein Gespräch gemessen."));
    // Too long for the channel: refused before anything is sent.
    EXPECT_EQ(send(QStringList{"-info", QString(3000, QLatin1Char('x'))}).kind,
              RemoteOutcome::Kind::Refused);
    EXPECT_EQ(order.size(), 3U);
    // Once the program is ending, at once.
    control.setEndingCheck([] { return true; });
    const RemoteOutcome ending = send(QStringList{"-starten", "fern"});
    EXPECT_EQ(ending.kind, RemoteOutcome::Kind::Refused);
    EXPECT_EQ(ending.reason, QStringLiteral("Varnoli wird gerade beendet."));
    EXPECT_EQ(order.size(), 3U);
}

TEST_F(Remote, AStartWithoutInstanceIsNoneAndWithoutAcceptorIsRefused) {
    EXPECT_EQ(sendRemoteStart(m_dir, QStringList{"-starten", "fern"}).kind,
              RemoteOutcome::Kind::NoInstance);
    holdLock();
    RemoteServer server(recorder());
    ASSERT_TRUE(server.listen(m_dir));
    server.startServing();
    auto result = std::async(std::launch::async, [dir = m_dir] {
        return sendRemoteStart(dir, QStringList{"-starten", "fern"});
    });
    ASSERT_TRUE(pumpUntil(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(result.get().kind, RemoteOutcome::Kind::Refused);
    EXPECT_TRUE(m_got.empty());
}

} // namespace
