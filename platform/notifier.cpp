/*
 * Sends a desktop notification over the session bus without blocking and passes on whether the
 * service accepted it. Both ways out, no bus and the service's reply, call done later from the
 * event loop, so a caller needs a running loop to get its answer.
 */
#include "platform/notifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QVariantMap>

namespace varnoli {

namespace {

// A service that does not answer within this counts as none; the fallback then shows.
constexpr int kAnswerTimeoutMs = 3000;

} // namespace

void DesktopNotifier::notify(const QString& summary, const QString& body,
                             std::function<void(bool shown)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Not from inside the caller's own call: the answer always comes later.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(done)] { done(false); },
            Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The C++ types decide the D-Bus signature: 0U goes out as an unsigned integer and the urgency
    // as a byte. A plain int in either place would not match what the service expects.
    call << QStringLiteral("Varnoli") << 0U << QStringLiteral("varnoli") << summary << body
         << QStringList() << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)}}
         << -1;
    // The watcher has no parent and deletes itself after the reply; a timeout also arrives as an
    // error reply, so it is freed then too.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher* w) {
                         const QDBusPendingReply<uint> reply = *w;
                         w->deleteLater();
                         done(!reply.isError());
                     });
}

} // namespace varnoli
