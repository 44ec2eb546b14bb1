/*
 * Reads a list box's selection and deletes a line so that the selection afterwards follows the
 * scroll position, not the deleted line.
 */
#include "dialogs/list_rows.h"

#include <QListWidget>

namespace varnoli {

int selectedRow(const QListWidget* list) {
    if (list == nullptr) {
        return -1;
    }
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

void deleteRowKeepingTop(QListWidget* list, int row) {
    const QModelIndex top = list->indexAt(QPoint(0, 0));
    const int firstVisible = top.isValid() ? top.row() : 0;
    list->setUpdatesEnabled(false);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete list->takeItem(row);
    list->clearSelection();
    if (firstVisible < list->count()) {
        list->setCurrentRow(firstVisible);
    }
    list->setUpdatesEnabled(true);
}

} // namespace varnoli
