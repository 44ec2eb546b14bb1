#pragma once

// "Andere Tarife" (dialog 1020): the list of own tariffs with change, delete and add. The
// tariffs in AppState change in place; "Ok" sets the context's `accepted`, and the main window
// then writes "tarife.dat" and "eigene" and rebuilds the tariff items of the menu bar.
// "Abbruch" only closes (what changed stays in memory and is saved by "Beenden").

#include "dialogs/dialogs.h"
#include "dialogs/tariff_editor_dialog.h"
#include "engine/records.h"
#include "platform/template_window.h"
#include "res/ids.h"

#include <cstdint>
#include <functional>

namespace varnoli {

class OwnTariffsDialog : public TemplateDialog {
public:
    // Runs an editor modally and gives how it was left (ids::editor::Accept or
    // ids::editor::Cancel).
    using EditorRunner = std::function<int(TariffEditorDialog&)>;

    // The context must outlive the dialog.
    explicit OwnTariffsDialog(DialogContext& context);

    // Tests drive the editor without exec(); the default runs it with exec().
    void setEditorRunner(EditorRunner run) { m_runEditor = std::move(run); }

    // The tariff the change editor worked on last, or the place of the tariff added last.
    std::int16_t editedTariffIndex() const { return m_editedTariffIndex; }

    void onCommand(int id) override;

private:
    void fillList();
    int selectedLine() const;
    void changeTariff();
    void deleteTariff();
    void addTariff();
    void confirm(); // "Ok"

    DialogContext& m_context;
    std::int16_t m_editedTariffIndex = 0;
    // The add editor builds here; only "Übernehmen" makes it a tariff.
    OwnTariff m_pending{};
    EditorRunner m_runEditor;
};

} // namespace varnoli
