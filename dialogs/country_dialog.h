#pragma once

// "Gespräche ins Ausland" (dialog 3016): the country of a call abroad. "OK" sets the whole
// country choice and the check mark of "Land auswählen", "Abbruch" clears countryChosen and
// the check mark.

#include "dialogs/dialogs.h"
#include "platform/template_window.h"

namespace varnoli {

// What the list reports when no line is selected.
inline constexpr int kNoCountrySelected = 65535;

class CountryDialog : public TemplateDialog {
public:
    explicit CountryDialog(DialogContext& context);

    // Every push button, Escape (as "Abbruch") and Enter arrive here.
    void onCommand(int id) override;

private:
    void confirm();
    void cancel();

    DialogContext& m_context;
};

} // namespace varnoli
