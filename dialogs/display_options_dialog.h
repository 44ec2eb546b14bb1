#pragma once

// The display options dialog 1000 ("minimieren"): which values the compact window shows and
// how it behaves. It gives the options chosen with "OK"; the main window shows it the profile's
// values and takes and writes what it gives. The main window runs it through
// runDisplayOptionsDialog (dialogs/dialogs.h); tests drive this class directly.

#include "dialogs/dialogs.h"
#include "platform/template_window.h"

namespace varnoli {

class DisplayOptionsDialog : public TemplateDialog {
    Q_OBJECT
public:
    // Sets the controls from options; help may be nullptr.
    DisplayOptionsDialog(const DisplayOptions& options, HelpSystem* help, QWidget* owner = nullptr);

    // After "OK": the options chosen; nothing when it was left otherwise.
    const std::optional<DisplayOptions>& chosen() const { return m_chosen; }

protected:
    // "OK" reads the controls; anything else closes without reading.
    void onCommand(int id) override;

private:
    DisplayField checkedField(int firstId) const;
    void checkField(int firstId, DisplayField field);
    bool isChecked(int id) const;
    void setChecked(int id, bool on);

    std::optional<DisplayOptions> m_chosen;
};

} // namespace varnoli
