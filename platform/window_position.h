#pragma once

// Where windows stand: a template's place, positions as the profile keeps them, and a frame
// kept within reach on the screens.

#include "engine/export.h"
#include "platform/dialog_template.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>

class QWidget;

namespace varnoli {

// Moves a top-level window to the template's x, y: relative to the bottom left of the screen
// for "alignScreen" or without owner, else to the owner's bottom-left corner; kept on screen.
VARNOLI_CORE_EXPORT void placeWindow(QWidget* window, const DialogTemplate& tmpl,
                                     const QWidget* owner);

// Positions as the profile keeps them have their origin at the bottom-left corner of the
// primary screen; Qt's is at the top left.
// The bottom-left corner of a frame in that convention.
VARNOLI_CORE_EXPORT QPoint bottomLeftOf(const QRect& frame);
// The top-left corner of a frame of `size` whose bottom-left corner is (x, y) in that
// convention, kept reachable (see keptOnScreen). 64-bit, so hand-edited values cannot overflow.
VARNOLI_CORE_EXPORT QPoint topLeftForBottomLeft(std::int64_t x, std::int64_t y, const QSize& size);
// A frame wholly on some screen stays where it is; any other is moved onto the usable area
// of the screen under its centre (or the primary screen), so it can never be out of reach.
QPoint keptOnScreen(std::int64_t left, std::int64_t top, const QSize& size);

// Native Wayland neither tells a program where its windows stand nor keeps one on top at its
// asking; X11, Xwayland too, does both. Without it positions are not saved (the stored ones
// stay) and "always on top" is not offered.
VARNOLI_CORE_EXPORT bool windowPlacementAvailable();
// Why "always on top" is not offered, for the control that would switch it.
VARNOLI_CORE_EXPORT QString noPlacementReason();

} // namespace varnoli
