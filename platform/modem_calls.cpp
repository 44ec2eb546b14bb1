/*
 * Follows the voice calls of ModemManager over D-Bus and reports outgoing ones as answered and
 * ended. start() leads through serviceUp to addModem, which finds a modem's calls, and from there
 * to watchCall, which reads the properties of each. Call states come from signals and from that
 * property read, and both meet in callState; entries leave m_calls through forgetCall. Each
 * subscription is made before the matching query, so a change during the query is still heard, and
 * the duplicates this can bring are ignored by path. Replies arrive later through the event loop,
 * when m_modems and m_calls may already have changed.
 */
#include "platform/modem_calls.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace varnoli {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ModemManager1");
const QString kRoot = QStringLiteral("/org/freedesktop/ModemManager1");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kVoice = QStringLiteral("org.freedesktop.ModemManager1.Modem.Voice");
const QString kCall = QStringLiteral("org.freedesktop.ModemManager1.Call");

// MMCallState and MMCallDirection.
constexpr int kStateActive = 4;
constexpr int kStateTerminated = 7;
constexpr uint kDirectionOutgoing = 2;
// Calls beyond this many are not entered in m_calls, which bounds both the map and the signal
// subscriptions however many objects the bus announces.
constexpr int kMaxCalls = 16;
constexpr int kMaxNumberChars = 32;

// The interfaces of each object in a{oa{sa{sv}}}, or of one object in a{sa{sv}}.
QStringList interfacesOf(const QDBusArgument& argument) {
    // The properties are not used, but they must be read from the argument all the same:
    // demarshalling is sequential, and the next entry is reached only after this one's value.
    QStringList names;
    argument.beginMap();
    while (!argument.atEnd()) {
        argument.beginMapEntry();
        QString name;
        QVariantMap properties;
        argument >> name >> properties;
        argument.endMapEntry();
        names << name;
    }
    argument.endMap();
    return names;
}

QMap<QString, QStringList> managedObjects(const QDBusArgument& argument) {
    // Each inner a{sa{sv}} is read by interfacesOf from the same argument, between the path and
    // endMapEntry, so the two functions share one read position and must keep this order.
    QMap<QString, QStringList> objects;
    argument.beginMap();
    while (!argument.atEnd()) {
        argument.beginMapEntry();
        QDBusObjectPath path;
        argument >> path;
        objects.insert(path.path(), interfacesOf(argument));
        argument.endMapEntry();
    }
    argument.endMap();
    return objects;
}

// Digits and a leading "+" only: nothing else of the bus reaches the window.
QString cleanNumber(const QString& number) {
    // Anything else is skipped rather than ending the number: "+49 (30) 12-34" becomes
    // "+49301234". A "+" counts only while nothing has been kept, so "0+1" becomes "01". The
    // comparison is with ASCII digits, so digits of other scripts are dropped too.
    QString clean;
    for (qsizetype i = 0; i < number.size() && clean.size() < kMaxNumberChars; ++i) {
        const QChar c = number.at(i);
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
            (c == QLatin1Char('+') && clean.isEmpty())) {
            clean += c;
        }
    }
    return clean;
}

} // namespace

ModemCallSource::ModemCallSource(QDBusConnection bus, QObject* parent)
    : CallSource(parent), m_bus(std::move(bus)) {}

// Defined here because the header only forward-declares QDBusServiceWatcher, and the unique_ptr
// needs the complete type to delete it.
ModemCallSource::~ModemCallSource() = default;

// Without a bus nothing is watched, and the source stays idle with status() giving the reason.
// Otherwise the service watcher is set up before serviceUp asks, so that a ModemManager
// registering in between is noticed.
void ModemCallSource::start() {
    if (!m_bus.isConnected()) {
        emit statusChanged();
        return;
    }
    m_watcher = std::make_unique<QDBusServiceWatcher>(
        kService, m_bus,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceRegistered, this,
            [this](const QString&) { serviceUp(); });
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString&) { serviceDown(); });
    // The watcher reports only changes of ownership, so a service that is already running has to
    // be asked for directly.
    serviceUp();
}

void ModemCallSource::watchManager(bool on) {
    // Signals are matched against the name's owner: another program's cannot pass. Made anew
    // for each owner, so that a ModemManager started again is heard.
    const auto hook = [this, on](const QString& name, const char* slot) {
        if (on) {
            m_bus.connect(kService, kRoot, kObjectManager, name, this, slot);
        } else {
            m_bus.disconnect(kService, kRoot, kObjectManager, name, this, slot);
        }
    };
    hook(QStringLiteral("InterfacesAdded"), SLOT(onInterfacesAdded(QDBusMessage)));
    hook(QStringLiteral("InterfacesRemoved"),
         SLOT(onInterfacesRemoved(QDBusObjectPath, QStringList)));
}

