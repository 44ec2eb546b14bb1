#pragma once

// The address book "Adressen" (dialog 1048). It edits AppState's address book in place and
// sets the context's `accepted` on "OK"; the main window then writes the count and
// "adressen.dat", or reads both back, and rebuilds the menu items.

#include "dialogs/dialogs.h"
#include "engine/records.h"
#include "platform/template_window.h"

#include <cstdint>

namespace varnoli {

inline constexpr char kAddressBookFullText[] =
    "Das Adressbuch ist voll. Es nimmt höchstens 29 Einträge auf.";

class AddressBookDialog : public TemplateDialog {
public:
    explicit AddressBookDialog(DialogContext& context);

    // The entry that "->" stores into.
    std::int16_t loadedIndex() const { return m_loadedIndex; }

    // Every push button, Escape (as "Abbruch") and Enter arrive here.
    void onCommand(int id) override;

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

    DialogContext& m_context;
    std::int16_t m_loadedIndex = 0;
};

} // namespace varnoli
