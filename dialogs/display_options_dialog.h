#pragma once

// The display options dialog 1000 ("minimieren"): which values the compact window shows and
// how it behaves. It changes the settings in memory only; the main window reloads them from
// the profile before and writes them once the dialog was left with "OK". The main window runs
// it through runDisplayOptionsDialog (dialogs/dialogs.h); tests drive this class directly.

#include "dialogs/dialogs.h"
#include "platform/template_window.h"

namespace varnoli {

struct Settings;

class DisplayOptionsDialog : public TemplateDialog {
    Q_OBJECT
public:
    // Sets the controls from settings, which must outlive the dialog; help may be nullptr.
    DisplayOptionsDialog(Settings& settings, HelpSystem* help, QWidget* owner = nullptr);

protected:
    // "OK" reads the controls into the settings; anything else closes without reading.
    void onCommand(int id) override;

private:
    DisplayField checkedField(int firstId) const;
    void checkField(int firstId, DisplayField field);
    bool isChecked(int id) const;
    void setChecked(int id, bool on);

    Settings& m_settings;
};

} // namespace varnoli
