#include "dialogs/address_book_dialog.h"

#include "app/app_state.h"
#include "dialogs/list_rows.h"
#include "platform/help.h"
#include "platform/services.h"
#include "store/data_files.h"
#include "store/profile.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <algorithm>

namespace varnoli {

namespace {

// The order equals TariffZone, so an item's index is the zone stored.
const QStringList& zoneItems() {
    static const QStringList items{QStringLiteral("City"), QStringLiteral("Region<50km"),
                                   QStringLiteral("Region<200km"), QStringLiteral("Fern")};
    return items;
}

} // namespace

AddressBookDialog::AddressBookDialog(DialogContext& context)
    : TemplateDialog(address_book::DialogId, context.owner), m_context(context) {
    setCancelCommand(address_book::Cancel);
    setHelpSystem(context.state.help);
    fill();
}

int AddressBookDialog::count() const {
    return m_context.state.addressesInUse();
}

void AddressBookDialog::onCommand(int id) {
    switch (id) {
    case address_book::Load:
        loadSelected();
        break;
    case address_book::Store:
        storeFields();
        break;
    case address_book::New:
        addEntry();
        break;
    case address_book::Delete:
        deleteSelected();
        break;
    case address_book::Ok:
        confirm();
        break;
    case address_book::Cancel:
        cancel();
        break;
    default:
        // DID_OK and the like: closing here would skip both the save of "OK" and the reload
        // of "Abbruch" and leave the menu out of step with the book.
        break;
    }
}

void AddressBookDialog::fill() {
    auto* list = control<QListWidget>(address_book::List);
    auto* zone = control<QComboBox>(address_book::Zone);
    if (list == nullptr || zone == nullptr) {
        return;
    }
    list->setUpdatesEnabled(false);
    list->clear();
    const int n = count();
    if (n > 0) {
        for (int i = 0; i < n; ++i) {
            list->addItem(
                recordText(m_context.state.addresses.at(static_cast<std::size_t>(i)).name));
        }
        m_loadedIndex = 0;
        list->setCurrentRow(0);
    }
    list->setUpdatesEnabled(true);
    zone->clear();
    zone->addItems(zoneItems());
    zone->setCurrentIndex(-1);
}

void AddressBookDialog::loadSelected() {
    auto* list = control<QListWidget>(address_book::List);
    const int row = list != nullptr ? selectedRow(list) : -1;
    if (row < 0 || row >= count()) {
        return;
    }
    m_loadedIndex = static_cast<std::int16_t>(row);
    const AddressEntry& entry = m_context.state.addresses.at(static_cast<std::size_t>(row));
    control<QLineEdit>(address_book::Name)->setText(recordText(entry.name));
    control<QLineEdit>(address_book::Number)->setText(recordText(entry.number));
    auto* zone = control<QComboBox>(address_book::Zone);
    zone->setCurrentIndex(entry.zone >= 0 && entry.zone < zone->count() ? entry.zone : -1);
}

void AddressBookDialog::readFields(AddressEntry& entry) const {
    setRecordText(entry.name, control<QLineEdit>(address_book::Name)->text(), kAddressNameMax);
    setRecordText(entry.number, control<QLineEdit>(address_book::Number)->text(),
                  kAddressNumberMax);
    const int zone = control<QComboBox>(address_book::Zone)->currentIndex();
    entry.zone = static_cast<std::int16_t>(zone >= 0 ? zone : -1);
}

void AddressBookDialog::storeFields() {
    if (control<QLineEdit>(address_book::Name)->text() == QStringLiteral(" ")) {
        return;
    }
    // Only an entry in use: after deleting the last line the index points behind the book.
    if (m_loadedIndex >= 0 && m_loadedIndex < count()) {
        readFields(m_context.state.addresses.at(static_cast<std::size_t>(m_loadedIndex)));
    }
    fill();
}

void AddressBookDialog::addEntry() {
    const int n = count();
    if (n >= kAddressCapacity) {
        if (m_context.messages != nullptr) {
            m_context.messages->warning(this, QString::fromUtf8(kAddressBookFullText));
        }
        return;
    }
    AddressEntry entry;
    readFields(entry);
    m_context.state.addresses.at(static_cast<std::size_t>(n)) = entry;
    m_context.state.settings.addressCount = static_cast<std::int16_t>(n + 1);
    fill();
}

void AddressBookDialog::deleteSelected() {
    auto* list = control<QListWidget>(address_book::List);
    if (list == nullptr || list->count() == 0) {
        return;
    }
    const int row = selectedRow(list);
    const int n = count();
    if (row < 0 || row >= n) {
        return;
    }
    m_loadedIndex = static_cast<std::int16_t>(row);
    auto& book = m_context.state.addresses;
    std::copy(book.begin() + row + 1, book.begin() + n, book.begin() + row);

    deleteRowKeepingTop(list, row);

    m_context.state.settings.addressCount = static_cast<std::int16_t>(n - 1);
}

void AddressBookDialog::confirm() {
    AppState& state = m_context.state;
    const int n = count();
    state.settings.addressCount = static_cast<std::int16_t>(n);
    if (state.profile) {
        state.profile->writeAddressCount(state.settings.addressCount);
    }
    state.dataFiles.saveAddresses(n);
    if (m_context.rebuildAddressItems) {
        m_context.rebuildAddressItems();
    }
    dismiss(address_book::Ok);
}

void AddressBookDialog::cancel() {
    AppState& state = m_context.state;
    state.settings.addressCount = state.profile ? state.profile->readAddressCount() : 0;
    state.dataFiles.loadAddresses(count());
    if (m_context.rebuildAddressItems) {
        m_context.rebuildAddressItems();
    }
    dismiss(address_book::Cancel);
}

void runAddressBookDialog(DialogContext& context) {
    AddressBookDialog dialog(context);
    dialog.exec();
}

} // namespace varnoli
