/*
 * Runs a modal editor over a private copy of the book, in which a list row and an entry index are
 * the same number. Button ids come in through onCommand: loadSelected copies an entry into the
 * fields, readFields brings the fields back, and storing or adding ends in fill, which rebuilds
 * the list from the book. m_loadedIndex links a load to the later store. Until confirm copies the
 * book into m_chosen, runAddressBookDialog has nothing to return.
 */
#include "dialogs/address_book_dialog.h"

#include "dialogs/byte_limit.h"
#include "dialogs/list_rows.h"
#include "platform/help.h"
#include "platform/services.h"
#include "res/ids.h"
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

AddressBookDialog::AddressBookDialog(const DialogContext& context, const AddressBook& book)
    : TemplateDialog(ids::addresses::Dialog, context.owner), m_context(context), m_book(book) {
    setCancelCommand(ids::addresses::Cancel);
    // The entries are reached with at(), which throws past the end, so the count is brought into
    // range before fill walks them.
    m_book.count = std::clamp(m_book.count, 0, kAddressCapacity);
    setHelpSystem(context.help);
    // The name takes what the record holds (39 bytes), so list and menu show it whole.
    if (auto* name = control<QLineEdit>(ids::addresses::Name)) {
        name->setValidator(new Utf8ByteLimit(kAddressNameMax, name));
    }
    fill();
}

int AddressBookDialog::count() const {
    return m_book.count;
}

void AddressBookDialog::onCommand(int id) {
    switch (id) {
    case ids::addresses::Load:
        loadSelected();
        break;
    case ids::addresses::Store:
        storeFields();
        break;
    case ids::addresses::New:
        addEntry();
        break;
    case ids::addresses::Delete:
        deleteSelected();
        break;
    case ids::addresses::Ok:
        confirm();
        break;
    case ids::addresses::Cancel:
        cancel();
        break;
    default:
        // ids::DID_OK and the like: a stray Enter neither keeps nor drops the edits.
        break;
    }
}

void AddressBookDialog::fill() {
    auto* list = control<QListWidget>(ids::addresses::List);
    auto* zone = control<QComboBox>(ids::addresses::Zone);
    if (list == nullptr || zone == nullptr) {
        return;
    }
    list->setUpdatesEnabled(false);
    list->clear();
    const int n = count();
    if (n > 0) {
        for (int i = 0; i < n; ++i) {
            list->addItem(recordText(m_book.entries.at(static_cast<std::size_t>(i)).name));
        }
        // A rebuild with entries makes the first one the target of the next store until another is
        // loaded. With an empty book the index keeps its value, and the range check in storeFields
        // turns it away.
        m_loadedIndex = 0;
        list->setCurrentRow(0);
    }
    list->setUpdatesEnabled(true);
    zone->clear();
    zone->addItems(zoneItems());
    // The new items leave no zone chosen, while the name and number fields keep their text. An
    // entry added without a fresh choice therefore gets zone -1.
    zone->setCurrentIndex(-1);
}

void AddressBookDialog::loadSelected() {
    auto* list = control<QListWidget>(ids::addresses::List);
    const int row = list != nullptr ? selectedRow(list) : -1;
    if (row < 0 || row >= count()) {
        return;
    }
    m_loadedIndex = static_cast<std::int16_t>(row);
    const AddressEntry& entry = m_book.entries.at(static_cast<std::size_t>(row));
    control<QLineEdit>(ids::addresses::Name)->setText(recordText(entry.name));
    control<QLineEdit>(ids::addresses::Number)->setText(recordText(entry.number));
    auto* zone = control<QComboBox>(ids::addresses::Zone);
    // A zone outside the combo box's items shows as no choice; storing the entry again then writes
    // -1 in its place.
    zone->setCurrentIndex(entry.zone >= 0 && entry.zone < zone->count() ? entry.zone : -1);
}

void AddressBookDialog::readFields(AddressEntry& entry) const {
    setRecordText(entry.name, control<QLineEdit>(ids::addresses::Name)->text(), kAddressNameMax);
    setRecordText(entry.number, control<QLineEdit>(ids::addresses::Number)->text(),
                  kAddressNumberMax);
    const int zone = control<QComboBox>(ids::addresses::Zone)->currentIndex();
    entry.zone = static_cast<std::int16_t>(zone >= 0 ? zone : -1);
}

void AddressBookDialog::storeFields() {
    if (control<QLineEdit>(ids::addresses::Name)->text() == QStringLiteral(" ")) {
        return;
    }
    // Only an entry in use: after deleting the last line the index points behind the book.
    if (m_loadedIndex >= 0 && m_loadedIndex < count()) {
        readFields(m_book.entries.at(static_cast<std::size_t>(m_loadedIndex)));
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
    // Index n is the first free slot: with 3 entries the new one goes to slot 3 and the count
    // becomes 4.
    m_book.entries.at(static_cast<std::size_t>(n)) = entry;
    m_book.count = n + 1;
    fill();
}

void AddressBookDialog::deleteSelected() {
    auto* list = control<QListWidget>(ids::addresses::List);
    if (list == nullptr || list->count() == 0) {
        return;
    }
    const int row = selectedRow(list);
    const int n = count();
    if (row < 0 || row >= n) {
        return;
    }
    // The index now names the entry that moves up into the gap, so a store without a new load
    // overwrites that one.
    m_loadedIndex = static_cast<std::int16_t>(row);
    auto& book = m_book.entries;
    // Copying forwards is sound here because the target starts before the source. With n = 4 and
    // row = 1, entries 2 and 3 move to 1 and 2; slot 3 keeps its old content, which the lower
    // count hides. For the last row the range is empty.
    std::copy(book.begin() + row + 1, book.begin() + n, book.begin() + row);

    // The list must lose the same row as the book, or later rows would name the wrong entries.
    deleteRowKeepingTop(list, row);

    m_book.count = n - 1;
}

void AddressBookDialog::confirm() {
    // Copied before the dialog is dismissed, since the result is read as soon as exec returns.
    m_chosen = m_book;
    dismiss(ids::addresses::Ok);
}

void AddressBookDialog::cancel() {
    m_chosen.reset();
    dismiss(ids::addresses::Cancel);
}

std::optional<AddressBook> runAddressBookDialog(const DialogContext& context,
                                                const AddressBook& book) {
    AddressBookDialog dialog(context, book);
    dialog.exec();
    return dialog.chosen();
}

} // namespace varnoli
