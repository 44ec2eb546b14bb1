// Calls metered from the line: the router's call monitor served by a fixture on 127.0.0.1
// drives a main window with a fake clock and fake timers, and the log's entries are compared
// with what varnoli-tarif gives for the same call.
#include "app/call_session.h"
#include "app/line_calls.h"
#include "app/main_window.h"
#include "dialogs/dialogs.h"
#include "engine/call_meter.h"
#include "engine/tariff.h"
#include "platform/call_monitor.h"
#include "platform/call_source.h"
#include "platform/template_window.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/call_log.h"
#include "store/data_files.h"
#include "store/places.h"
#include "store/profile.h"
#include "testing/fakes.h"
#include "testing/window_fixtures.h"
#include "tests/support/pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace varnoli {
namespace {

using test::pumpUntil;

// Plays both ends of a metered call: a local server sends call monitor lines, and a clock moved by
// hand supplies the seconds. open() writes the line settings to the profile, makes the window and
// accepts its connection; answeredCall() then starts a call, runSeconds() lets it last, and a
// DISCONNECT line ends it. What the window did is read from its fields, from the fake notifier and
// from the log file on disk. Sent lines take effect only while events are pumped, and metered time
// passes only in runSeconds(), so waiting for the socket adds nothing to a call's length.
void advance(DateTime& dt, int seconds) {
    // Carries second into minute and minute into hour: 10:59:59 plus one second gives 11:00:00.
    // The hour is not carried into the day, so a test has to stay before midnight.
    for (int i = 0; i < seconds; ++i) {
        if (++dt.second < 60) {
            continue;
        }
        dt.second = 0;
        if (++dt.minute < 60) {
            continue;
        }
        dt.minute = 0;
        ++dt.hour;
    }
}

// Puts a fixed time stamp before the event and ends the line with CR LF: "DISCONNECT;0;12;"
// becomes "18.12.96 10:15:00;DISCONNECT;0;12;". The stamp stays the same while the fake clock
// moves, so the lengths found in the log cannot come from it.
QByteArray line(const QByteArray& rest) {
    return "18.12.96 10:15:00;" + rest + "\r\n";
}

// SetUp() prepares the state and the server but makes no window, so a test can still change m_line
// or the state before open(). The program directory holds the profile and the log, the current
// directory the data files.
class LineCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared so that a value from the surrounding environment cannot reach the test.
        qunsetenv("VARNOLI_PROGRAM_DIR");
        ASSERT_TRUE(m_programDir.isValid());
        ASSERT_TRUE(m_currentDir.isValid());
        setPlaces(Places{m_programDir.path(), m_programDir.path(), m_currentDir.path()});
        m_state.profile = Profile(QDir(m_programDir.path()).filePath("varnoli.ini"));
        m_state.dataFiles = DataFiles(m_currentDir.path());
        m_state.settings.logEnabled = true;
        // A bare file name: logLines() looks for it in the program directory, so the places are
        // set before this.
        ASSERT_TRUE(m_state.callLog.setLogFileName(QStringLiteral("varnoli.log")));
        // Questions are answered with yes, since nobody is there to click.
        m_fakes.boxes->setDefaultAnswer(true);
        m_fakes.notifier->setAvailable(true);
        m_now = test::wednesdayMorning();
        // The stored numbers contain blanks and a slash while the line reports 07111234 and
        // 089555, so finding the name depends on comparing the digits alone.
        test::addAddress(m_state, QStringLiteral("Oma"), QStringLiteral("0711 / 12 34"), 1);
        test::addAddress(m_state, QStringLiteral("Büro"), QStringLiteral("089 555"), -1);
        m_line.source = LineSource::CallMonitor;
        m_line.host = QStringLiteral("127.0.0.1");
        m_line.areaCode = QStringLiteral("0711");
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost));
        // The system picks a free port when listen() is called, so the number can be read only
        // after it.
        m_line.port = m_server.serverPort();
    }

    void TearDown() override {
        m_window.reset();
        setPlaces(Places{});
    }

    MainWindow& open() {
        // The clock is a lambda that reads m_now at each call, so moving m_now moves the window's
        // time.
        MainWindowServices s = m_fakes.services([this] { return m_now; });
        m_unit = m_fakes.unit;
        // The settings must be in the profile before the window is made; a later change to m_line
        // does not reach it.
        m_state.profile.writeLineSettings(m_line);
        m_window = std::make_unique<MainWindow>(m_state, s);
        m_window->postInit();
        // With the source off no connection comes, and waiting for one would only run into the
        // time limit.
        if (m_line.source == LineSource::CallMonitor) {
            // An EXPECT, because ASSERT macros need a function that returns void.
            EXPECT_TRUE(accept());
        }
        return *m_window;
    }

    // Waits for both ends: first the server has a connection waiting, then the window's source
    // says it is connected. Also used for a second connection after a loss or after the source is
    // switched on.
    bool accept() {
        if (!pumpUntil([this] { return m_server.hasPendingConnections(); })) {
            return false;
        }
        // The socket is a child of the server but is owned here too. m_peer is declared after
        // m_server, so it is deleted first and the server no longer has it as a child.
        m_peer.reset(m_server.nextPendingConnection());
        return pumpUntil([this] {
            return m_window->lineCalls().source() != nullptr &&
                   m_window->lineCalls().source()->connected();
        });
    }

    // Flushing hands the bytes to the socket at once, but the window reads them only when events
    // run, so a wait with pumpUntil() follows before anything is checked.
    void send(const QByteArray& bytes) {
        m_peer->write(bytes);
        m_peer->flush();
    }

    // Sends an outgoing call and its answer under one id, then waits until the window meters it.
    // The later DISCONNECT must carry the same id to end this call.
    bool answeredCall(int id, const QByteArray& number) {
        send(line("CALL;" + QByteArray::number(id) + ";10;12345;" + number + ";SIP0;") +
             line("CONNECT;" + QByteArray::number(id) + ";10;" + number + ";"));
        // Reset before the wait, because the unit timer starts while the CONNECT is being handled.
        m_unitMs = 0;
        return pumpUntil([&] { return !m_window->lineCalls().meteredCall().isEmpty(); });
    }

    // Wall time passes: a tick each second, and the unit timer's expiries as they fall due.
    void runSeconds(int n) {
        for (int i = 0; i < n; ++i) {
            // The clock moves before the tick, so the tick already sees the new second.
            advance(m_now, 1);
            m_window->secondTick();
            m_unitMs = m_unit->isActive() ? m_unitMs + 1000 : 0;
            // Fires as often as the period fits and carries the rest over: with a period of 400 ms
            // the first second fires twice and leaves 200, the next makes 1200 and fires three
            // times. Activity and period are read again each round, since an expiry may stop the
            // timer or change its period. A period of 0 would never let the loop end and is kept
            // out.
            while (m_unit->isActive() && m_unit->period() > 0 && m_unitMs >= m_unit->period()) {
                // Taken off before firing, while period() is still the one that has run out.
                m_unitMs -= m_unit->period();
                m_unit->fire();
            }
        }
    }

    QStringList logLines() const {
        QFile log(QDir(m_programDir.path()).filePath("varnoli.log"));
        if (!log.open(QIODevice::ReadOnly)) {
            return {};
        }
        // Empty lines are dropped, so the indexes used in the tests count filled lines only.
        return QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    // The entry varnoli-tarif gives for the same call.
    static QString toolLine(const QStringList& args) {
        QProcess tool;
        tool.start(QStringLiteral(VARNOLI_TARIF_EXE), args);
        // A tool that cannot be started or does not finish within a minute fails the test here.
        EXPECT_TRUE(tool.waitForFinished(60000));
        return QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n')).value(0);
    }

    bool zoneChecked(int id) const {
        return m_window->dialog()->control<QRadioButton>(id)->isChecked();
    }
    QString infoField() const {
        return m_window->dialog()->control<QLineEdit>(ids::main::Info)->text();
    }
    // Bodies only, oldest first, so last() is the newest notice.
    QStringList notices() const {
        QStringList texts;
        for (const auto& notice : m_fakes.notifier->notices()) {
            texts << notice.body;
        }
        return texts;
    }

    QTemporaryDir m_programDir;
    QTemporaryDir m_currentDir;
    AppState m_state;
    // What the profile holds for the line when the window is made.
    LineSettings m_line;
    DateTime m_now;
    test::Fakes m_fakes;
    // Not owned; it is null until open() has run and belongs to the fakes.
    FakeTimerSource* m_unit = nullptr;
    // Milliseconds gone by since the unit timer last expired, kept across calls of runSeconds().
    int m_unitMs = 0;
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_peer;
    std::unique_ptr<MainWindow> m_window;
};

