// ModemManager's voice calls, mocked by python3-dbusmock on a private bus that stands in for the
// system bus; the calls' states change as a modem reports them.
#include "platform/modem_calls.h"
#include "tests/support/pump.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

Q_DECLARE_METATYPE(QList<QStringList>)

namespace varnoli {
namespace {

using test::pumpUntil;

const QString kService = QStringLiteral("org.freedesktop.ModemManager1");
const QString kRoot = QStringLiteral("/org/freedesktop/ModemManager1");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kModem = QStringLiteral("/org/freedesktop/ModemManager1/Modem/0");
const QString kVoice = QStringLiteral("org.freedesktop.ModemManager1.Modem.Voice");
const QString kCallInterface = QStringLiteral("org.freedesktop.ModemManager1.Call");

// A method of the mock as dbusmock takes it: name, in and out signatures, Python code.
struct MockMethod {
    // The operators below stream the members in this order, which is also the order the mock
    // expects.
    QString name, in, out, code;
};

// Begin and end wrap the four strings into one D-Bus structure, "(ssss)"; without them they would
// be sent as four separate values.
QDBusArgument& operator<<(QDBusArgument& arg, const MockMethod& m) {
    arg.beginStructure();
    arg << m.name << m.in << m.out << m.code;
    arg.endStructure();
    return arg;
}
// Needed for registration even though the tests only send methods. The order must be that of the
// writing operator.
const QDBusArgument& operator>>(const QDBusArgument& arg, MockMethod& m) {
    arg.beginStructure();
    arg >> m.name >> m.in >> m.out >> m.code;
    arg.endStructure();
    return arg;
}

// One signal of the source, kept in order of arrival. number is filled for "answered" only, and
// "lost" has no key because it concerns the line and not one call.
struct Reported {
    std::string what;
    QString key;
    QString number;
};

class ModemCallsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QtDBus can send a type of its own only after registration. The list is registered too,
        // since that is what AddObject receives.
        qDBusRegisterMetaType<MockMethod>();
        qDBusRegisterMetaType<QList<MockMethod>>();
    }

    void SetUp() override {
        // The Debian package's interpreter, where another python3 comes first on the path.
        for (const QString& python :
             {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
            QProcess probe;
            probe.setProcessChannelMode(QProcess::MergedChannels);
            // Takes the first interpreter that can import dbusmock, not just the first that
            // exists; one that cannot start fails the wait below.
            probe.start(python, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
            if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
                probe.exitCode() == 0) {
                m_python = python;
                break;
            }
        }
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
            m_python.isEmpty()) {
            // Leaves SetUp() and skips the test body. TearDown() still runs, with m_bus and
            // m_source null.
            GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
        }
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        // The daemon prints its address when it is ready, so the first line both gives the address
        // and shows that connecting can work.
        ASSERT_TRUE(m_daemon.waitForReadyRead(10000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("modem-test")));
        ASSERT_TRUE(m_bus->isConnected());
        startMock();
        m_source = std::make_unique<ModemCallSource>(*m_bus);
        // All three connections are made before start(), so no early signal can be missed.
        QObject::connect(m_source.get(), &CallSource::answered, m_source.get(),
                         [this](const QString& key, const QString& number) {
                             m_reported.push_back({"answered", key, number});
                         });
        QObject::connect(m_source.get(), &CallSource::ended, m_source.get(),
                         [this](const QString& key, std::optional<int>) {
                             m_reported.push_back({"ended", key, {}});
                         });
        QObject::connect(m_source.get(), &CallSource::lineLost, m_source.get(), [this] {
            m_reported.push_back({"lost", {}, {}});
        });
        m_source->start();
        // Reaching this status shows that the source has found the service and finished looking
        // for modems; from here a test can add one and wait for the change.
        ASSERT_TRUE(pumpUntil([&] { return m_source->status() == "kein Modem gefunden"; }))
            << m_source->status().toStdString();
    }

    // The source goes first because it uses the connection, the daemon last because the others
    // depend on it. m_bus may be null after a skipped or failed SetUp().
    void TearDown() override {
        m_source.reset();
        m_mock.kill();
        m_mock.waitForFinished();
        if (m_bus) {
            QDBusConnection::disconnectFromBus(QStringLiteral("modem-test"));
        }
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    void startMock() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // dbusmock joins the session bus unless told otherwise; the variable makes that the
        // private one, so the desktop's own bus is left alone.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_mock.setProcessEnvironment(env);
        m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The first "-m" is Python's and runs a module; the second belongs to dbusmock and makes
        // the root object an object manager.
        m_mock.start(m_python, {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                QStringLiteral("-m"), kService, kRoot, kService});
        // A started process does not own the name yet, and a mock call sent before that would
        // fail.
        ASSERT_TRUE(
            pumpUntil([&] { return m_bus->interface()->isServiceRegistered(kService).value(); }));
    }

