// The router's call monitor, served by a small fixture on 127.0.0.1 over a real TCP socket.
#include "platform/call_monitor.h"
#include "tests/support/pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace varnoli {
namespace {

using test::pumpUntil;

// The time stamp with its closing semicolon, so that the tests write only the event itself. The
// seconds are required: the parser refuses a stamp without them.
const QByteArray kDate = "26.12.26 10:15:00;";

// Ends the line with CR LF; some tests send a bare LF instead, which the parser takes as well.
QByteArray line(const QByteArray& rest) {
    return kDate + rest + "\r\n";
}

// The three signals go into one list, so the tests can check their order against each other as
// well as their content.
struct Reported {
    QString what; // "answered", "ended", "lost"
    QString key;
    QString number;
    // Filled by "ended" alone, and even there the signal may come without a duration.
    std::optional<int> seconds;
};

class CallMonitorTest : public ::testing::Test {
protected:
    // The order matters: the port is chosen by the system and known only after listen(), and the
    // signals are connected before start() so that no report is missed.
    // OnlyTheChosenOwnNumbersAreMetered calls this a second time with other settings.
    void SetUp() override {
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost));
        m_source = std::make_unique<CallMonitorSource>(QStringLiteral("127.0.0.1"),
                                                       m_server.serverPort(), m_own);
        // A retry unit of 5 ms keeps the reconnecting tests short, though the status texts still
        // give the wait in seconds.
        m_source->setRetryUnitMs(5);
        QObject::connect(m_source.get(), &CallSource::answered, m_source.get(),
                         [this](const QString& key, const QString& number) {
                             m_reported.push_back({"answered", key, number, {}});
                         });
        QObject::connect(m_source.get(), &CallSource::ended, m_source.get(),
                         [this](const QString& key, std::optional<int> seconds) {
                             m_reported.push_back({"ended", key, {}, seconds});
                         });
        QObject::connect(m_source.get(), &CallSource::lineLost, m_source.get(), [this] {
            m_reported.push_back({"lost", {}, {}, {}});
        });
        m_source->start();
        ASSERT_TRUE(accept());
    }

    // Waits for both ends, because the server may hold the connection before the source has
    // noticed it. Called again after a lost connection, it replaces the old peer by the new one.
    bool accept() {
        if (!pumpUntil([this] { return m_server.hasPendingConnections(); })) {
            return false;
        }
        m_peer.reset(m_server.nextPendingConnection());
        return pumpUntil([this] { return m_source->connected(); });
    }

    void send(const QByteArray& bytes) {
        m_peer->write(bytes);
        // Hands the bytes to the system now instead of at the next turn of the event loop.
        m_peer->flush();
    }

    // A call of its own after what was sent: once it is seen, everything before it was read.
    void sendSentinelAndWait() {
        const std::size_t before = m_reported.size();
        // Id 9 is used by no other call in these tests, so it cannot touch one that is still open.
        // The own number 111 would be filtered out if m_own were set to other numbers.
        send(line("CALL;9;0;111;999;SIP0;") + line("CONNECT;9;0;999;") + line("DISCONNECT;9;1;"));
        // Three lines but two reports: CALL alone reports nothing, CONNECT gives "answered" and
        // DISCONNECT "ended". A failed ASSERT leaves only this helper, and the calling test goes
        // on.
        ASSERT_TRUE(pumpUntil([&] { return m_reported.size() >= before + 2; }));
        ASSERT_EQ(m_reported.back().what, "ended");
        // Takes the sentinel's two reports off again, so the tests count only their own calls.
        m_reported.resize(m_reported.size() - 2);
    }

    // Read when the source is built. While it is empty, calls are reported whatever own number
    // they use.
    QStringList m_own;
    QTcpServer m_server;
    // The socket is a child of the server, so it must be declared after it and destroyed first;
    // otherwise the server would delete it and this pointer would delete it again.
    std::unique_ptr<QTcpSocket> m_peer;
    std::unique_ptr<CallMonitorSource> m_source;
    std::vector<Reported> m_reported;
};

