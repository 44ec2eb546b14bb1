#include "platform/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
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

QRect fittedWindowGeometry(const QRect& geometry, QSize minimum, const QRect& available) {
    const QSize room(std::max(1, available.width() - kWindowFrameWidth),
                     std::max(1, available.height() - kWindowFrameHeight));
    const QSize size = geometry.size().boundedTo(room).expandedTo(minimum);
    // The client area's corner; the frame's title bar and left border come before it.
    const int left = available.left() + kWindowFrameWidth / 2;
    const int top = available.top() + kWindowFrameHeight - kWindowFrameWidth / 2;
    const int x =
        std::clamp(geometry.x(), left,
                   std::max(left, available.right() + 1 - kWindowFrameWidth / 2 - size.width()));
    const int y =
        std::clamp(geometry.y(), top,
                   std::max(top, available.bottom() + 1 - kWindowFrameWidth / 2 - size.height()));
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
    const QSize minimum =
        window->minimumSize().expandedTo(hint.isValid() ? hint.boundedTo(now.size()) : QSize());
    const QRect fitted = fittedWindowGeometry(now, minimum, available);
    if (fitted.size() != now.size()) {
        window->resize(fitted.size());
    }
    // A window the window manager places itself keeps that, once it fits.
    if (fitted.topLeft() != now.topLeft() &&
        (window->testAttribute(Qt::WA_Moved) || !available.contains(now))) {
        window->move(fitted.topLeft() - (window->geometry().topLeft() - window->pos()));
    }
}

QObject* keepWindowsOnScreen(QObject* application) {
    auto* filter = new ScreenFitFilter(application);
    application->installEventFilter(filter);
    return filter;
}

} // namespace varnoli
