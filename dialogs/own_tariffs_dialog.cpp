#include "dialogs/dialogs.h"

namespace varnoli {

void runOwnTariffsDialog(DialogContext& /*context*/) {}

} // namespace varnoli
