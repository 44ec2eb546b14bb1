#include "platform/instance.h"
#include "platform/remote_client.h"
#include "platform/remote_control.h"
#include "platform/remote_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace varnoli;

namespace {

// Runs the event loop until done() holds or a generous time has passed.
template <typename Done>
bool pumpUntil(Done done, int timeoutMs = 10000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Counts a server's signals.
struct Counts {
    explicit Counts(RemoteServer& server) {
        QObject::connect(&server, &RemoteServer::stopRequested, &server, [this] { ++stops; });
        QObject::connect(&server, &RemoteServer::endRequested, &server, [this] { ++ends; });
    }
    int stops = 0;
    int ends = 0;
};

class Remote : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        m_dir = m_tmp.filePath(QStringLiteral("rt"));
        ASSERT_TRUE(QDir().mkdir(m_dir));
        QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The real client on its own thread, so that the server here can answer it.
    int sendFromClient(bool alsoEnd) {
        auto result = std::async(std::launch::async, [dir = m_dir, alsoEnd] {
            return sendRemoteRequests(dir, alsoEnd);
        });
        EXPECT_TRUE(pumpUntil(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return result.get();
    }

    // Raw bytes from a plain socket; gives what the server answered before it hung up.
    QByteArray exchange(const QByteArray& bytes) {
        QLocalSocket socket;
        socket.connectToServer(remoteSocketPath(m_dir));
        EXPECT_TRUE(pumpUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
        socket.write(bytes);
        QByteArray reply;
        pumpUntil([&] {
            if (socket.isOpen()) {
                reply += socket.readAll();
            }
            return socket.state() == QLocalSocket::UnconnectedState;
        });
        return reply;
    }

    QTemporaryDir m_tmp;
    QString m_dir;
};

TEST_F(Remote, StopAndEndAreAcknowledgedAndSignalledInOrder) {
    RemoteServer server;
    ASSERT_TRUE(server.listen(m_dir));
    std::vector<std::string> got;
    QObject::connect(&server, &RemoteServer::stopRequested, &server,
                     [&] { got.push_back("stop"); });
    QObject::connect(&server, &RemoteServer::endRequested, &server, [&] { got.push_back("end"); });

    EXPECT_EQ(sendFromClient(false), 1);
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(sendFromClient(true), 2);
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 3; }));
    EXPECT_EQ(got, (std::vector<std::string>{"stop", "stop", "end"}));
}

TEST_F(Remote, StaleSocketFileDoesNotBlockListening) {
    {
        QFile stale(remoteSocketPath(m_dir));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    RemoteServer server;
    ASSERT_TRUE(server.listen(m_dir));
    EXPECT_EQ(server.socketPath(), remoteSocketPath(m_dir));
    Counts counts(server);
    EXPECT_EQ(sendFromClient(false), 1);
    EXPECT_TRUE(pumpUntil([&] { return counts.stops == 1; }));
}

TEST_F(Remote, ClientWithoutInstanceGivesUpQuietly) {
    EXPECT_EQ(sendRemoteRequests(m_dir, true), 0);
    EXPECT_EQ(sendRemoteRequests(QString(), true), 0);
}

TEST_F(Remote, PeerOfAnotherUserIsDropped) {
    RemoteServer server;
    server.setAllowedUid(::getuid() + 1);
    ASSERT_TRUE(server.listen(m_dir));
    Counts counts(server);
    EXPECT_EQ(exchange("stop\nend\n"), QByteArray());
    QCoreApplication::processEvents();
    EXPECT_EQ(counts.stops + counts.ends, 0);
}

TEST_F(Remote, BadInputClosesTheConnection) {
    RemoteServer server;
    ASSERT_TRUE(server.listen(m_dir));
    Counts counts(server);
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray reply;
        int requests;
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
        counts.stops = 0;
        counts.ends = 0;
        EXPECT_EQ(exchange(c.bytes), c.reply) << c.name;
        QCoreApplication::processEvents();
        EXPECT_EQ(counts.stops + counts.ends, c.requests) << c.name;
    }
    // The server still serves well-behaved clients afterwards.
    EXPECT_EQ(sendFromClient(true), 2);
}

TEST_F(Remote, IdleClientIsDroppedLater) {
    RemoteServer server;
    ASSERT_TRUE(server.listen(m_dir));
    QLocalSocket socket;
    socket.connectToServer(remoteSocketPath(m_dir));
    socket.write("sto");
    EXPECT_TRUE(pumpUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; },
                          RemoteServer::idleTimeoutMs * 4));
}

