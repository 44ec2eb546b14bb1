#pragma once

// ModemManager's voice calls on the system bus: each modem's org.freedesktop.ModemManager1
// .Modem.Voice object adds and deletes Call objects, whose State goes dialing, ringing-out,
// active, terminated. Outgoing calls only: answered at "active", ended at "terminated" or when
// the call object goes away. Modems that come and go are followed through the object manager;
// signals are taken only from the owner of org.freedesktop.ModemManager1.

#include "engine/export.h"
#include "platform/call_source.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <memory>

class QDBusServiceWatcher;
class QDBusMessage;

namespace varnoli {

class VARNOLI_CORE_EXPORT ModemCallSource : public CallSource {
    Q_OBJECT
public:
    // The system bus unless told otherwise (tests).
    explicit ModemCallSource(QDBusConnection bus = QDBusConnection::systemBus(),
                             QObject* parent = nullptr);
    ~ModemCallSource() override;

    void start();

    QString status() const override;
    bool connected() const override { return !m_modems.isEmpty(); }
    int modemCount() const { return static_cast<int>(m_modems.size()); }

private slots:
    // Bus signals arrive through slots: Qt D-Bus connects by signature.
    void onInterfacesAdded(const QDBusMessage& message);
    void onInterfacesRemoved(const QDBusObjectPath& path, const QStringList& interfaces);
    void onCallAdded(const QDBusObjectPath& path);
    void onCallDeleted(const QDBusObjectPath& path);
    void onCallStateChanged(int oldState, int newState, uint reason, const QDBusMessage& message);

private:
    struct Call {
        bool known = false; // its properties were read
        bool outgoing = false;
        bool answered = false;
        int pendingState = -1; // a change seen before the properties came
        QString number;
    };

    void serviceUp();
    void watchManager(bool on);
    void serviceDown();
    void addModem(const QString& path);
    void removeModem(const QString& path);
    void watchCall(const QString& path);
    void callState(const QString& path, int state);
    void forgetCall(const QString& path);

    QDBusConnection m_bus;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    QSet<QString> m_modems;
    QMap<QString, Call> m_calls;
    bool m_serviceUp = false;
};

} // namespace varnoli
