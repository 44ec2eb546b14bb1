#include "app/cost_alarms.h"

#include "engine/call_meter.h"
#include "platform/notifier.h"
#include "platform/services.h"
#include "store/background_task.h"
#include "store/call_log.h"
#include "store/period_costs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <algorithm>

namespace varnoli {

namespace {

// Three short tones, higher and longer than the unit's 200 Hz for 50 ms.
constexpr int kAlarmHz = 880;
constexpr int kAlarmToneMs = 90;
constexpr int kAlarmGapMs = 180;
constexpr int kAlarmTones = 3;
// A notice nobody clicks away closes after this.
constexpr int kNoticeMs = 30000;

const QString kSummary = QStringLiteral("Varnoli: Kostengrenze erreicht");

CivilDate civilOf(const DateTime& date) {
    return {date.day, date.month, date.year};
}

// A screen reader announces a window of the alert role when it shows; a plain frame it would
// pass over in silence.
QAccessibleInterface* noticeAccessible(const QString& /*className*/, QObject* object) {
    auto* notice = qobject_cast<AlarmNotice*>(object);
    return notice != nullptr ? new QAccessibleWidget(notice, QAccessible::AlertMessage) : nullptr;
}

} // namespace

AlarmNotice::AlarmNotice(QWidget* window) : QFrame(window), m_window(window) {
    static const bool accessible = [] {
        QAccessible::installFactory(noticeAccessible);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("alarmNotice"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(255, 244, 196));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(m_label);
    setAccessibleName(QStringLiteral("Kostenwarnung"));
    setToolTip(QStringLiteral("Klicken oder Esc schließt den Hinweis"));
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("noticeTimer"));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void AlarmNotice::tell(const QString& text) {
    m_label->setText(isVisible() ? m_label->text() + QLatin1Char('\n') + text : text);
    // What the reader says with the alert's name.
    setAccessibleDescription(m_label->text());
    // A small window of its own, so that it covers none of the main window's controls: just
    // below the main window's frame, above it where the screen ends, and on top of the screen
    // where the compact strip or nothing of the program is to be seen.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    const bool beside = m_window != nullptr && m_window->isVisible();
    const QScreen* screen = m_window != nullptr && m_window->screen() != nullptr
                                ? m_window->screen()
                                : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    const QRect frame = beside ? m_window->frameGeometry() : QRect();
    m_label->setFixedWidth(beside ? std::max(200, frame.width() - 14) : 280);
    adjustSize();
    if (beside) {
        int y = frame.bottom() + 1;
        if (!area.isEmpty() && y + height() > area.bottom() + 1) {
            y = std::max(area.top(), frame.top() - height());
        }
        move(frame.left(), y);
    } else if (!area.isEmpty()) {
        move(area.right() - width() - 8, area.top() + 8);
    }
    show();
    raise();
    if (auto* timer = findChild<QTimer*>(QStringLiteral("noticeTimer"))) {
        timer->start(kNoticeMs);
    }
    // It takes no focus, so Esc in any of the program's windows closes it while it shows.
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

bool AlarmNotice::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && isVisible() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        hide();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void AlarmNotice::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
}

QString AlarmNotice::text() const {
    return m_label->text();
}

void AlarmNotice::mousePressEvent(QMouseEvent* /*event*/) {
    hide();
}

CostAlarms::CostAlarms(const CallLog& log, const CostLimits& limits, Beeper& beeper,
                       Notifier& notifier, QWidget* window)
    : m_log(log), m_limits(limits), m_beeper(beeper), m_notifier(notifier), m_window(window),
      m_reader(std::make_unique<BackgroundTask>()) {}

CostAlarms::~CostAlarms() = default;

void CostAlarms::check(const CallMeter& meter) {
    if (!meter.callRunning()) {
        m_inCall = false;
        return;
    }
    if (!m_inCall || !(meter.startTime() == m_callStart)) {
        m_inCall = true;
        m_callStart = meter.startTime();
        m_fired.callStarted();
    }
    CostLimits limits = m_limits;
    CostAlarmMoment moment;
    moment.callCosts = meter.costs();
    moment.callSeconds = meter.durationTotal();
    const CivilDate begin = civilOf(m_callStart);
    if (m_known && isCalendarDate(begin)) {
        // The call counts to the period it began in.
        moment.periodStart = periodStartDay(begin, limits.periodStartDay);
        moment.periodLogged = m_daily.between(
            moment.periodStart, nextPeriodStartDay(moment.periodStart, limits.periodStartDay));
    } else {
        // Without the log's costs the period's alarms wait; they must not fire too early.
        limits.budgetCents = 0;
    }
    const std::vector<CostAlarmKind> fired = m_fired.check(limits, moment);
    if (fired.empty()) {
        return;
    }
    QStringList lines;
    for (const CostAlarmKind kind : fired) {
        lines << QString::fromStdString(costAlarmText(kind, limits, moment));
    }
    fire(lines.join(QLatin1Char('\n')));
}

void CostAlarms::fire(const QString& text) {
    soundAlarm();
    m_notifier.notify(kSummary, text, [self = QPointer<CostAlarms>(this), text](bool shown) {
        if (self == nullptr || shown) {
            return;
        }
        if (self->m_notice == nullptr) {
            self->m_notice = new AlarmNotice(self->m_window);
        }
        self->m_notice->tell(text);
    });
}

void CostAlarms::soundAlarm() {
    m_beeper.beep(kAlarmHz, kAlarmToneMs);
    for (int i = 1; i < kAlarmTones; ++i) {
        QTimer::singleShot(i * kAlarmGapMs, this,
                           [this] { m_beeper.beep(kAlarmHz, kAlarmToneMs); });
    }
}

void CostAlarms::callLogged(const CallRecord& record) {
    if (m_reading) {
        // The read may or may not have seen the new entry: read again.
        readLog();
    } else if (m_known) {
        addToDailyCosts(m_daily, record);
    }
}

void CostAlarms::readLog() {
    m_known = false;
    if (m_limits.budgetCents <= 0) {
        m_reading = false;
        return;
    }
    m_reading = true;
    const QString path = m_log.logPath();
    m_reader->run<DailyCosts>(
        [path](const std::atomic<bool>& cancel) { return readDailyCosts(path, cancel); },
        [this](DailyCosts costs) {
            m_daily = std::move(costs);
            m_known = true;
            m_reading = false;
        });
}

void CostAlarms::setLimits(const CostLimits& limits) {
    m_limits = limits;
    m_fired = CostAlarmState{};
    if (m_limits.budgetCents > 0 && !m_known && !m_reading) {
        readLog();
    }
}

Money CostAlarms::periodLogged(const DateTime& date) const {
    const CivilDate day = civilOf(date);
    if (!m_known || !isCalendarDate(day)) {
        return {};
    }
    const int startDay = m_limits.periodStartDay;
    const std::int32_t start = periodStartDay(day, startDay);
    return m_daily.between(start, nextPeriodStartDay(start, startDay));
}

QString CostAlarms::budgetUsedLine(const DateTime& date) const {
    const std::int32_t budget = m_limits.budgetCents;
    if (budget <= 0 || !m_known) {
        return {};
    }
    return QString::fromStdString(budgetUsedText(periodLogged(date), budget));
}

} // namespace varnoli
