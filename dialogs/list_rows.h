#pragma once

// The list boxes of the dialogs: which line is selected, and deleting a line the way the old
// list boxes did.

class QListWidget;

namespace varnoli {

// The selected line; -1 when there is no list or no line is selected.
int selectedRow(const QListWidget* list);

// Deletes the line and selects the line at the index of the line that was first visible
// before, if the list still has one.
void deleteRowKeepingTop(QListWidget* list, int row);

} // namespace varnoli
