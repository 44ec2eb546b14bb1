#pragma once

// The address book "Adressen" (dialog 1048). It edits its own copy of the book and gives it on
// "OK"; the main window then takes it, writes the count and "adressen.dat" and rebuilds the
// menu items. "Abbruch" gives nothing: the book stays as it was.

#include "dialogs/dialogs.h"
#include "engine/records.h"
#include "platform/template_window.h"

#include <cstdint>
#include <optional>

namespace varnoli {

inline constexpr char kAddressBookFullText[] =
    "Das Adressbuch ist voll. Es nimmt höchstens 29 Einträge auf.";

class AddressBookDialog : public TemplateDialog {
public:
    AddressBookDialog(const DialogContext& context, const AddressBook& book);

    // The entry that "->" stores into.
    std::int16_t loadedIndex() const { return m_loadedIndex; }

    // Every push button, Escape (as "Abbruch") and Enter arrive here.
    void onCommand(int id) override;
    // The book as edited so far.
    const AddressBook& book() const { return m_book; }
    // After "OK": the book; nothing when it was left otherwise.
    const std::optional<AddressBook>& chosen() const { return m_chosen; }

private:
    int count() const;
    void fill();
    void loadSelected();
    void storeFields();
    void addEntry();
    void deleteSelected();
    void confirm();
    void cancel();
    // The fields as an entry; the texts cut to what the record holds.
    void readFields(AddressEntry& entry) const;

    DialogContext m_context;
    AddressBook m_book;
    std::optional<AddressBook> m_chosen;
    std::int16_t m_loadedIndex = 0;
};

} // namespace varnoli