TEST_F(CallMonitorTest, AnOutgoingAnsweredCallIsReportedFromItsAnswerToItsEnd) {
    EXPECT_EQ(m_source->status(),
              QStringLiteral("verbunden mit 127.0.0.1:%1").arg(m_server.serverPort()));
    send(line("CALL;0;10;12345;0301234567;SIP0;"));
    send(line("CONNECT;0;10;0301234567;"));
    ASSERT_TRUE(pumpUntil([&] { return m_reported.size() == 1; }));
    EXPECT_EQ(m_reported[0].what, "answered");
    EXPECT_EQ(m_reported[0].number, QStringLiteral("0301234567"));
    send(line("DISCONNECT;0;95;"));
    ASSERT_TRUE(pumpUntil([&] { return m_reported.size() == 2; }));
    EXPECT_EQ(m_reported[1].what, "ended");
    EXPECT_EQ(m_reported[1].key, m_reported[0].key);
    // The 95 seconds come from the DISCONNECT line, not from a clock: the test itself takes far
    // less time.
    EXPECT_EQ(m_reported[1].seconds, 95);
}

TEST_F(CallMonitorTest, UnansweredAndIncomingCallsAreNotReported) {
    send(line("CALL;1;10;12345;0301234567;SIP0;") + line("DISCONNECT;1;0;"));
    // Id 2 begins with RING, so the CONNECT that follows belongs to an incoming call and is not
    // reported, although it is answered and lasts 120 seconds.
    send(line("RING;2;0891234;12345;SIP0;"));
    send(line("CONNECT;2;10;0891234;") + line("DISCONNECT;2;120;"));
    // A CONNECT and a DISCONNECT of a call this connection never saw begin.
    send(line("CONNECT;5;10;0301234;") + line("DISCONNECT;5;30;"));
    // No report is expected, so there is none to wait for; without the sentinel the list would be
    // empty simply because nothing had been read yet.
    sendSentinelAndWait();
    EXPECT_TRUE(m_reported.empty());
}

TEST_F(CallMonitorTest, LinesAreCutFromTheStreamWhateverThePackets) {
    // Several events in one packet.
    send(line("CALL;0;10;12345;0711555;SIP0;") + line("CONNECT;0;10;0711555;") +
         line("DISCONNECT;0;7;"));
    ASSERT_TRUE(pumpUntil([&] { return m_reported.size() == 2; }));
    EXPECT_EQ(m_reported[1].seconds, 7);
    // One event split over two packets.
    send(line("CALL;1;10;12345;0711666;SIP0;") + kDate + "CONN");
    // The system may still deliver both writes together, so this does not force a split;
    // ALineCutAnywhereIsReadOnceWhole tries each cut on the parser itself.
    send(QByteArray("ECT;1;10;0711666;\n"));
    ASSERT_TRUE(pumpUntil([&] { return m_reported.size() == 3; }));
    EXPECT_EQ(m_reported[2].number, QStringLiteral("0711666"));
    EXPECT_EQ(m_source->droppedLines(), 0);
}

TEST_F(CallMonitorTest, TwoCallsAtOnceAreTwoCallsWithTheirOwnEnds) {
    send(line("CALL;0;10;12345;0711111;SIP0;") + line("CONNECT;0;10;0711111;"));
    send(line("CALL;1;11;12345;0711222;SIP0;") + line("CONNECT;1;11;0711222;"));
    ASSERT_TRUE(pumpUntil([&] { return m_reported.size() == 2; }));
    EXPECT_NE(m_reported[0].key, m_reported[1].key);
    // The calls end in the opposite order to their beginning, so an end matched by order instead
    // of by id would get the wrong key.
    send(line("DISCONNECT;1;20;") + line("DISCONNECT;0;40;"));
    ASSERT_TRUE(pumpUntil([&] { return m_reported.size() == 4; }));
    EXPECT_EQ(m_reported[2].key, m_reported[1].key);
    EXPECT_EQ(m_reported[3].key, m_reported[0].key);
}

TEST_F(CallMonitorTest, ALostConnectionEndsNothingAndTheLaterReportDoes) {
    send(line("CALL;0;10;12345;0711555;SIP0;") + line("CONNECT;0;10;0711555;"));
    ASSERT_TRUE(pumpUntil([&] { return m_reported.size() == 1; }));
    const QString key = m_reported[0].key;
    // The router goes away in the middle of a line.
    send(kDate + "DISCONN");
    m_peer->abort();
    ASSERT_TRUE(pumpUntil([&] { return m_reported.size() == 2; }));
    EXPECT_EQ(m_reported[1].what, "lost");
    EXPECT_TRUE(m_source->status().startsWith(QStringLiteral("keine Verbindung, neuer Versuch")))
        << m_source->status().toStdString();
    ASSERT_TRUE(accept());
    // The cut line is not joined to the new stream; a second CONNECT starts nothing again.
    send(QByteArray("ECT;0;95;\n") + line("CONNECT;0;10;0711555;"));
    // Joined to the old half, the first line would read DISCONNECT;0;95; and end the call. Between
    // them the two halves count as one dropped line.
    sendSentinelAndWait();
    ASSERT_EQ(m_reported.size(), 2U);
    EXPECT_EQ(m_source->droppedLines(), 1);
    // The call was answered on the first connection and ends on the second, still under its first
    // key: losing the line did not forget it.
    send(line("DISCONNECT;0;130;"));
    ASSERT_TRUE(pumpUntil([&] { return m_reported.size() == 3; }));
    EXPECT_EQ(m_reported[2].what, "ended");
    EXPECT_EQ(m_reported[2].key, key);
}

