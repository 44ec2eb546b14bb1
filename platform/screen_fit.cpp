/*
 * Brings windows and dialogs back within their screen's available area when they are shown. An
 * event filter on the application passes each such widget to fitWindowToScreen, which measures it,
 * has fittedWindowGeometry compute a target and then resizes before it moves. The geometry
 * functions touch no widget, so they work on plain numbers.
 */
#include "platform/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtMath>
#include <algorithm>

namespace varnoli {

namespace {

class ScreenFitFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const Qt::WindowType type = widget->windowType();
            if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog)) {
                fitWindowToScreen(widget);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QSize windowFrameRoom(qreal devicePixelRatio) {
    // The frame constants shrink as the ratio grows, rounded up: 31 at ratio 2.0 gives 16. A ratio
    // of zero or less counts as 1.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    return QSize(qCeil(kWindowFrameWidth / ratio), qCeil(kWindowFrameHeight / ratio));
}

QSize windowRoom(const QRect& available, qreal devicePixelRatio) {
    const QSize frame = windowFrameRoom(devicePixelRatio);
    return QSize(std::max(1, available.width() - frame.width()),
                 std::max(1, available.height() - frame.height()));
}

QRect fittedWindowGeometry(const QRect& geometry, QSize minimum, const QRect& available,
                           qreal devicePixelRatio, bool framed) {
    const QSize frame = framed ? windowFrameRoom(devicePixelRatio) : QSize(0, 0);
    const QSize room(std::max(1, available.width() - frame.width()),
                     std::max(1, available.height() - frame.height()));
    // The minimum is applied last and so wins over the room: 800 of room with a minimum of 900
    // gives 900.
    const QSize size = geometry.size().boundedTo(room).expandedTo(minimum);
    // The client area's corner; the frame's title bar and left border come before it. A
    // window wider or higher than the room keeps as much of itself on the screen as it can.
    const int left = available.left() + frame.width() / 2;
    const int top = available.top() + frame.height() - frame.width() / 2;
    // QRect::right() is the last pixel inside, hence the + 1: 1920 wide from 0, frame width 10 and
    // window width 800 give x from 5 to 1115.
    const int right = available.right() + 1 - frame.width() / 2 - size.width();
    const int bottom = available.bottom() + 1 - frame.width() / 2 - size.height();
    // std::clamp needs its lower bound not above the upper one. When too high, the window keeps
    // its top, so the title bar stays visible.
    const int x = right >= left ? std::clamp(geometry.x(), left, right)
                                : std::max(available.left(), available.right() + 1 - size.width());
    const int y = bottom >= top ? std::clamp(geometry.y(), top, bottom) : top;
    return QRect(QPoint(x, y), size);
}

void fitWindowToScreen(QWidget* window) {
    QScreen* screen = window->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QRect now = window->geometry();
    // A layout's least size is kept, as Qt would keep it anyway; never grown by this.
    const QSize hint = window->minimumSizeHint();
    // An invalid hint becomes QSize(), which is -1 by -1 and leaves minimumSize() as it is.
    const QSize minimum =
        window->minimumSize().expandedTo(hint.isValid() ? hint.boundedTo(now.size()) : QSize());
    const bool framed = !window->windowFlags().testFlag(Qt::FramelessWindowHint);
    const QRect fitted =
        fittedWindowGeometry(now, minimum, available, screen->devicePixelRatio(), framed);
    if (fitted.size() != now.size()) {
        window->resize(fitted.size());
    }
    // A window the window manager places itself keeps that, once it fits.
    if (fitted.topLeft() != now.topLeft() &&
        (window->testAttribute(Qt::WA_Moved) || !available.contains(now))) {
        // move() places the frame's corner, but the target is the client area's: geometry at (5,
        // 35) with pos (0, 0) turns a target of (100, 100) into move(95, 65).
        window->move(fitted.topLeft() - (window->geometry().topLeft() - window->pos()));
    }
}

// The application is the filter's parent and deletes it; deleting the returned object earlier ends
// the fitting.
QObject* keepWindowsOnScreen(QObject* application) {
    auto* filter = new ScreenFitFilter(application);
    application->installEventFilter(filter);
    return filter;
}

} // namespace varnoli
