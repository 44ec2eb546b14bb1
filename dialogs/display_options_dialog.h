#pragma once

// The display options dialog 1000 ("minimieren"): which values the compact window shows and
// how it behaves. The main window runs it through runDisplayOptionsDialog (dialogs/dialogs.h);
// tests drive this class directly.

#include "dialogs/dialogs.h"
#include "platform/template_window.h"

namespace varnoli {

class DisplayOptionsDialog : public TemplateDialog {
    Q_OBJECT
public:
    // Reloads the options from the profile and sets the controls from them.
    explicit DisplayOptionsDialog(DialogContext& context);

protected:
    // "OK" reads the controls and writes the options; anything else closes without reading.
    void onCommand(int id) override;

private:
    DisplayField checkedField(int firstId) const;
    void checkField(int firstId, DisplayField field);
    bool isChecked(int id) const;
    void setChecked(int id, bool on);

    AppState& m_state;
};

} // namespace varnoli
