#include "dialogs/dialogs.h"

namespace varnoli {

void runInfoDialog(DialogContext& /*context*/) {}

} // namespace varnoli
