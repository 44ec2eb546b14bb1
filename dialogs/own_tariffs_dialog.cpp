/*
 * Edits a private copy of the own tariffs behind a list box whose line numbers are the indices
 * into that copy. A command changes the copy first and the list box after it, so the two agree
 * again before the next command. Only confirm puts the copy where runOwnTariffsDialog picks it up
 * after exec, so leaving any other way yields nothing. The tariff editor runs through m_runEditor,
 * which a caller can replace.
 */
#include "dialogs/own_tariffs_dialog.h"

#include "dialogs/list_rows.h"
#include "platform/help.h"
#include "res/ids.h"
#include "store/data_files.h"
#include "store/profile.h"

#include <QListWidget>
#include <algorithm>

namespace varnoli {

OwnTariffsDialog::OwnTariffsDialog(const DialogContext& context, const OwnTariffList& tariffs)
    : TemplateDialog(ids::tariffs::Dialog, context.owner), m_context(context), m_list(tariffs),
      m_runEditor([](TariffEditorDialog& editor) { return editor.exec(); }) {
    setCancelCommand(ids::tariffs::Cancel);
    // The count bounds the later indexing and the shift in deleteTariff, so it is forced into
    // range before fillList first uses it.
    m_list.count = std::clamp(m_list.count, 0, kOwnTariffMax);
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
    const int count = m_list.count;
    for (int i = 0; i < count; ++i) {
        list->addItem(recordText(m_list.tariffs.at(static_cast<std::size_t>(i)).name));
    }
    if (count > 0) {
        m_editedTariffIndex = 0;
        list->setCurrentRow(0);
    }
    list->setUpdatesEnabled(true);
}

int OwnTariffsDialog::selectedLine() const {
    const int line = selectedRow(control<QListWidget>(ids::tariffs::List));
    // No selection (-1) passes the comparison unchanged, and a line without a tariff in the copy
    // becomes -1 too, so callers need only test for a negative value.
    return line < m_list.count ? line : -1;
}

void OwnTariffsDialog::changeTariff() {
    const int line = selectedLine();
    if (line >= 0) {
        m_editedTariffIndex = static_cast<std::int16_t>(line);
        // The editor gets the record in the list itself, not a scratch tariff as in addTariff, so
        // nothing is copied back afterwards.
        TariffEditorDialog editor(TariffEditorDialog::Mode::Change,
                                  m_list.tariffs.at(static_cast<std::size_t>(line)), m_context.help,
                                  this);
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
    const int count = m_list.count;
    auto& tariffs = m_list.tariffs;
    std::move(tariffs.begin() + line + 1, tariffs.begin() + count, tariffs.begin() + line);
    tariffs.at(static_cast<std::size_t>(count - 1)) = OwnTariff{};
    m_list.count = count - 1;

    deleteRowKeepingTop(list, line);
}

void OwnTariffsDialog::addTariff() {
    auto* list = control<QListWidget>(ids::tariffs::List);
    const int place = list != nullptr ? list->count() : m_list.count;
    if (place >= kOwnTariffMax) {
        return;
    }
    // Starts from an empty tariff, so nothing typed in an earlier, cancelled add shows up again.
    m_pending = OwnTariff{};
    m_editedTariffIndex = static_cast<std::int16_t>(place);
    TariffEditorDialog editor(TariffEditorDialog::Mode::Add, m_pending, m_context.help, this);
    if (m_runEditor(editor) == ids::editor::Accept) {
        m_list.tariffs.at(static_cast<std::size_t>(place)) = m_pending;
        m_list.count = place + 1;
    }
    fillList();
}

void OwnTariffsDialog::confirm() {
    m_chosen = m_list;
    dismiss(ids::tariffs::Ok);
}

std::optional<OwnTariffList> runOwnTariffsDialog(const DialogContext& context,
                                                 const OwnTariffList& tariffs) {
    OwnTariffsDialog dialog(context, tariffs);
    dialog.exec();
    return dialog.chosen();
}

} // namespace varnoli