// RemoteControl, with the modal check and the handlers in the test's hands.
class Control : public ::testing::Test {
protected:
    Control() : m_control([this] { onStop(); }, [this] { m_log.push_back("end"); }) {
        m_control.setModalCheck([this] { return m_modal; });
    }
    void onStop() {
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
    bool m_modal = false;
    bool m_nestedLoopInStop = false;
    RemoteControl m_control;
};

TEST_F(Control, StopActsOnlyWhileArmed) {
    m_control.requestStop();
    settle();
    EXPECT_TRUE(m_log.empty());

    m_control.armRemoteStop();
    m_control.requestStop();
    m_control.requestStop();
    settle();
    EXPECT_EQ(m_log, (std::vector<std::string>{"stop"}));
    EXPECT_FALSE(m_control.stopArmed());

    m_control.armRemoteStop();
    m_control.disarmRemoteStop(); // the user stopped the call
    m_control.requestStop();
    settle();
    EXPECT_EQ(m_log.size(), 1u);
}

TEST_F(Control, EndActsOnceAndWaitsForAModalDialog) {
    m_modal = true;
    m_control.requestEnd();
    settle();
    EXPECT_TRUE(m_log.empty());
    QTimer::singleShot(RemoteControl::modalRetryMs * 2, [this] { m_modal = false; });
    ASSERT_TRUE(pumpUntil([&] { return !m_log.empty(); }));
    EXPECT_EQ(m_log, (std::vector<std::string>{"end"}));
    m_control.requestEnd();
    settle();
    EXPECT_EQ(m_log.size(), 1u);
    EXPECT_TRUE(m_control.endDelivered());
}

TEST_F(Control, RequestsDuringAStopsNestedLoopWaitForIt) {
    m_nestedLoopInStop = true;
    m_control.armRemoteStop();
    m_control.requestStop();
    m_control.requestEnd();
    ASSERT_TRUE(pumpUntil([&] { return m_log.size() == 3; }));
    settle();
    // The stop raised inside the nested loop finds nothing armed; one end, after the stop.
    EXPECT_EQ(m_log, (std::vector<std::string>{"stop", "stop returns", "end"}));
}

TEST(RemoteControlModal, EndWaitsForARealModalDialogToClose) {
    std::vector<std::string> log;
    RemoteControl control(nullptr, [&log] { log.push_back("end"); });
    QDialog dialog;
    bool endWaited = false;
    QTimer::singleShot(0, &dialog, [&control] { control.requestEnd(); });
    QTimer::singleShot(RemoteControl::modalRetryMs * 3, &dialog, [&] {
        endWaited = log.empty();
        dialog.accept();
    });
    dialog.exec();
    EXPECT_TRUE(endWaited);
    EXPECT_TRUE(pumpUntil([&] { return log.size() == 1; }));
}

TEST_F(Control, ServerRequestsReachTheHandlers) {
    QTemporaryDir tmp;
    RemoteServer server;
    ASSERT_TRUE(server.listen(tmp.path()));
    m_control.attach(&server);
    m_control.armRemoteStop();
    auto result = std::async(std::launch::async,
                             [dir = tmp.path()] { return sendRemoteRequests(dir, true); });
    ASSERT_TRUE(pumpUntil([&] { return m_log.size() == 2; }));
    EXPECT_EQ(result.get(), 2);
    EXPECT_EQ(m_log, (std::vector<std::string>{"stop", "end"}));
}

} // namespace
