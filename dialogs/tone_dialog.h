#pragma once

// "Ton" (dialog 3021): how many seconds before each unit ends the warning beep sounds. It
// gives the seconds and the switch chosen; the main window takes them, sets the check mark of
// "Ton" and writes "ton" and "tonan" once the dialog is gone, however it was left.

#include "dialogs/dialogs.h"
#include "platform/template_window.h"

#include <optional>

namespace varnoli {

class HelpSystem;

class ToneDialog : public TemplateDialog {
public:
    // help may be nullptr.
    ToneDialog(const ToneChoice& tone, HelpSystem* help, QWidget* owner = nullptr);

    void onCommand(int id) override;
    // After "OK" or "Kein Ton": the values chosen; nothing after Escape.
    const std::optional<ToneChoice>& chosen() const { return m_chosen; }

private:
    ToneChoice m_tone;
    std::optional<ToneChoice> m_chosen;
};

} // namespace varnoli