TEST_F(CallMonitorTest, ReconnectsWithAGrowingWait) {
    // With the server closed each new attempt is refused, so the wait goes on growing.
    m_server.close();
    m_peer->abort();
    QStringList waits;
    // Connecting after abort() misses nothing, because the source learns of the loss only when the
    // event loop runs in pumpUntil.
    QObject::connect(m_source.get(), &CallSource::statusChanged, m_source.get(), [&] {
        if (m_source->status().startsWith(QStringLiteral("keine Verbindung"))) {
            waits << m_source->status();
        }
    });
    ASSERT_TRUE(pumpUntil([&] { return waits.size() >= 4; }));
    // The wait doubles from 1 to 8 seconds. Only the first four are compared, since a further
    // attempt may have failed by the time the pump returns.
    EXPECT_EQ(waits.mid(0, 4),
              (QStringList{QStringLiteral("keine Verbindung, neuer Versuch in 1 s"),
                           QStringLiteral("keine Verbindung, neuer Versuch in 2 s"),
                           QStringLiteral("keine Verbindung, neuer Versuch in 4 s"),
                           QStringLiteral("keine Verbindung, neuer Versuch in 8 s")}));
}

TEST_F(CallMonitorTest, GarbageOverlongLinesAndFloodsAreDroppedAndCounted) {
    // Seven lines, each wrong in one way, and each must be counted once, which gives the 7 below.
    QByteArray junk;
    junk += QByteArray(600, 'A') + "\n";                           // over-long
    junk += line("CALL;0;10;12345;" + QByteArray(700, '1') + ";"); // over-long, valid form
    junk += line("CALL;0;10;12345;%s%n$(reboot);SIP0;");           // a bad number
    junk += line("HANGUP;0;10;");                                  // an unknown event
    junk += line("CALL;abc;10;12345;0711;SIP0;");                  // a bad id
    junk += "xx.12.26 10:15:00;CALL;0;10;12345;0711;SIP0;\n";      // a bad date
    // The length is given because the text begins with a NUL, at which a plain C string would end:
    // 3 bytes, 4 semicolons and the LF make 8.
    junk += QByteArray("\x00\xff\xfe;;;;\n", 8);
    send(junk);
    sendSentinelAndWait();
    EXPECT_TRUE(m_reported.empty());
    EXPECT_EQ(m_source->droppedLines(), 7);

    QByteArray flood;
    // Three times the limit leaves room for a change of second during the burst: even if two full
    // allowances are taken, a third of the lines is dropped.
    for (int i = 0; i < 3 * CallMonitorParser::maxLinesPerSecond; ++i) {
        flood += line("RING;3;0891234;12345;SIP0;");
    }
    send(flood);
    // The result is not checked here, because the expectation below fails with the actual count if
    // the wait runs out.
    pumpUntil([&] { return m_source->droppedLines() >= 7 + CallMonitorParser::maxLinesPerSecond; });
    EXPECT_GE(m_source->droppedLines(), 7 + CallMonitorParser::maxLinesPerSecond);
}

// Only the own numbers or extensions chosen are metered.
TEST_F(CallMonitorTest, OnlyTheChosenOwnNumbersAreMetered) {
    // The source goes first, so that it does not see the server close and start to retry. The
    // server must be closed before SetUp(), as listen() fails on one that is already listening.
    m_source.reset();
    m_server.close();
    m_own = QStringList{QStringLiteral("12345")};
    m_reported.clear();
    SetUp();
    send(line("CALL;0;10;99999;0711111;SIP1;") + line("CONNECT;0;10;0711111;"));
    send(line("CALL;1;11;071112345;0711222;SIP0;") + line("CONNECT;1;11;0711222;"));
    // The lines are read in order, so a report of the 99999 call would stand first. The second
    // call passes because its own number 071112345 ends in the chosen 12345.
    ASSERT_TRUE(pumpUntil([&] { return m_reported.size() == 1; }));
    EXPECT_EQ(m_reported[0].number, QStringLiteral("0711222"));
}

