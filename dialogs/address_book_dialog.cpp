#include "dialogs/dialogs.h"

namespace varnoli {

void runAddressBookDialog(DialogContext& /*context*/) {}

} // namespace varnoli