// The checks go from the outermost condition inwards, so the text names the first thing that is
// lacking: bus, then service, then modem.
QString ModemCallSource::status() const {
    if (!m_bus.isConnected()) {
        return QStringLiteral("kein Systembus");
    }
    if (!m_serviceUp) {
        return QStringLiteral("ModemManager läuft nicht");
    }
    if (m_modems.isEmpty()) {
        return QStringLiteral("kein Modem gefunden");
    }
    return m_modems.size() == 1 ? QStringLiteral("verbunden mit einem Modem")
                                : QStringLiteral("verbunden mit %1 Modems").arg(m_modems.size());
}

void ModemCallSource::serviceUp() {
    // Dropping the old subscription first lets serviceUp run repeatedly, at start and at each
    // registration, with one subscription left standing.
    watchManager(false);
    watchManager(true);
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kRoot, kObjectManager,
                                                            QStringLiteral("GetManagedObjects"));
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusMessage reply = call->reply();
                // An error reply, such as for a service that is not there, is treated like a
                // service that went away. The service watcher stays in place, so a later
                // registration brings serviceUp again.
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                    serviceDown();
                    return;
                }
                m_serviceUp = true;
                const auto objects =
                    managedObjects(reply.arguments().constFirst().value<QDBusArgument>());
                for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
                    if (it.value().contains(kVoice)) {
                        addModem(it.key());
                    }
                }
                emit statusChanged();
            });
}

void ModemCallSource::serviceDown() {
    // Lists the service as gone: the modem subscriptions and the object manager's are dropped, and
    // m_modems is emptied so that addModem subscribes anew when the modems return. lineLost is
    // emitted only if a call had been answered, since no end can be heard for it now; ended is not
    // emitted here.
    const bool hadCall = std::any_of(m_calls.cbegin(), m_calls.cend(),
                                     [](const Call& call) { return call.answered; });
    for (const QString& path : m_modems) {
        m_bus.disconnect(kService, path, kVoice, QStringLiteral("CallAdded"), this,
                         SLOT(onCallAdded(QDBusObjectPath)));
        m_bus.disconnect(kService, path, kVoice, QStringLiteral("CallDeleted"), this,
                         SLOT(onCallDeleted(QDBusObjectPath)));
    }
    m_modems.clear();
    watchManager(false);
    // The calls are kept: a modem back with the same call can still report its end.
    m_serviceUp = false;
    emit statusChanged();
    if (hadCall) {
        emit lineLost();
    }
}

// Takes the whole message, because the second argument is a nested map that is unpacked by hand in
// interfacesOf; a slot with that map as its parameter would need a registered type.
void ModemCallSource::onInterfacesAdded(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() != 2) {
        return;
    }
    const QString path = args[0].value<QDBusObjectPath>().path();
    if (interfacesOf(args[1].value<QDBusArgument>()).contains(kVoice)) {
        // The signal itself shows that the service is there, even if the reply to
        // GetManagedObjects has not come yet.
        m_serviceUp = true;
        addModem(path);
        emit statusChanged();
    }
}

void ModemCallSource::onInterfacesRemoved(const QDBusObjectPath& path,
                                          const QStringList& interfaces) {
    // A modem can lose its voice interface while its object stays; that counts as the modem
    // leaving, whereas the loss of other interfaces changes nothing here.
    if (interfaces.contains(kVoice) && m_modems.contains(path.path())) {
        removeModem(path.path());
        emit statusChanged();
    }
}

void ModemCallSource::addModem(const QString& path) {
    // The same modem can be reported by both GetManagedObjects and InterfacesAdded; the second
    // report ends here, before anything is subscribed twice.
    if (m_modems.contains(path)) {
        return;
    }
    m_modems.insert(path);
    m_bus.connect(kService, path, kVoice, QStringLiteral("CallAdded"), this,
                  SLOT(onCallAdded(QDBusObjectPath)));
    m_bus.connect(kService, path, kVoice, QStringLiteral("CallDeleted"), this,
                  SLOT(onCallDeleted(QDBusObjectPath)));
    // CallAdded tells only of new calls, so those already under way are fetched once. A call that
    // turns up both ways is dropped by watchCall as a duplicate.
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, path, kVoice, QStringLiteral("ListCalls"));
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QList<QDBusObjectPath>> reply = *call;
                if (reply.isError()) {
                    return;
                }
                for (const QDBusObjectPath& callPath : reply.value()) {
                    watchCall(callPath.path());
                }
            });
}