// One call with its expected result: the number and length sent by the line, the button that must
// be checked, the arguments that name the same kind to the tool, and the text for the info field.
struct EndToEnd {
    const char* number;
    int seconds;
    int button;
    QStringList toolKind;
    const char* info;
};

// From the answer to the end without a key pressed: kind and info from the number, and the
// log's entry and totals exactly those of the tariff tool for that moment and length.
TEST_F(LineCallsTest, AnsweredCallsAreLoggedAsTheTariffToolPricesThem) {
    // The numbers take different ways to a kind: without a leading zero it is a city call, an
    // address gives its name and its kind, another area code gives Fern, and 0033 gives the
    // country Frankreich.
    const EndToEnd cases[] = {
        {"5551234", 95, ids::main::City, {"--art", "city"}, "5551234"},
        {"07111234", 200, ids::main::Region50, {"--art", "region50"}, "Oma"},
        {"089555", 61, ids::main::Fern, {"--art", "fern"}, "Büro"},
        {"0301234567", 30, ids::main::Fern, {"--art", "fern"}, "0301234567"},
        {"0033140000000", 45, ids::main::Abroad, {"--land", "Frankreich"}, "0033140000000"},
    };
    open();
    // The calls share one window and one log, so the units add up over the loop just as the total
    // line does.
    int units = 0;
    int id = 0;
    for (const EndToEnd& c : cases) {
        SCOPED_TRACE(c.number);
        ASSERT_TRUE(answeredCall(id, c.number));
        ASSERT_TRUE(m_window->callRunning());
        // Shown at once, as a hand-picked kind.
        EXPECT_TRUE(zoneChecked(c.button));
        EXPECT_EQ(infoField(), QString::fromUtf8(c.info));
        // Still the moment of the answer, as the clock has not moved since.
        const DateTime begin = m_now;
        runSeconds(c.seconds);
        // Reports the same length as the fake clock, so there is no difference to tell and the
        // list of notices stays empty at the end.
        send(line("DISCONNECT;" + QByteArray::number(id) + ";" + QByteArray::number(c.seconds) +
                  ";"));
        ASSERT_TRUE(pumpUntil([&] { return !m_window->callRunning(); }));
        // Month, day and the parts of the time are padded to two digits, so a 3 becomes "03".
        const QString beginText = QStringLiteral("%1-%2-%3T%4:%5:%6")
                                      .arg(begin.year)
                                      .arg(begin.month, 2, 10, QLatin1Char('0'))
                                      .arg(begin.day, 2, 10, QLatin1Char('0'))
                                      .arg(begin.hour, 2, 10, QLatin1Char('0'))
                                      .arg(begin.minute, 2, 10, QLatin1Char('0'))
                                      .arg(begin.second, 2, 10, QLatin1Char('0'));
        const QString expected =
            toolLine(QStringList(c.toolKind)
                     << "--beginn" << beginText << "--dauer" << QString::number(c.seconds)
                     << "--info" << QString::fromUtf8(c.info));
        const QStringList lines = logLines();
        // Guards the index below. After one call the log has five filled lines with the entry
        // third, and each further call adds one line, so the newest entry is always third from the
        // end.
        ASSERT_GE(lines.size(), 5);
        EXPECT_EQ(lines[lines.size() - 3].toStdString(), expected.toStdString());
        units += static_cast<int>(m_window->meter().units());
        // The total line starts with "SUMME", 41 blanks and the units as four digits: 37 units are
        // written as 0037. What follows on that line is not compared.
        EXPECT_TRUE(
            lines.last().startsWith(QStringLiteral("SUMME") + QString(41, QLatin1Char(' ')) +
                                    QStringLiteral("%1").arg(units, 4, 10, QLatin1Char('0'))))
            << lines.last().toStdString();
        ++id;
        // Idle seconds between two calls: the clock ticks with no call running, and the next call
        // gets a later start.
        runSeconds(3);
    }
    EXPECT_TRUE(notices().isEmpty()) << notices().join('\n').toStdString();
}

