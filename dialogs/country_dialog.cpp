#include "dialogs/country_dialog.h"

#include "app/app_state.h"
#include "dialogs/list_rows.h"
#include "engine/tariff.h"
#include "platform/help.h"
#include "platform/menus.h"

#include <QListWidget>
#include <QPushButton>

namespace varnoli {

CountryDialog::CountryDialog(DialogContext& context)
    : TemplateDialog(country_dialog::DialogId, context.owner), m_context(context) {
    setCancelCommand(country_dialog::Cancel);
    setHelpSystem(context.state.help);
    // Enter chooses the selected country, as a list chooser is expected to do.
    if (auto* ok = control<QPushButton>(country_dialog::Ok)) {
        ok->setDefault(true);
    }
    if (auto* list = control<QListWidget>(country_dialog::List)) {
        for (const Country& country : countryTable) {
            list->addItem(QString::fromUtf8(country.name.data(),
                                            static_cast<qsizetype>(country.name.size())));
        }
    }
}

void CountryDialog::onCommand(int id) {
    switch (id) {
    case country_dialog::Ok:
    case DID_OK:
        confirm();
        break;
    case country_dialog::Cancel:
        cancel();
        break;
    default:
        break;
    }
}

void CountryDialog::confirm() {
    CountryChoice& choice = m_context.state.country;
    const int selected = selectedRow(control<QListWidget>(country_dialog::List));
    const int row = selected < 0 ? country_dialog::NoSelection : selected;
    choice.countryIndex = static_cast<std::uint16_t>(row);
    // Without a selection the zone is World4, the zone of the table's last name.
    choice.countryName = std::string(
        countryTable
            .at(std::min<std::size_t>(static_cast<std::size_t>(row), countryTable.size() - 1))
            .name);
    choice.countryZone = countryZoneOf(row);
    choice.countryChosen = true;
    if (m_context.mainMenu != nullptr &&
        !isItemChecked(m_context.mainMenu, country_dialog::MenuItem)) {
        setItemChecked(m_context.mainMenu, country_dialog::MenuItem, true);
    }
    dismiss(country_dialog::Ok);
}

void CountryDialog::cancel() {
    m_context.state.country.countryChosen = false;
    if (m_context.mainMenu != nullptr &&
        isItemChecked(m_context.mainMenu, country_dialog::MenuItem)) {
        setItemChecked(m_context.mainMenu, country_dialog::MenuItem, false);
    }
    dismiss(country_dialog::Cancel);
}

void runCountryDialog(DialogContext& context) {
    CountryDialog dialog(context);
    dialog.exec();
}

} // namespace varnoli
