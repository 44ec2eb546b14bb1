#include "store/app_state.h"

#include <algorithm>

namespace varnoli {

AppState::AppState() = default;
AppState::~AppState() = default;

int AppState::tariffsInUse() const {
    // More than 15 only comes from a hand-edited profile; more items would take the ids of
    // the "Hilfe" menu.
    return std::clamp(static_cast<int>(settings.tariffCount), 0, kOwnTariffMax);
}

int AppState::addressesInUse() const {
    return std::clamp(static_cast<int>(settings.addressCount), 0, kAddressCapacity);
}

} // namespace varnoli