// The line reports a call while a hand-started one runs, so it is only told to the user. Its end
// has no metered call to match and must leave the running one alone.
TEST_F(LineCallsTest, AHandStartedCallIsNeverStoppedByTheLine) {
    open();
    m_window->command(ids::cmd::Start);
    ASSERT_TRUE(m_window->callRunning());
    send(line("CALL;0;10;12345;5551234;SIP0;") + line("CONNECT;0;10;5551234;"));
    ASSERT_TRUE(pumpUntil([&] { return !notices().isEmpty(); }));
    EXPECT_EQ(notices().last(),
              QStringLiteral("Ein zweites Gespräch mit 5551234 wird nicht gemessen."));
    send(line("DISCONNECT;0;12;"));
    // A call of the line after it, to know the DISCONNECT was read.
    send(line("CALL;1;10;12345;5559;SIP0;") + line("CONNECT;1;10;5559;"));
    // Lines are handled in the order sent, so the second notice proves that the DISCONNECT before
    // it has been read. Without this wait the next check could pass too early.
    ASSERT_TRUE(pumpUntil([&] { return notices().size() == 2; }));
    EXPECT_TRUE(m_window->callRunning());
    // A call is running, but the line does not count it as its own.
    EXPECT_TRUE(m_window->lineCalls().meteredCall().isEmpty());
}

