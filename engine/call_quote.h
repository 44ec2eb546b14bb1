#pragma once

// What a call of a given kind, begin and length costs, metered on a simulated clock by the
// same meter that meters real calls. The tariff calculator, the cost window and its
// cheapest-time grid all ask here, so they always agree.

#include "engine/export.h"
#include "engine/records.h"
#include "engine/simulation.h"
#include "engine/types.h"
#include "engine/wall_clock.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnoli {

struct CallQuery {
    // One of the six call-kind buttons (ids::main::City ... ids::main::Own).
    int button = ids::main::City;
    int country = -1;                   // 0 to 79, for ids::main::Abroad
    std::optional<OwnTariff> ownTariff; // for ids::main::Own, its name in UTF-8
    DateTime begin;
    std::uint32_t durationSeconds = 0;
    bool holidayBox = false;
    // Typed over the tariff's name after the start, as the info field would be.
    std::optional<std::string> info;
    // Whether every charged unit is wanted (the history); sums alone are cheaper.
    bool wantUnits = true;
    // The clock the call is metered by: begin is its wall time, and an hour it skips or
    // repeats is metered as the meter meters it. The local clock unless given.
    const WallClock* clock = nullptr;
    // When within their seconds the call is pressed (after the tick that reads the begin) and
    // stopped (after the tick durationSeconds later), 0 to 999 ms; the calculator presses and
    // stops on the tick.
    std::int64_t pressMs = 0;
    std::int64_t stopMs = 0;
};

struct CallQuote {
    bool started = false;
    std::string refusal; // why not, when the call does not start
    CallRecord record;   // the log entry's contents, when started
    std::vector<SimulatedUnit> units;
};

VARNOLI_CORE_EXPORT CallQuote quoteCall(const CallQuery& query);
// The same quote, walked rate by rate (engine/call_reprice.h) where the walk is sure to agree
// with the meter: a begin on a whole second, pressed and stopped on the tick, a tariff the
// meter starts with. Other queries are metered. A month's call takes no longer than an hour's.
VARNOLI_CORE_EXPORT CallQuote walkedQuote(const CallQuery& query);

// The costs of the query begun at count moments, each stepMs after the previous one from
// first on, spread over up to `threads` threads. A cell whose call does not start holds
// nullopt. A set cancel flag leaves the remaining cells empty. The cells are walked rate by
// rate (engine/call_reprice.h), so a month's call costs no more time than an hour's; their
// costs are the meter's own.
VARNOLI_CORE_EXPORT std::vector<std::optional<Money>>
quoteSeries(const CallQuery& query, const DateTime& first, int count, std::int64_t stepMs,
            int threads, const std::atomic<bool>* cancel = nullptr);

// The history's columns: "00:01:30.000" after the start, the timer period "90.000 s" and
// the price with four to six decimals (own tariffs may charge fractions of a cent).
VARNOLI_CORE_EXPORT std::string elapsedText(std::int64_t ms);
VARNOLI_CORE_EXPORT std::string unitLengthText(std::int64_t periodMs);
VARNOLI_CORE_EXPORT std::string priceText(Money price);

} // namespace varnoli
