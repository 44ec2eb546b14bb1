#include "dialogs/dialogs.h"

namespace varnoli {

void runCountryDialog(DialogContext& /*context*/) {}

} // namespace varnoli
