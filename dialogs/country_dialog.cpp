#include "dialogs/country_dialog.h"

#include "dialogs/list_rows.h"
#include "engine/tariff.h"
#include "platform/help.h"
#include "res/ids.h"

#include <QListWidget>
#include <QPushButton>

namespace varnoli {

CountryDialog::CountryDialog(const DialogContext& context)
    : TemplateDialog(ids::country::Dialog, context.owner) {
    setCancelCommand(ids::country::Cancel);
    setHelpSystem(context.help);
    // Enter chooses the selected country, as a list chooser is expected to do.
    if (auto* ok = control<QPushButton>(ids::country::Ok)) {
        ok->setDefault(true);
    }
    if (auto* list = control<QListWidget>(ids::country::List)) {
        for (const Country& country : countryTable) {
            list->addItem(QString::fromUtf8(country.name.data(),
                                            static_cast<qsizetype>(country.name.size())));
        }
        // The first line is current, so the focus shows there and the arrow keys start from it,
        // but nothing is selected: Enter without a choice still gives "Alle übrigen Länder".
        if (list->count() > 0) {
            list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        }
    }
}

void CountryDialog::onCommand(int id) {
    switch (id) {
    case ids::country::Ok:
    case ids::DID_OK:
        confirm();
        break;
    case ids::country::Cancel:
        cancel();
        break;
    default:
        break;
    }
}

void CountryDialog::confirm() {
    CountryChoice choice;
    const int selected = selectedRow(control<QListWidget>(ids::country::List));
    const int row = selected < 0 ? kNoCountrySelected : selected;
    choice.countryIndex = static_cast<std::uint16_t>(row);
    // Without a selection the zone is World4, the zone of the table's last name.
    choice.countryName = std::string(
        countryTable
            .at(std::min<std::size_t>(static_cast<std::size_t>(row), countryTable.size() - 1))
            .name);
    choice.countryZone = countryZoneOf(row);
    choice.countryChosen = true;
    m_chosen = choice;
    dismiss(ids::country::Ok);
}

void CountryDialog::cancel() {
    m_chosen.reset();
    dismiss(ids::country::Cancel);
}

std::optional<CountryChoice> runCountryDialog(const DialogContext& context) {
    CountryDialog dialog(context);
    dialog.exec();
    return dialog.chosen();
}

} // namespace varnoli