struct ParseCase {
    QByteArray line;
    bool taken;
};

// Nothing acts on half a line; the other half completes it, whatever the cut.
// The router by its name: looked up off the window's thread, each address tried in turn (a
// name with an IPv6 address the fixture does not serve as well), the lines then read as ever.
TEST(CallMonitorByName, ReachesTheRouterByItsName) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    CallMonitorSource source(QStringLiteral("localhost"), server.serverPort(), {});
    std::vector<QString> answered;
    QObject::connect(&source, &CallSource::answered, &source,
                     [&](const QString&, const QString& number) { answered.push_back(number); });
    source.start();
    // Read before the event loop has run: start() returns without waiting for the name to be
    // looked up.
    EXPECT_EQ(source.status(),
              QStringLiteral("verbinde mit localhost:%1 …").arg(server.serverPort()));
    ASSERT_TRUE(pumpUntil([&] { return server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    ASSERT_TRUE(pumpUntil([&] { return source.connected(); }));
    EXPECT_EQ(source.status(),
              QStringLiteral("verbunden mit localhost:%1").arg(server.serverPort()));
    peer->write(line("CALL;0;10;12345;0711555;SIP0;") + line("CONNECT;0;10;0711555;"));
    peer->flush();
    ASSERT_TRUE(pumpUntil([&] { return !answered.empty(); }));
    EXPECT_EQ(answered.front(), QStringLiteral("0711555"));
}

TEST(CallMonitorParser, ALineCutAnywhereIsReadOnceWhole) {
    const QByteArray stream = line("CALL;0;10;12345;0711;SIP0;") + line("CONNECT;0;10;0711;");
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        // A fresh parser for each cut, so no half line is carried over from the round before.
        CallMonitorParser parser;
        std::vector<MonitorEvent> events = parser.feed(stream.left(cut), 0);
        const std::size_t early = events.size();
        // The first line is 46 bytes long and its LF has index 45. Cuts of 0 to 45 bytes give no
        // event, 46 to 83 give one, and the whole 84 give both.
        EXPECT_EQ(early, cut <= stream.indexOf('\n') ? 0U : (cut < stream.size() ? 1U : 2U));
        for (MonitorEvent& e : parser.feed(stream.mid(cut), 0)) {
            events.push_back(e);
        }
        ASSERT_EQ(events.size(), 2U) << cut;
        EXPECT_EQ(events[1].kind, MonitorEvent::Kind::Connect);
        // The half line at the cut is kept back, not counted as a bad one.
        EXPECT_EQ(parser.dropped(), 0);
    }
}

TEST(CallMonitorParser, ReadsOnlyWellFormedEvents) {
    // The closing semicolon may be missing, but further fields are refused. An empty own number is
    // taken in CALL and an empty caller in RING, while CALL needs the number dialled and
    // DISCONNECT its seconds. Names of events must be in capitals.
    const ParseCase cases[] = {
        {kDate + "CALL;0;10;12345;0711;SIP0;", true},
        {kDate + "CALL;0;10;12345;0711;SIP0", true},
        {kDate + "CALL;0;10;;0711;SIP0;", true},
        {kDate + "CALL;0;10;12345;;SIP0;", false},
        {kDate + "RING;0;;12345;SIP0;", true},
        {kDate + "CONNECT;0;10;0711;", true},
        {kDate + "DISCONNECT;0;0;", true},
        {kDate + "DISCONNECT;0;;", false},
        {kDate + "DISCONNECT;0;12345678;", false},
        {kDate + "DISCONNECT;0;5;extra;", false},
        {kDate + "DISCONNECT;1000;5;", false},
        {"26.12.26 10:15;DISCONNECT;0;5;", false},
        {kDate + "call;0;10;12345;0711;SIP0;", false},
        {kDate + "CALL;0;10;12345;07+11;SIP0;", false},
        {kDate + "CALL;0;10;12345;0711;SIP0;;;;", false},
        {"", false},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(CallMonitorParser::parseLine(c.line).has_value(), c.taken) << c.line.data();
    }
}

} // namespace
} // namespace varnoli
