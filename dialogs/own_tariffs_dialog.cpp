#include "dialogs/own_tariffs_dialog.h"

#include "dialogs/list_rows.h"
#include "platform/help.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/data_files.h"
#include "store/profile.h"

#include <QListWidget>
#include <algorithm>

namespace varnoli {

OwnTariffsDialog::OwnTariffsDialog(DialogContext& context)
    : TemplateDialog(ids::tariffs::Dialog, context.owner), m_context(context),
      m_runEditor([](TariffEditorDialog& editor) { return editor.exec(); }) {
    setCancelCommand(ids::tariffs::Cancel);
    // The list changes the tariffs in place, also when it is left with "Abbruch".
    context.state.ownTariffsEdited = true;
    setHelpSystem(context.help);
    fillList();
}

void OwnTariffsDialog::onCommand(int id) {
    switch (id) {
    case ids::tariffs::Change:
        changeTariff();
        break;
    case ids::tariffs::Delete:
        deleteTariff();
        break;
    case ids::tariffs::Add:
        addTariff();
        break;
    case ids::tariffs::Ok:
        confirm();
        break;
    case ids::tariffs::Cancel:
        dismiss(ids::tariffs::Cancel);
        break;
    default:
        // A stray Enter (ids::DID_OK) neither saves nor closes.
        break;
    }
}

void OwnTariffsDialog::fillList() {
    auto* list = control<QListWidget>(ids::tariffs::List);
    if (list == nullptr) {
        return;
    }
    list->setUpdatesEnabled(false);
    list->clear();
    const int count = m_context.state.tariffsInUse();
    for (int i = 0; i < count; ++i) {
        list->addItem(recordText(m_context.state.ownTariffs.at(static_cast<std::size_t>(i)).name));
    }
    if (count > 0) {
        m_editedTariffIndex = 0;
        list->setCurrentRow(0);
    }
    list->setUpdatesEnabled(true);
}

int OwnTariffsDialog::selectedLine() const {
    const int line = selectedRow(control<QListWidget>(ids::tariffs::List));
    return line < m_context.state.tariffsInUse() ? line : -1;
}

void OwnTariffsDialog::changeTariff() {
    const int line = selectedLine();
    if (line >= 0) {
        m_editedTariffIndex = static_cast<std::int16_t>(line);
        TariffEditorDialog editor(TariffEditorDialog::Mode::Change,
                                  m_context.state.ownTariffs.at(static_cast<std::size_t>(line)),
                                  m_context.help, this);
        m_runEditor(editor);
    }
    fillList();
}

void OwnTariffsDialog::deleteTariff() {
    auto* list = control<QListWidget>(ids::tariffs::List);
    if (list == nullptr || list->count() == 0) {
        return;
    }
    const int line = selectedLine();
    if (line < 0) {
        return;
    }
    m_editedTariffIndex = static_cast<std::int16_t>(line);
    AppState& state = m_context.state;
    const int count = state.tariffsInUse();
    auto& tariffs = state.ownTariffs;
    std::move(tariffs.begin() + line + 1, tariffs.begin() + count, tariffs.begin() + line);
    tariffs.at(static_cast<std::size_t>(count - 1)) = OwnTariff{};
    state.settings.tariffCount = static_cast<std::int16_t>(count - 1);

    deleteRowKeepingTop(list, line);
}

void OwnTariffsDialog::addTariff() {
    auto* list = control<QListWidget>(ids::tariffs::List);
    const int place = list != nullptr ? list->count() : m_context.state.tariffsInUse();
    if (place >= kOwnTariffMax) {
        return;
    }
    m_pending = OwnTariff{};
    m_editedTariffIndex = static_cast<std::int16_t>(place);
    TariffEditorDialog editor(TariffEditorDialog::Mode::Add, m_pending, m_context.help, this);
    if (m_runEditor(editor) == ids::editor::Accept) {
        AppState& state = m_context.state;
        state.ownTariffs.at(static_cast<std::size_t>(place)) = m_pending;
        state.settings.tariffCount = static_cast<std::int16_t>(place + 1);
    }
    fillList();
}

void OwnTariffsDialog::confirm() {
    m_context.accepted = true;
    dismiss(ids::tariffs::Ok);
}

void runOwnTariffsDialog(DialogContext& context) {
    OwnTariffsDialog dialog(context);
    dialog.exec();
}

} // namespace varnoli
