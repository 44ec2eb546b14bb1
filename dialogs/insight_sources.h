#pragma once

// What the insight windows take from the program's state. They ask whenever they need it, so
// that a tariff or a limit changed meanwhile is the one used.

#include "engine/cost_alarm.h"
#include "engine/money.h"
#include "engine/records.h"
#include "engine/types.h"

#include <functional>
#include <optional>
#include <vector>

namespace varnoli {

struct InsightSources {
    // The own tariffs in use, names in UTF-8 (withUtf8Name).
    std::function<std::vector<OwnTariff>()> ownTariffs;
    std::function<CostLimits()> costLimits;
    // The program's clock, for the billing period that holds today.
    std::function<DateTime()> now;
    // The logged costs of the billing period that holds the date; nullopt while they are not
    // known.
    std::function<std::optional<Money>(const DateTime& date)> periodLogged;
};

} // namespace varnoli
