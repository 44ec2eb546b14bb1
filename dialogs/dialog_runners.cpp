/*
 * Fills each empty slot of a DialogRunners with the function that runs the real dialog and leaves
 * slots already set as they are, so the result can be called without null checks.
 */
#include "dialogs/cost_limits_dialog.h"
#include "dialogs/dialogs.h"
#include "dialogs/line_meter_dialog.h"

#include <utility>

namespace varnoli {

// A new member needs its own check here; left empty, calling it would throw
// std::bad_function_call.
DialogRunners completeDialogRunners(DialogRunners runners) {
    if (!runners.info) {
        runners.info = runInfoDialog;
    }
    if (!runners.country) {
        runners.country = runCountryDialog;
    }
    if (!runners.tone) {
        runners.tone = runToneDialog;
    }
    if (!runners.displayOptions) {
        runners.displayOptions = runDisplayOptionsDialog;
    }
    if (!runners.ownTariffs) {
        runners.ownTariffs = runOwnTariffsDialog;
    }
    if (!runners.addressBook) {
        runners.addressBook = runAddressBookDialog;
    }
    if (!runners.costLimits) {
        runners.costLimits = runCostLimitsDialog;
    }
    if (!runners.lineMeter) {
        runners.lineMeter = runLineMeterDialog;
    }
    return runners;
}

} // namespace varnoli
