#include "dialogs/dialogs.h"

namespace varnoli {

void runDisplayOptionsDialog(DialogContext& /*context*/) {}

} // namespace varnoli
