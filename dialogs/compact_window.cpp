#include "dialogs/compact_window.h"

#include "engine/meter_host.h"
#include "platform/help.h"
#include "res/ids.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdint>

namespace varnoli {

namespace {

constexpr int kBorder = 1; // the thin border the frameless strip draws itself

} // namespace

QString compactLabel(DisplayField field) {
    switch (field) {
    case DisplayField::Duration:
        return QStringLiteral("Dauer:");
    case DisplayField::Costs:
        return QStringLiteral("Kosten:");
    case DisplayField::Units:
        return QStringLiteral("Einheiten:");
    case DisplayField::Seconds:
        break;
    }
    return QStringLiteral("Sekunden:");
}

WindowCorner cornerOfFrame(const QRect& frame) {
    const QPoint corner = bottomLeftOf(frame);
    return WindowCorner{corner.x(), corner.y()};
}

QPoint topLeftForCorner(const WindowCorner& corner, const QSize& size) {
    // Kept reachable: the strip would be the program's only window.
    return topLeftForBottomLeft(corner.x, corner.y, size);
}

CompactWindow::CompactWindow(DialogContext context,
                             std::function<void(const WindowCorner&)> cornerLeft)
    : TemplateDialog(ids::compact::Dialog, nullptr), m_context(std::move(context)),
      m_cornerLeft(std::move(cornerLeft)) {
    // Closing by the window system leads back like "+": the strip must never vanish alone.
    setCancelCommand(ids::compact::Restore);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    client()->move(kBorder, kBorder);
    setFixedSize(client()->size() + QSize(2 * kBorder, 2 * kBorder));
    if (auto* plus = control<QPushButton>(ids::compact::Restore)) {
        // The way back by keyboard: "+" has the focus, and Enter or Space press it.
        plus->setAutoDefault(true);
        plus->setFocusPolicy(Qt::StrongFocus);
    }
    // Keys still find the strip should "+" lose the focus; Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
    setHelpSystem(m_context.help);
}

void CompactWindow::openCompactWindow(const CompactValues& values) {
    if (m_shown) {
        raiseCompactWindow();
        return;
    }
    if (QWidget* main = m_context.owner) {
        // The frame's place, kept by us: a window system may re-place a window shown again.
        m_mainWindowPos = main->pos();
        m_haveMainWindowPos = true;
        // Hiding the frame also takes its entry off the task bar; the strip has none.
        main->hide();
    }
    initialise(values);
}

void CompactWindow::initialise(const CompactValues& values) {
    m_shown = true;
    const DisplayOptions& settings = values.options;
    m_leftField = settings.leftField;
    m_rightField = settings.rightField;
    m_alwaysOnTop = settings.alwaysOnTop;
    m_stopOnRestore = settings.stopOnRestore;

    // Window flags can only change while hidden, which the strip is here.
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
    if (m_alwaysOnTop) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    setWindowFlags(flags);

    const std::optional<WindowCorner>& corner = values.corner;
    if (corner) {
        move(topLeftForCorner(*corner, frameGeometry().size()));
    } else {
        placeWindow(this, client()->dialogTemplate(), nullptr); // bottom left of the screen
    }
    m_topLeft = pos();
    m_userMoved = false;

    setPair(m_rightField, ids::compact::RightLabel, ids::compact::RightValue);
    setPair(m_leftField, ids::compact::LeftLabel, ids::compact::LeftValue);
    show();
    // It stands in for the main window, which had the keyboard: F1 must reach its help at once.
    takeKeyboard();
}

void CompactWindow::takeKeyboard() {
    activateWindow();
    if (auto* plus = control<QPushButton>(ids::compact::Restore)) {
        plus->setFocus(Qt::ActiveWindowFocusReason);
    } else {
        setFocus(Qt::ActiveWindowFocusReason);
    }
}

void CompactWindow::setPair(DisplayField field, int labelId, int valueId) {
    if (auto* label = control<QLabel>(labelId)) {
        label->setText(compactLabel(field));
    }
    auto* value = control<QLabel>(valueId);
    if (value == nullptr) {
        return;
    }
    // Costs and units change only when a unit begins, so they start with what the main
    // window shows; duration and seconds follow with the meter's next tick.
    QString text;
    if ((field == DisplayField::Costs || field == DisplayField::Units) && m_context.meterText) {
        text = m_context.meterText(field);
    }
    value->setText(text);
}

void CompactWindow::showCompactValue(DisplayField field, const QString& text) {
    if (!m_shown) {
        return;
    }
    if (m_leftField == field) {
        if (auto* value = control<QLabel>(ids::compact::LeftValue)) {
            value->setText(text);
        }
    }
    if (m_rightField == field) {
        if (auto* value = control<QLabel>(ids::compact::RightValue)) {
            value->setText(text);
        }
    }
}

void CompactWindow::raiseCompactWindow() {
    if (m_shown && m_alwaysOnTop) {
        raise(); // restacks only; activation stays where it is
    }
}

void CompactWindow::onCommand(int id) {
    if (id == ids::compact::Restore) {
        restoreMainWindow();
    }
    // The strip has no other command.
}

void CompactWindow::restoreMainWindow() {
    if (!m_shown) {
        return;
    }
    // Where the platform does not say where the strip stands, the stored corner stays.
    if (windowPlacementAvailable() && m_cornerLeft) {
        m_cornerLeft(cornerOfFrame(QRect(m_topLeft, size())));
    }
    m_shown = false;
    m_dragging = false;
    // Queued: the stop runs once the main window is back.
    if (m_stopOnRestore && m_context.postCommand) {
        m_context.postCommand(ids::main::Stop);
    }
    if (QWidget* main = m_context.owner) {
        if (m_haveMainWindowPos) {
            main->move(m_mainWindowPos);
        }
        main->show();
    }
    dismiss(ids::compact::Restore);
}

void CompactWindow::keyPressEvent(QKeyEvent* event) {
    // Esc and the "+" key lead back as "+" does, never closing the strip alone, which would
    // leave no window at all; Enter and Space press the focused "+", and Enter on the strip's
    // body (after a click there) does the same. F1 is a shortcut and arrives before this.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Plus:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        restoreMainWindow();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CompactWindow::mousePressEvent(QMouseEvent* event) {
    // Presses on the texts and the frame arrive here too (labels and group boxes pass
    // them on): either button drags the strip by its body.
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    m_userMoved = true;
    // The window system's move may keep the click from activating the strip; F1 after a
    // click must still find it.
    takeKeyboard();
    // The window system's own move knows only the first button.
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr &&
        windowHandle()->startSystemMove()) {
        return;
    }
    m_dragging = true;
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CompactWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if ((event->buttons() & (Qt::LeftButton | Qt::RightButton)) == 0) {
        m_dragging = false; // the release went elsewhere
        return;
    }
    event->accept();
    move(event->globalPosition().toPoint() - m_dragOffset);
}

void CompactWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragging) {
        m_dragging = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CompactWindow::moveEvent(QMoveEvent* event) {
    TemplateDialog::moveEvent(event);
    // A move by the program is known; one reported by the window system counts only once
    // the user has grabbed the strip, since the report around an opening may be stale.
    if (m_shown && (!event->spontaneous() || m_userMoved)) {
        m_topLeft = pos();
    }
}

void CompactWindow::paintEvent(QPaintEvent* event) {
    TemplateDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

namespace {

class CompactWindowHooksImpl final : public CompactWindowHooks {
public:
    CompactWindowHooksImpl(const DialogContext& context, std::function<CompactValues()> values,
                           std::function<void(const WindowCorner&)> cornerLeft)
        : m_context(context), m_values(std::move(values)), m_cornerLeft(std::move(cornerLeft)) {}

    // Built at its first opening: most runs never show it.
    void open() override {
        if (!m_window) {
            m_window = std::make_unique<CompactWindow>(m_context, m_cornerLeft);
        }
        m_window->openCompactWindow(m_values ? m_values() : CompactValues{});
    }
    bool shown() const override { return m_window && m_window->compactShown(); }
    void showValue(DisplayField field, const QString& text) override {
        if (m_window) {
            m_window->showCompactValue(field, text);
        }
    }
    void raise() override {
        if (m_window) {
            m_window->raiseCompactWindow();
        }
    }
    void setHelp(HelpSystem* help) override {
        m_context.help = help;
        if (m_window) {
            m_window->setHelpSystem(help);
        }
    }

private:
    DialogContext m_context;
    std::function<CompactValues()> m_values;
    std::function<void(const WindowCorner&)> m_cornerLeft;
    std::unique_ptr<CompactWindow> m_window;
};

} // namespace

std::unique_ptr<CompactWindowHooks>
createCompactWindow(const DialogContext& context, std::function<CompactValues()> values,
                    std::function<void(const WindowCorner& corner)> cornerLeft) {
    return std::make_unique<CompactWindowHooksImpl>(context, std::move(values),
                                                    std::move(cornerLeft));
}

} // namespace varnoli
