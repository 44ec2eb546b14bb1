/*
 * Keeps the menu items for own tariffs and addresses in step with the state. Filling only appends,
 * so a second fill without a deletion would double the items; the rebuild functions delete first.
 * Marking goes by command id and does not look at the state.
 */
#include "app/dynamic_menus.h"

#include "platform/menus.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/data_files.h"

#include <QMenu>

namespace varnoli {

namespace {

// Ids follow the record index: with a first id of 2014 and three records in use, the items get
// 2014, 2015 and 2016. inUse must not exceed the container's size, or at() throws.
template <typename Record>
void fillItems(QWidget* menu, int submenu, int firstId, const Record& records, int inUse) {
    QMenu* sub = menu != nullptr ? findSubmenu(menu, submenu) : nullptr;
    if (sub == nullptr) {
        return;
    }
    for (int i = 0; i < inUse; ++i) {
        appendItem(sub, firstId + i, recordText(records.at(static_cast<std::size_t>(i)).name));
    }
}

void markOne(QWidget* menu, int first, int last, int id) {
    for (int i = first; i <= last; ++i) {
        setItemChecked(menu, i, false);
    }
    setItemChecked(menu, id, true);
}

} // namespace

void fillTariffItems(QWidget* menu, const AppState& state) {
    fillItems(menu, ids::menu::Tariffs, ids::cmd::FirstTariff, state.ownTariffs,
              state.tariffsInUse());
}

void fillAddressItems(QWidget* menu, const AppState& state) {
    fillItems(menu, ids::menu::Addresses, ids::cmd::FirstAddress, state.addresses,
              state.addressesInUse());
}

void rebuildTariffItems(QWidget* menu, const AppState& state) {
    // Clears the whole id range, as the state already holds the new count and the old one is gone.
    deleteItems(menu, ids::cmd::FirstTariff, ids::cmd::LastTariffMark);
    fillTariffItems(menu, state);
}

void rebuildAddressItems(QWidget* menu, const AppState& state) {
    deleteItems(menu, ids::cmd::FirstAddress, ids::cmd::LastAddressMark);
    fillAddressItems(menu, state);
}

void markTariffItem(QWidget* menu, int id) {
    markOne(menu, ids::cmd::FirstTariff, ids::cmd::LastTariffMark, id);
}

void markAddressItem(QWidget* menu, int id) {
    markOne(menu, ids::cmd::FirstAddress, ids::cmd::LastAddressMark, id);
}

} // namespace varnoli