void ModemCallSource::removeModem(const QString& path) {
    // Removed first, because the loop below asks whether any modem is left.
    m_modems.remove(path);
    m_bus.disconnect(kService, path, kVoice, QStringLiteral("CallAdded"), this,
                     SLOT(onCallAdded(QDBusObjectPath)));
    m_bus.disconnect(kService, path, kVoice, QStringLiteral("CallDeleted"), this,
                     SLOT(onCallDeleted(QDBusObjectPath)));
    // Its calls went with it.
    for (const QString& callPath : m_calls.keys()) {
        if (callPath.startsWith(path + QLatin1Char('/')) || m_modems.isEmpty()) {
            forgetCall(callPath);
        }
    }
}

void ModemCallSource::onCallAdded(const QDBusObjectPath& path) {
    watchCall(path.path());
}

void ModemCallSource::onCallDeleted(const QDBusObjectPath& path) {
    forgetCall(path.path());
}

void ModemCallSource::watchCall(const QString& path) {
    if (m_calls.contains(path) || m_calls.size() >= kMaxCalls) {
        return;
    }
    // The entry is inserted before the subscription and the query, so that a StateChanged arriving
    // ahead of the properties finds a place to be kept.
    m_calls.insert(path, Call{});
    m_bus.connect(kService, path, kCall, QStringLiteral("StateChanged"), this,
                  SLOT(onCallStateChanged(int, int, uint, QDBusMessage)));
    QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, path, kProperties, QStringLiteral("GetAll"));
    ask << kCall;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, path](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QVariantMap> reply = *call;
                // Looked up again by path instead of holding an iterator across the wait: the call
                // may have been forgotten meanwhile.
                const auto it = m_calls.find(path);
                if (reply.isError() || it == m_calls.end()) {
                    return;
                }
                const QVariantMap properties = reply.value();
                it->known = true;
                it->outgoing =
                    properties.value(QStringLiteral("Direction")).toUInt() == kDirectionOutgoing;
                it->number = cleanNumber(properties.value(QStringLiteral("Number")).toString());
                // Copied before callState runs, because that may erase the entry and leave the
                // iterator invalid. The state read is applied first and the kept change after it:
                // with 4 read and 7 kept, the call is answered and then ended. If 7 was read, the
                // entry is gone and the second callState does nothing.
                const int pending = it->pendingState;
                callState(path, properties.value(QStringLiteral("State")).toInt());
                if (pending >= 0) {
                    callState(path, pending);
                }
            });
}

void ModemCallSource::onCallStateChanged(int /*oldState*/, int newState, uint /*reason*/,
                                         const QDBusMessage& message) {
    // One slot serves the calls of all modems; the object path the signal came from tells which
    // call is meant.
    callState(message.path(), newState);
}

void ModemCallSource::callState(const QString& path, int state) {
    const auto it = m_calls.find(path);
    if (it == m_calls.end()) {
        return;
    }
    // Until the properties are read, the direction is unknown, so the state is only noted. A later
    // change overwrites an earlier one, leaving the latest.
    if (!it->known) {
        it->pendingState = state;
        return;
    }
    // Incoming calls are never reported, but they stay in m_calls until they end, so that a
    // repeated announcement does not query them again.
    if (!it->outgoing) {
        if (state == kStateTerminated) {
            forgetCall(path);
        }
        return;
    }
    // The flag makes a repeated state 4 harmless: answered goes out once per entry. A call that
    // reaches 7 without 4 is forgotten without a signal.
    if (state == kStateActive && !it->answered) {
        it->answered = true;
        emit answered(QStringLiteral("modem:") + path, it->number);
    } else if (state == kStateTerminated) {
        forgetCall(path);
    }
}

void ModemCallSource::forgetCall(const QString& path) {
    const auto it = m_calls.find(path);
    if (it == m_calls.end()) {
        return;
    }
    // Read before the entry is erased. ended is emitted last, when m_calls no longer holds the
    // call, so a second report, such as CallDeleted after state 7, finds nothing and emits
    // nothing. The id is built exactly as for answered, so a receiver can match the two.
    const bool answeredCall = it->answered;
    m_calls.erase(it);
    m_bus.disconnect(kService, path, kCall, QStringLiteral("StateChanged"), this,
                     SLOT(onCallStateChanged(int, int, uint, QDBusMessage)));
    if (answeredCall) {
        emit ended(QStringLiteral("modem:") + path, std::nullopt);
    }
}

std::unique_ptr<CallSource> startModemCalls() {
    auto source = std::make_unique<ModemCallSource>();
    // The queries are asynchronous, so the caller gets the source before their replies are
    // handled. A statusChanged emitted inside start(), for want of a bus, comes before the caller
    // can connect; status() still gives that state.
    source->start();
    return source;
}

} // namespace varnoli
