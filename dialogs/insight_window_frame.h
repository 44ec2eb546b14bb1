#pragma once

// What "Auswertung" and "Kosten berechnen" share as windows: keys that change the page from
// anywhere, tables that Tab leaves, a first size that fits the free screen area, and the
// state kept in the profile.

#include "store/profile.h"

#include <QAccessible>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

class QAbstractItemView;
class QLabel;
class QTabWidget;
class QTableView;
class QWidget;

namespace varnoli {

// Screen readers take a plain QWidget window and a chart view for fillers, which they pass
// over; this gives widget its role for them (QAccessible::Window, QAccessible::Chart). Call
// before its title or name is set, as the reader's view of a widget is made at its first event.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);
// Shows a result in label and names it "caption: text" for a screen reader: Qt's labels give
// a reader their accessible name only, so a fixed name would hide the figure.
void showResult(QLabel* label, const QString& caption, const QString& text);
// Ctrl+Tab and Ctrl+PgDown show the next page, Ctrl+Shift+Tab and Ctrl+PgUp the previous
// one, wherever the focus is in window.
void addPageKeys(QWidget* window, QTabWidget* tabs);
// Tab and Shift+Tab move on to the next control; the arrow keys move between cells.
void leaveByTab(QAbstractItemView* view);
// The name column of view takes the room its figures leave, but no less than its longest
// name needs up to a limit: in a narrow table the figures scroll rather than the names shrink
// to nothing.
void keepNameColumnReadable(QTableView* view, int column);
// wanted, made no larger than the free area less room for the frame (drawn unscaled, so less
// of it at a larger devicePixelRatio), and no smaller than minimum where the area has room.
QSize fittedSize(QSize wanted, QSize minimum, const QRect& available, qreal devicePixelRatio = 1.0);
// The saved place when it is still on a screen, shrunk to fit it; else wanted fitted to
// the window's screen and centred on it.
void placeInsightWindow(QWidget* window, QSize wanted,
                        const std::optional<InsightWindowState>& saved);
// The window's frame corner and size, for the profile; the rest stays as in state. Where the
// platform gives no window place (native Wayland), the place and size in state stay.
InsightWindowState withGeometryOf(const QWidget* window, InsightWindowState state);

} // namespace varnoli
