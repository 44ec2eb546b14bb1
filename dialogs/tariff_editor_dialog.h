#pragma once

// The own-tariff editor (dialog 1030). Opened by the list "Andere Tarife" in one of two ways:
//   - Add: the hours are built in a pending record apart from the stored tariffs; the list
//     stores them as a new tariff only when the editor was left with "Übernehmen";
//   - Change: "--->" and "Übernehmen" write straight into the stored tariff.

#include "engine/records.h"
#include "platform/template_window.h"
#include "res/ids.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace varnoli {

class HelpSystem;

// A line of the hour list: "%02d      %05.02f      %05.02f" of hour, price and length.
QString hourLine(int hour, const TariffSlot& slot);

class TariffEditorDialog : public TemplateDialog {
public:
    enum class Mode { Add, Change };

    // `tariff` must outlive the dialog: in Add mode the pending record, whose name only
    // "Übernehmen" sets; in Change mode the stored tariff. `help` may be nullptr.
    TariffEditorDialog(Mode mode, OwnTariff& tariff, HelpSystem* help, QWidget* owner = nullptr);

    Mode mode() const { return m_mode; }

    // Also reachable from tests; exec() returns ids::editor::Accept or ids::editor::Cancel.
    void onCommand(int id) override;

private:
    void fillList();
    void applyToHours();
    void takeBack();
    void readName();

    Mode m_mode;
    OwnTariff& m_tariff;
};

} // namespace varnoli
