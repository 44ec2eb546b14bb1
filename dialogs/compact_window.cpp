#include "dialogs/dialogs.h"

namespace varnoli {

std::unique_ptr<CompactWindowHooks> createCompactWindow(DialogContext& /*context*/) {
    return nullptr;
}

} // namespace varnoli