    QDBusMessage mockCall(const QString& path, const QString& method, const QVariantList& args) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kMock, method);
        call.setArguments(args);
        // BlockWithGui runs the event loop while waiting, so signals can reach the source, and
        // m_reported can grow, within this call.
        const QDBusMessage reply = m_bus->call(call, QDBus::BlockWithGui);
        EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
        return reply;
    }

    void addModem() {
        // ListCalls answers with an empty array of object paths: the modem starts without calls.
        const QList<MockMethod> methods{{QStringLiteral("ListCalls"), QString(),
                                         QStringLiteral("ao"), QStringLiteral("ret = []")}};
        mockCall(kRoot, QStringLiteral("AddObject"),
                 {kModem, kVoice, QVariantMap{}, QVariant::fromValue(methods)});
        // The mock leaves the object manager's signals to its user.
        emitOn(
            kRoot, kObjectManager, QStringLiteral("InterfacesAdded"), QStringLiteral("oa{sa{sv}}"),
            {QVariant::fromValue(QDBusObjectPath(kModem)), QVariantMap{{kVoice, QVariantMap{}}}});
        // Waits until the source has taken the modem in, as a call announced earlier might be
        // missed.
        ASSERT_TRUE(pumpUntil([&] { return m_source->modemCount() == 1; }));
        EXPECT_EQ(m_source->status(), "verbunden mit einem Modem");
    }

    // A call object as the modem makes it, announced by CallAdded.
    QString addCall(int n, const QString& number, uint direction) {
        const QString path = QStringLiteral("/org/freedesktop/ModemManager1/Call/%1").arg(n);
        // The variants fix the D-Bus types: Direction goes out unsigned because the parameter is
        // uint, State signed because 1 is an int.
        const QVariantMap properties{{QStringLiteral("Number"), number},
                                     {QStringLiteral("Direction"), QVariant::fromValue(direction)},
                                     {QStringLiteral("State"), QVariant::fromValue(1)}};
        mockCall(kRoot, QStringLiteral("AddObject"),
                 {path, kCallInterface, properties, QVariant::fromValue(QList<MockMethod>{})});
        // Sent after the object exists, so the source can read its properties as soon as it hears
        // of it.
        emitOn(kModem, kVoice, QStringLiteral("CallAdded"), QStringLiteral("o"),
               {QVariant::fromValue(QDBusObjectPath(path))});
        return path;
    }

    void emitOn(const QString& path, const QString& interface, const QString& name,
                const QString& signature, const QVariantList& args) {
        // The signature tells the mock how to type the arguments, so it must match them in number
        // and order.
        mockCall(path, QStringLiteral("EmitSignal"), {interface, name, signature, args});
    }

    void setState(const QString& call, int from, int to) {
        // The property changes before the signal goes out, so reading State in answer to the
        // signal gives the new value. The mock does not check from against the old state.
        mockCall(call, QStringLiteral("UpdateProperties"),
                 {kCallInterface, QVariantMap{{QStringLiteral("State"), QVariant::fromValue(to)}}});
        emitOn(call, kCallInterface, QStringLiteral("StateChanged"), QStringLiteral("iiu"),
               {QVariant::fromValue(from), QVariant::fromValue(to), QVariant::fromValue(0U)});
    }

    QProcess m_daemon;
    QProcess m_mock;
    QString m_address;
    QString m_python;
    // Declared before m_source, so the connection also outlives the source when members are
    // destroyed.
    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<ModemCallSource> m_source;
    std::vector<Reported> m_reported;
};

TEST_F(ModemCallsTest, AnOutgoingCallIsReportedFromActiveToTerminated) {
    addModem();
    const QString call = addCall(1, QStringLiteral("+49 711 1234"), 2);
    setState(call, 1, 2); // ringing-out: nothing yet
    // 4 is the active state and the first one that counts as answered; the change to 7 further
    // down ends the call.
    setState(call, 2, 4);
    ASSERT_TRUE(pumpUntil([&] { return m_reported.size() == 1; }));
    EXPECT_EQ(m_reported[0].what, "answered");
    // The spaces of "+49 711 1234" are removed, while the leading plus stays.
    EXPECT_EQ(m_reported[0].number, "+497111234");
    setState(call, 4, 7);
    ASSERT_TRUE(pumpUntil([&] { return m_reported.size() == 2; }));
    EXPECT_EQ(m_reported[1].what, "ended");
    // The key is what ties an end to its answer, since "ended" brings no number.
    EXPECT_EQ(m_reported[1].key, m_reported[0].key);
}

