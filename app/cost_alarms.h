#pragma once

// The cost alarms during a call. They keep the cost limits, and are told of everything else by
// the call session alone (CallWatcher): each start, every second tick and unit end, each entry
// that went into the log, and the log replaced. An alarm sounds three short tones and is told
// through the desktop's notifications, or, where there is none, in a notice of its own that
// never takes the focus. Metering and the log are not touched.

#include "app/call_session.h"
#include "engine/cost_alarm.h"
#include "engine/types.h"

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QLabel;

namespace varnoli {

class CallLog;
struct CallRecord;
class Beeper;
class CallMeter;
class Notifier;
class BackgroundTask;

// A notice in a small window of its own that never takes the focus: just below the main
// window's frame (above it where the screen ends), or at the top of the screen while the
// main window is hidden. A click, Esc in any of the program's windows or its time closes it.
// A screen reader hears it as an alert.
class AlarmNotice : public QFrame {
    Q_OBJECT

public:
    explicit AlarmNotice(QWidget* window);
    void tell(const QString& text);
    QString text() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QLabel* m_label = nullptr;
};

class CostAlarms : public QObject, public CallWatcher {
public:
    // limits: as the profile holds them; log: the one the calls go into. The tones go through
    // beeper, the notices through notifier; log, beeper and notifier must outlive this.
    CostAlarms(const CallLog& log, const CostLimits& limits, Beeper& beeper, Notifier& notifier,
               QWidget* window);
    ~CostAlarms() override;

    // A start command: the next check takes the running call as a new one.
    void callStarted() override { m_inCall = false; }
    void callAdvanced(const CallMeter& meter) override { check(meter); }
    void callLogged(const CallRecord& record) override;
    void waitingLogged() override { readLog(); }
    void logChanged() override { readLog(); }

    const CostLimits& limits() const { return m_limits; }
    // New limits are new alarms: each may fire once more; a budget set for the first time
    // needs the log.
    void setLimits(const CostLimits& limits);
    // The limits as the profile holds them once it is read at the start; the log is read when
    // it is first told of it, after the first paint.
    void takeStoredLimits(const CostLimits& limits) { m_limits = limits; }

    // Whether the log's costs are known (no read is running).
    bool periodCostsKnown() const { return m_known; }
    // The logged costs of the period that holds the date.
    Money periodLogged(const DateTime& date) const;
    // "x von y DM im Abrechnungszeitraum" for the period holding the date, logged calls
    // only; empty without a budget or while the log is read.
    QString budgetUsedLine(const DateTime& date) const;
    // The notice shown when the desktop has no notification service; nullptr before one.
    AlarmNotice* notice() const { return m_notice; }

private:
    void check(const CallMeter& meter);
    // Reads the costs of the log's calls by day, off this thread; only with a budget set.
    void readLog();
    void fire(const QString& text);
    void soundAlarm();

    const CallLog& m_log;
    CostLimits m_limits;
    Beeper& m_beeper;
    Notifier& m_notifier;
    QPointer<QWidget> m_window;
    std::unique_ptr<BackgroundTask> m_reader;
    DailyCosts m_daily;
    bool m_known = false;
    bool m_reading = false;
    CostAlarmState m_fired;
    bool m_inCall = false;
    DateTime m_callStart;
    AlarmNotice* m_notice = nullptr;
};

} // namespace varnoli
