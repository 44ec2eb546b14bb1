#pragma once

// "Andere Tarife" (dialog 1020): the list of own tariffs with change, delete and add. It edits
// its own copy of the tariffs; "Ok" gives it, and the main window then takes it, writes
// "tarife.dat" and "eigene" and rebuilds the tariff items of the menu bar. "Abbruch" only
// closes: the tariffs stay as they were.

#include "dialogs/dialogs.h"
#include "dialogs/tariff_editor_dialog.h"
#include "engine/records.h"
#include "platform/template_window.h"
#include "res/ids.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace varnoli {

class OwnTariffsDialog : public TemplateDialog {
public:
    // Runs an editor modally and gives how it was left (ids::editor::Accept or
    // ids::editor::Cancel).
    using EditorRunner = std::function<int(TariffEditorDialog&)>;

    OwnTariffsDialog(const DialogContext& context, const OwnTariffList& tariffs);

    // Tests drive the editor without exec(); the default runs it with exec().
    void setEditorRunner(EditorRunner run) { m_runEditor = std::move(run); }

    // The tariff the change editor worked on last, or the place of the tariff added last.
    std::int16_t editedTariffIndex() const { return m_editedTariffIndex; }

    void onCommand(int id) override;
    // The list as edited so far.
    const OwnTariffList& tariffs() const { return m_list; }
    // After "Ok": the list; nothing when it was left otherwise.
    const std::optional<OwnTariffList>& chosen() const { return m_chosen; }

private:
    void fillList();
    int selectedLine() const;
    void changeTariff();
    void deleteTariff();
    void addTariff();
    void confirm(); // "Ok"

    DialogContext m_context;
    OwnTariffList m_list;
    std::optional<OwnTariffList> m_chosen;
    std::int16_t m_editedTariffIndex = 0;
    // The add editor builds here; only "Übernehmen" makes it a tariff.
    OwnTariff m_pending{};
    EditorRunner m_runEditor;
};

} // namespace varnoli
