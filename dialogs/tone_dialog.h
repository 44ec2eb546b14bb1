#pragma once

// "Ton" (dialog 3021): how many seconds before each unit ends the warning beep sounds. It
// changes toneSeconds and toneEnabled in memory only; the main window sets the check mark of
// "Ton" and writes "ton" and "tonan" once the dialog is gone, however it was left.

#include "platform/template_window.h"

namespace varnoli {

class HelpSystem;
struct Settings;

class ToneDialog : public TemplateDialog {
public:
    // settings must outlive the dialog; help may be nullptr.
    ToneDialog(Settings& settings, HelpSystem* help, QWidget* owner = nullptr);

    void onCommand(int id) override;

private:
    Settings& m_settings;
};

} // namespace varnoli