TEST_F(ModemCallsTest, UnansweredAndIncomingCallsAreNotReported) {
    addModem();
    const QString unanswered = addCall(1, QStringLiteral("0711"), 2);
    // Goes from 1 to 7 without passing 4, so there was no answer and there must be no end either.
    setState(unanswered, 1, 7);
    const QString incoming = addCall(2, QStringLiteral("0891"), 1);
    // This call does become active; its direction, 1 instead of 2, is what keeps it out.
    setState(incoming, 3, 4);
    setState(incoming, 4, 7);
    // A call of its own after them: once it is seen, they were read.
    const QString sentinel = addCall(3, QStringLiteral("0301"), 2);
    setState(sentinel, 1, 4);
    ASSERT_TRUE(pumpUntil([&] { return !m_reported.empty(); }));
    // Exactly one entry: a report for either earlier call would stand before the sentinel's.
    ASSERT_EQ(m_reported.size(), 1U);
    EXPECT_EQ(m_reported[0].number, "0301");
}

TEST_F(ModemCallsTest, ACallObjectThatGoesAwayEndsItsCall) {
    addModem();
    const QString call = addCall(1, QStringLiteral("0711"), 2);
    setState(call, 1, 4);
    ASSERT_TRUE(pumpUntil([&] { return m_reported.size() == 1; }));
    // No change to state 7 is sent, so the end can come only from the deletion.
    emitOn(kModem, kVoice, QStringLiteral("CallDeleted"), QStringLiteral("o"),
           {QVariant::fromValue(QDBusObjectPath(call))});
    ASSERT_TRUE(pumpUntil([&] { return m_reported.size() == 2; }));
    EXPECT_EQ(m_reported[1].what, "ended");
}

// Signals count only from the owner of ModemManager's name.
TEST_F(ModemCallsTest, AnotherProgramsSignalsAreNotTaken) {
    addModem();
    const QString call = addCall(1, QStringLiteral("0711"), 2);
    // A second connection has a unique name of its own on the same bus, so its signals differ from
    // the mock's by their sender.
    QDBusConnection other =
        QDBusConnection::connectToBus(m_address, QStringLiteral("modem-test-other"));
    ASSERT_TRUE(other.isConnected());
    QDBusMessage forged =
        QDBusMessage::createSignal(call, kCallInterface, QStringLiteral("StateChanged"));
    // The same types as in setState(), "iiu", and the change that would count as an answer, so a
    // wrong signature cannot be the reason it is ignored.
    forged << 1 << 4 << 0U;
    ASSERT_TRUE(other.send(forged));
    QDBusMessage forgedAdd =
        QDBusMessage::createSignal(kModem, kVoice, QStringLiteral("CallAdded"));
    forgedAdd << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/x")));
    ASSERT_TRUE(other.send(forgedAdd));
    const QString sentinel = addCall(2, QStringLiteral("0301"), 2);
    setState(sentinel, 1, 4);
    ASSERT_TRUE(pumpUntil([&] { return !m_reported.empty(); }));
    ASSERT_EQ(m_reported.size(), 1U);
    // The number tells the two apart: had the forged change been taken, "0711" would be reported.
    EXPECT_EQ(m_reported[0].number, "0301");
    QDBusConnection::disconnectFromBus(QStringLiteral("modem-test-other"));
}

TEST_F(ModemCallsTest, TheModemComingAndGoingIsFollowed) {
    addModem();
    const QString call = addCall(1, QStringLiteral("0711"), 2);
    setState(call, 1, 4);
    ASSERT_TRUE(pumpUntil([&] { return m_reported.size() == 1; }));
    // ModemManager goes away during the call: the end may not be seen, nothing is made up.
    m_mock.kill();
    m_mock.waitForFinished();
    ASSERT_TRUE(pumpUntil([&] { return m_reported.size() == 2; }));
    // The second entry is already "lost", so no "ended" was reported for the call still open.
    EXPECT_EQ(m_reported[1].what, "lost");
    EXPECT_EQ(m_source->status(), "ModemManager läuft nicht");
    // The source is kept and must notice the name's new owner by itself. The new mock process
    // knows nothing of the old modem, hence no modem at first.
    startMock();
    ASSERT_TRUE(pumpUntil([&] { return m_source->status() == "kein Modem gefunden"; }));
    // Waits for a count of exactly 1, so a modem remembered from before the restart would make it
    // fail.
    addModem();
    mockCall(kRoot, QStringLiteral("RemoveObject"), {kModem});
    // Removing the object from the mock does not tell the source; this signal does, naming the
    // path and the interfaces that went away.
    emitOn(kRoot, kObjectManager, QStringLiteral("InterfacesRemoved"), QStringLiteral("oas"),
           {QVariant::fromValue(QDBusObjectPath(kModem)), QStringList{kVoice}});
    ASSERT_TRUE(pumpUntil([&] { return m_source->modemCount() == 0; }));
    EXPECT_EQ(m_source->status(), "kein Modem gefunden");
}

} // namespace
} // namespace varnoli