TEST_F(LineCallsTest, ASecondCallIsToldNotMeteredAndEndsNothing) {
    open();
    ASSERT_TRUE(answeredCall(0, "5551234"));
    const QString first = m_window->lineCalls().meteredCall();
    send(line("CALL;1;11;12345;5559876;SIP0;") + line("CONNECT;1;11;5559876;"));
    ASSERT_TRUE(pumpUntil([&] { return !notices().isEmpty(); }));
    EXPECT_EQ(notices().last(),
              QStringLiteral("Ein zweites Gespräch mit 5559876 wird nicht gemessen."));
    EXPECT_EQ(infoField(), QStringLiteral("5551234"));
    runSeconds(5);
    // The id ties an end to its call: 1 is the call that was not metered, and the RING is an
    // incoming call that nobody answered.
    send(line("DISCONNECT;1;5;") + line("RING;2;0891;12345;SIP0;"));
    send(line("DISCONNECT;0;10;"));
    ASSERT_TRUE(pumpUntil([&] { return !m_window->callRunning(); }));
    EXPECT_EQ(m_window->meter().durationTotal(), 0U); // reset by the stop
    // Five lines are the log of a single call, so the second one left no entry.
    EXPECT_EQ(logLines().size(), 5);
}

TEST_F(LineCallsTest, TheUsersStopEndsALineCallAndItsLaterEndStopsNothingElse) {
    open();
    ASSERT_TRUE(answeredCall(0, "5551234"));
    runSeconds(4);
    m_window->command(ids::cmd::Stop);
    EXPECT_FALSE(m_window->callRunning());
    // Stopping by hand also makes the line forget its call, which is why the later DISCONNECT
    // finds nothing to stop.
    EXPECT_TRUE(m_window->lineCalls().meteredCall().isEmpty());
    // The user starts another call by hand; the line's late end must not stop it.
    m_window->command(ids::cmd::Start);
    send(line("DISCONNECT;0;4;"));
    send(line("CALL;1;10;12345;5559;SIP0;") + line("CONNECT;1;10;5559;"));
    ASSERT_TRUE(pumpUntil([&] { return !notices().isEmpty(); }));
    EXPECT_TRUE(m_window->callRunning());
}

TEST_F(LineCallsTest, ALostLineKeepsMeteringAndTheLaterReportEndsTheCall) {
    open();
    // The new attempt after the loss comes at once instead of a real second later.
    auto* monitor = qobject_cast<CallMonitorSource*>(m_window->lineCalls().source());
    ASSERT_NE(monitor, nullptr);
    // Set while the connection still stands, so that it already holds when the loss starts the
    // first new attempt.
    monitor->setRetryUnitMs(5);
    ASSERT_TRUE(answeredCall(0, "5551234"));
    runSeconds(10);
    // Drops the connection at once, without any DISCONNECT being sent.
    m_peer->abort();
    ASSERT_TRUE(pumpUntil([&] { return !notices().isEmpty(); }));
    EXPECT_TRUE(notices().last().startsWith(
        QStringLiteral("Verbindung zur Leitung verloren: das Ende des Gesprächs wird vielleicht "
                       "nicht gesehen.")));
    EXPECT_TRUE(m_window->callRunning());
    runSeconds(10);
    // The window has connected again by itself; the new socket replaces the aborted one in m_peer.
    ASSERT_TRUE(accept());
    EXPECT_TRUE(m_window->callRunning());
    // The end comes over the new connection, yet its id 0 still matches the call answered over the
    // old one.
    send(line("DISCONNECT;0;20;"));
    ASSERT_TRUE(pumpUntil([&] { return !m_window->callRunning(); }));
    // Only the loss was told. Coming back is silent, and the reported 20 seconds agree with the
    // metered ones.
    EXPECT_EQ(notices().size(), 1);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 5);
    // The 10 seconds before the loss and the 10 after it both count.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("     00:00:20     "))) << lines[2].toStdString();
}

