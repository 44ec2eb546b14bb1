#pragma once

// The menu items that follow the program's data: one per own tariff in use under
// "Gesprächsart" (2014 on) and one per address under "Adressen" (2046 on), in the menu bar and
// in each popup menu. At most one item of each kind carries a check mark.

class QWidget;

namespace varnoli {

struct AppState;

// Appends the items to their submenu of `menu` (a menu bar or a popup menu); a menu without
// that submenu gets none.
void fillTariffItems(QWidget* menu, const AppState& state);
void fillAddressItems(QWidget* menu, const AppState& state);
// Removes the items and fills them anew.
void rebuildTariffItems(QWidget* menu, const AppState& state);
void rebuildAddressItems(QWidget* menu, const AppState& state);
// The check mark on `id` alone among its kind.
void markTariffItem(QWidget* menu, int id);
void markAddressItem(QWidget* menu, int id);

} // namespace varnoli
