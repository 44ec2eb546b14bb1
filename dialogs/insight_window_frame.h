#pragma once

// What "Auswertung" and "Kosten berechnen" share as windows: keys that change the page from
// anywhere, tables that Tab leaves, a first size that fits the free screen area, and the
// state kept in the profile.

#include "store/profile.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

class QAbstractItemView;
class QTabWidget;
class QTableView;
class QWidget;

namespace varnoli {

// Screen readers see a plain QWidget window as a filler, not as one of the program's windows;
// this makes window one for them. Call before the first title is set, as the reader's view of
// a widget is made once, at its first event.
void showAsWindowToScreenReaders(QWidget* window);
// Ctrl+Tab and Ctrl+PgDown show the next page, Ctrl+Shift+Tab and Ctrl+PgUp the previous
// one, wherever the focus is in window.
void addPageKeys(QWidget* window, QTabWidget* tabs);
// Tab and Shift+Tab move on to the next control; the arrow keys move between cells.
void leaveByTab(QAbstractItemView* view);
// The name column of view takes the room its figures leave, but no less than its longest
// name needs up to a limit: in a narrow table the figures scroll rather than the names shrink
// to nothing.
void keepNameColumnReadable(QTableView* view, int column);
// wanted, made no larger than the free area less room for the frame, and no smaller than
// minimum where the area has room for it.
QSize fittedSize(QSize wanted, QSize minimum, const QRect& available);
// The saved place when it is still on a screen, shrunk to fit it; else wanted fitted to
// the window's screen and centred on it.
void placeInsightWindow(QWidget* window, QSize wanted,
                        const std::optional<InsightWindowState>& saved);
// The window's frame corner and size, for the profile; the rest stays as in state.
InsightWindowState withGeometryOf(const QWidget* window, InsightWindowState state);

} // namespace varnoli