// The log keeps the metered length; the router's differing count is told once.
TEST_F(LineCallsTest, TheLinesOwnSecondsAreToldWhenTheyDifferByMoreThanTwo) {
    open();
    // The value serves both as call id and as reported length. Against 30 metered seconds, 32
    // differs by 2 and stays silent, while 33 differs by 3 and is told.
    for (const int routerSeconds : {32, 33}) {
        ASSERT_TRUE(answeredCall(routerSeconds, "5551234"));
        runSeconds(30);
        send(line("DISCONNECT;" + QByteArray::number(routerSeconds) + ";" +
                  QByteArray::number(routerSeconds) + ";"));
        ASSERT_TRUE(pumpUntil([&] { return !m_window->callRunning(); }));
        EXPECT_TRUE(logLines()[logLines().size() - 3].contains(QStringLiteral("00:00:30")));
    }
    ASSERT_EQ(notices().size(), 1);
    EXPECT_EQ(notices()[0], QStringLiteral("Die Leitung meldet 33 s, gemessen wurden 30 s; die "
                                           "Logdatei führt die gemessene Dauer."));
}

// A line's call is journalled and ended from outside as a hand-started one.
TEST_F(LineCallsTest, ALineCallIsJournalledAndEndedFromOutsideAsAnyCall) {
    open();
    // The log exists, so that an end with nobody to answer its question can write to it.
    ASSERT_TRUE(answeredCall(0, "5559"));
    // A call of zero seconds is enough to have the log file written.
    send(line("DISCONNECT;0;0;"));
    ASSERT_TRUE(pumpUntil([&] { return !m_window->callRunning(); }));
    ASSERT_TRUE(answeredCall(1, "5551234"));
    runSeconds(7);
    const QDir folder(m_programDir.path());
    // While the call runs, exactly one file ending in ".lauf" lies in the program directory; once
    // the call has ended it must be gone.
    EXPECT_EQ(folder.entryList({QStringLiteral("*.lauf")}).size(), 1)
        << folder.entryList().join(' ').toStdString();
    m_window->endFromOutside();
    EXPECT_FALSE(m_window->callRunning());
    const QStringList lines = logLines();
    // Five lines from the first call and one more for the second, whose entry therefore stands at
    // index 3.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[3].contains(QStringLiteral("00:00:07"))) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("     5551234"))) << lines[3].toStdString();
    EXPECT_TRUE(folder.entryList({QStringLiteral("*.lauf")}).isEmpty());
}

// "Automatisch messen…" takes the dialog's settings, saves them and switches the source.
TEST_F(LineCallsTest, TheMenuItemSwitchesTheSourceAndSavesIt) {
    // Copied before the source is switched off: the profile starts with Off, and the dialog later
    // hands back this copy.
    const LineSettings wanted = m_line;
    m_line.source = LineSource::Off;
    MainWindowServices s = m_fakes.services([this] { return m_now; });
    // Stands in for the dialog: it checks that the current settings are shown and answers with the
    // wanted ones. open() makes its own services and leaves no room for this, so the window is
    // built by hand here.
    s.dialogs.lineMeter = [&](const DialogContext&, const LineSettings& shown,
                              const std::function<QString()>&) {
        EXPECT_EQ(shown.source, LineSource::Off);
        return std::optional<LineSettings>(wanted);
    };
    m_state.profile.writeLineSettings(m_line);
    m_window = std::make_unique<MainWindow>(m_state, s);
    m_window->postInit();
    EXPECT_EQ(m_window->lineCalls().source(), nullptr);
    EXPECT_TRUE(m_window->lineCalls().status().isEmpty());
    m_window->command(ids::cmd::LineMeter);
    // A connection arriving at the server shows that the new source really runs and was not just
    // stored.
    ASSERT_TRUE(accept());
    EXPECT_EQ(m_window->lineCalls().status(),
              QStringLiteral("verbunden mit 127.0.0.1:%1").arg(m_server.serverPort()));
    // Read through a new Profile object, so the values come from the file and not from the one the
    // window uses.
    EXPECT_EQ(Profile(QDir(m_programDir.path()).filePath("varnoli.ini")).readLineSettings(),
              wanted);
}

