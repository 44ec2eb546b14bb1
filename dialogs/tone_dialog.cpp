#include "dialogs/dialogs.h"

namespace varnoli {

void runToneDialog(DialogContext& /*context*/) {}

} // namespace varnoli
