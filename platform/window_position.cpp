/*
 * Converts between positions measured upwards from the bottom left and Qt's top-left coordinates.
 * Template placement and profile positions both end in keptOnScreen, which decides the final
 * corner. Screens are queried again at each call, so a changed screen layout takes effect without
 * any reset.
 */
#include "platform/window_position.h"

#include "platform/dialog_units.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <climits>

namespace varnoli {

void placeWindow(QWidget* window, const DialogTemplate& tmpl, const QWidget* owner) {
    const DialogUnits units = DialogUnits::forFont(templateFont(tmpl, window->font()));
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect frame = window->frameGeometry();
    QPoint bottomLeft;
    if (tmpl.frame.alignScreen || !owner || !owner->isWindow()) {
        bottomLeft = screen->geometry().bottomLeft();
    } else {
        bottomLeft = owner->frameGeometry().bottomLeft();
    }
    const int left = bottomLeft.x() + units.toPixelsX(tmpl.x);
    const int bottom = bottomLeft.y() - units.toPixelsY(tmpl.y);
    // QRect's bottom is its last row, hence the + 1: with bottom 1079 and a height of 200, top is
    // 880 and the frame covers rows 880 to 1079.
    QRect target(QPoint(left, bottom - frame.height() + 1), frame.size());
    window->move(keptOnScreen(target.left(), target.top(), target.size()));
}

namespace {

int clampedToInt(std::int64_t v) {
    // Half the int range leaves QRect room to add a width or height without overflowing.
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

std::int64_t primaryBottom() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? std::int64_t{screen->geometry().y()} + screen->geometry().height() : 0;
}

} // namespace

QPoint bottomLeftOf(const QRect& frame) {
    return {frame.x(), clampedToInt(primaryBottom() - (std::int64_t{frame.y()} + frame.height()))};
}

// Reverses bottomLeftOf unless the frame has to be moved: with a primary bottom of 1080, y 180 and
// height 200 give top 700.
QPoint topLeftForBottomLeft(std::int64_t x, std::int64_t y, const QSize& size) {
    return keptOnScreen(x, primaryBottom() - y - size.height(), size);
}

QPoint keptOnScreen(std::int64_t left, std::int64_t top, const QSize& size) {
    const QRect wanted(clampedToInt(left), clampedToInt(top), size.width(), size.height());
    // Full geometry, so a frame over a panel stays put; one straddling two screens fits in neither
    // and is moved.
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(wanted)) {
            return wanted.topLeft();
        }
    }
    const QScreen* screen = QGuiApplication::screenAt(wanted.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return wanted.topLeft();
    }
    const QRect avail = screen->availableGeometry();
    // The max keeps the clamp's bounds in order when the frame is wider than the area, pinning it
    // to the left edge. With 1920 available from 0, a width of 400 caps left at 1520.
    const std::int64_t maxLeft =
        std::max<std::int64_t>(avail.x(), std::int64_t{avail.x()} + avail.width() - size.width());
    const std::int64_t maxTop =
        std::max<std::int64_t>(avail.y(), std::int64_t{avail.y()} + avail.height() - size.height());
    return {clampedToInt(std::clamp<std::int64_t>(left, avail.x(), maxLeft)),
            clampedToInt(std::clamp<std::int64_t>(top, avail.y(), maxTop))};
}

bool windowPlacementAvailable() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QString noPlacementReason() {
    return QString::fromUtf8("Unter Wayland nicht verfügbar: dort kann ein Programm sein Fenster "
                             "nicht im Vordergrund halten. Varnoli unter X11 (Xwayland) kann es.");
}

} // namespace varnoli
