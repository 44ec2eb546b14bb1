#pragma once

// "Andere Tarife" (dialog 1020): the list of own tariffs with change, delete and add. The
// tariffs in AppState change in place; "Ok" writes "tarife.dat" and "eigene" and rebuilds the
// tariff items of the menu bar, "Abbruch" only closes (what changed stays in memory and is
// saved by "Beenden").

#include "dialogs/dialogs.h"
#include "dialogs/tariff_editor_dialog.h"
#include "engine/records.h"
#include "platform/template_window.h"

#include <cstdint>
#include <functional>

namespace varnoli {

namespace tariffList {
inline constexpr int TemplateId = 1020;
inline constexpr int List = 1021;
inline constexpr int Change = 1022; // "Eintrag ändern"
inline constexpr int Delete = 1023; // "Eintrag löschen"
inline constexpr int Add = 1024;    // "Eintrag hinzufügen"
inline constexpr int Ok = 1025;
inline constexpr int Cancel = 1042; // "Abbruch"
} // namespace tariffList

class OwnTariffsDialog : public TemplateDialog {
public:
    // Runs an editor modally and gives how it was left (editor::Accept or editor::Cancel).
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
