#pragma once

// Every window inside the screen it opens on: no larger than the free area (less room for the
// window manager's frame), and moved so that all of it is on that screen. A window whose least
// size is larger keeps that size and its title bar on the screen; its content scrolls where
// the window provides for it.

#include "engine/export.h"

#include <QRect>
#include <QSize>

class QObject;
class QWidget;

namespace varnoli {

// Room the window manager's title bar and borders take, which a window's own size does not
// count; in device pixels, as the window manager draws them unscaled.
inline constexpr int kWindowFrameWidth = 16;
inline constexpr int kWindowFrameHeight = 48;

// The frame's room in the units of a screen with that device pixel ratio.
VARNOLI_CORE_EXPORT QSize windowFrameRoom(qreal devicePixelRatio);
// The most a window's own size may take of available.
VARNOLI_CORE_EXPORT QSize windowRoom(const QRect& available, qreal devicePixelRatio);
// The geometry of a window of that size at that place, within available and no smaller than
// minimum where the area has room for it; a window without a frame (framed false) may take
// all of available.
VARNOLI_CORE_EXPORT QRect fittedWindowGeometry(const QRect& geometry, QSize minimum,
                                               const QRect& available, qreal devicePixelRatio = 1.0,
                                               bool framed = true);
// Applies it to window on its screen, at once.
VARNOLI_CORE_EXPORT void fitWindowToScreen(QWidget* window);
// From now on each window of the program is fitted as it is shown (menus, tooltips and the
// like excepted). Installed on the application; deleting what it gives ends it.
VARNOLI_CORE_EXPORT QObject* keepWindowsOnScreen(QObject* application);

} // namespace varnoli
