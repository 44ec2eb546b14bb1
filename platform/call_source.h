#pragma once

// What a line reports: an outgoing call was answered, and it ended. A source only says so; it
// never starts or stops anything itself (app/line_calls.h decides). Incoming calls are not
// reported: they cost the caller nothing.

#include "engine/export.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace varnoli {

class VARNOLI_CORE_EXPORT CallSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The line's state in German, for the window ("verbunden mit fritz.box:1012").
    virtual QString status() const = 0;
    // Whether the source can see the line now.
    virtual bool connected() const = 0;

signals:
    // callKey tells the source's calls apart; number is digits and "+" only.
    void answered(const QString& callKey, const QString& number);
    // The call ended; seconds is the length the source counted, when it tells one.
    void ended(const QString& callKey, std::optional<int> seconds);
    void statusChanged();
    // The line was lost: the end of a call under way may not be seen.
    void lineLost();
};

// The sources, started: the router's call monitor at host and port (platform/call_monitor.h),
// ModemManager on the system bus (platform/modem_calls.h).
VARNOLI_CORE_EXPORT std::unique_ptr<CallSource> startCallMonitor(const QString& host, int port,
                                                                 const QStringList& ownNumbers);
VARNOLI_CORE_EXPORT std::unique_ptr<CallSource> startModemCalls();

} // namespace varnoli
