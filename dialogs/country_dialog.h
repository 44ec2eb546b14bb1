#pragma once

// "Gespräche ins Ausland" (dialog 3016): the country of a call abroad. "OK" gives the whole
// country choice, "Abbruch" nothing; the main window sets or clears countryChosen and the
// check mark of "Land auswählen".

#include "dialogs/dialogs.h"
#include "platform/template_window.h"

#include <optional>

namespace varnoli {

// What the list reports when no line is selected.
inline constexpr int kNoCountrySelected = 65535;

class CountryDialog : public TemplateDialog {
public:
    explicit CountryDialog(const DialogContext& context);

    // Every push button, Escape (as "Abbruch") and Enter arrive here.
    void onCommand(int id) override;
    // After "OK": the country chosen; nothing after "Abbruch".
    const std::optional<CountryChoice>& chosen() const { return m_chosen; }

private:
    void confirm();
    void cancel();

    std::optional<CountryChoice> m_chosen;
};

} // namespace varnoli