// A "-starten" from another program: the kind named or the number's, the info given or the
// number's; refused with its reason when a call runs or the name is unknown.
TEST_F(LineCallsTest, AStartFromAnotherProgramPicksItsKindAndIsRefusedWithAReason) {
    m_line.source = LineSource::Off;
    // Added to the state before the window opens, so that "eigen:Firmennetz" can be found by name.
    test::addTariff(m_state, QStringLiteral("Firmennetz"));
    MainWindow& w = open();
    struct Case {
        QStringList args;
        int button;
        const char* info; // nullptr: the field is left as it was
        const char* refusal;
    };
    // A named kind and a given info win over what the number says: "ort" with 089 555 and the info
    // "X" gives City and "X", not Fern and "Büro". Country names match in lower case, but the kind
    // "Fern" with a capital is refused.
    const Case cases[] = {
        {{"-starten", "region200", "-info", "Kunde"}, ids::main::Region200, "Kunde", ""},
        {{"-nummer", "0711 1234"}, ids::main::Region50, "Oma", ""},
        {{"-nummer", "+33 1 4000"}, ids::main::Abroad, "+33 1 4000", ""},
        {{"-starten", "land:frankreich", "-nummer", "0033 1"}, ids::main::Abroad, "0033 1", ""},
        {{"-starten", "eigen:Firmennetz"}, ids::main::Own, "Firmennetz", ""},
        {{"-starten", "ort", "-nummer", "089 555", "-info", "X"}, ids::main::City, "X", ""},
        {{"-starten", "Fern"}, 0, nullptr, "Unbekannte Gesprächsart „Fern“"},
        {{"-starten", "land:Atlantis"}, 0, nullptr, "Es gibt kein Land namens „Atlantis“."},
        {{"-starten", "eigen:Nacht"}, 0, nullptr, "Es gibt keinen eigenen Tarif namens „Nacht“."},
        {{"-info", "nur"}, 0, nullptr, "Es wurde weder eine Gesprächsart noch eine Nummer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QString refusal = w.startFromRemote(c.args);
        // An empty refusal text marks a case that must start.
        if (*c.refusal != 0) {
            EXPECT_TRUE(refusal.startsWith(QString::fromUtf8(c.refusal))) << refusal.toStdString();
            EXPECT_FALSE(w.callRunning());
            // A refused start leaves no call behind, so there is nothing to compare or to stop.
            continue;
        }
        EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        ASSERT_TRUE(w.callRunning());
        EXPECT_TRUE(zoneChecked(c.button));
        EXPECT_EQ(infoField(), QString::fromUtf8(c.info));
        // Tried while the call runs: the refusal must also leave the chosen kind as it is.
        EXPECT_EQ(w.startFromRemote(QStringList{"-starten", "fern"}),
                  QStringLiteral("Es wird schon ein Gespräch gemessen."));
        EXPECT_TRUE(zoneChecked(c.button));
        // Each case needs a window without a running call, or the next start would be refused for
        // that reason.
        w.command(ids::cmd::Stop);
    }
    // Still the country of the last accepted start abroad; the refused "Atlantis" has not replaced
    // it.
    EXPECT_EQ(w.session().country().countryName, "Frankreich");
}

TEST_F(LineCallsTest, InfoTheUserTypedIsKept) {
    open();
    auto* info = m_window->dialog()->control<QLineEdit>(ids::main::Info);
    info->setFocus();
    info->clear();
    info->insert(QStringLiteral("Rückruf Bank"));
    // Qt uses textEdited for edits by the user, unlike setText(), so sending it marks the text as
    // typed.
    emit info->textEdited(info->text());
    ASSERT_TRUE(answeredCall(0, "07111234"));
    // For this number the field would otherwise show "Oma". The typed text stays, while the kind
    // is still taken from the number.
    EXPECT_EQ(infoField(), QStringLiteral("Rückruf Bank"));
    EXPECT_TRUE(zoneChecked(ids::main::Region50));
}

} // namespace
} // namespace varnoli
