/*
 * Prices planned calls in two ways that have to give the same figures: quoteCall runs the meter on
 * a simulated host, and walkedQuote jumps from one rate change to the next. The walk is tried only
 * when begin, press and stop all fall on a tick, and quoteCall takes over when it yields nothing
 * or a call that did not start. quoteSeries makes the same choice for each cell of a grid of
 * begins and shares one prepared tariff among its threads. The text functions format the figures
 * of the history.
 */
#include "engine/call_quote.h"

#include "engine/calendar.h"
#include "engine/call_reprice.h"
#include "engine/tariff.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace varnoli {

CallQuote quoteCall(const CallQuery& query) {
    // Display texts only cost time here; the history needs none of them either.
    Simulation sim(query.begin, query.holidayBox, DisplayTexts::None,
                   query.clock != nullptr ? *query.clock : localWallClock());
    SimulationHost& host = sim.host();
    // The result is read from the log, and the meter writes an entry only with logging on.
    host.m_settings.logEnabled = true;
    host.m_ownTariff = query.ownTariff;
    // A country out of range is not passed on; a call abroad is then left for the meter to refuse.
    if (query.country >= 0 && query.country < kCountryCount) {
        host.m_country.countryIndex = static_cast<std::uint16_t>(query.country);
        host.m_country.countryZone = countryZoneOf(query.country);
        host.m_country.countryChosen = true;
        host.m_country.countryName =
            std::string(countryTable[static_cast<std::size_t>(query.country)].name);
    }
    CallQuote quote;
    if (!sim.start(query.button, query.pressMs)) {
        quote.refusal = host.m_messages.empty() ? std::string() : host.m_messages.back();
        return quote;
    }
    if (query.info) {
        // Has to follow the start, which writes an own tariff's name into the same field.
        host.m_infoField = *query.info;
    }
    sim.runUntil(query.durationSeconds);
    // The stop writes the log entry, so the log is looked at only afterwards.
    sim.stopAfter(query.stopMs);
    if (host.m_log.empty()) {
        quote.refusal = "Das Gespräch ergab keinen Logeintrag.";
        return quote;
    }
    quote.started = true;
    quote.record = host.m_log.back();
    if (query.wantUnits) {
        quote.units = sim.chargedUnits();
    }
    return quote;
}

namespace {

// The query's tariff made ready for walking rate by rate; nullopt when only the meter can
// tell (a start it may refuse).
std::optional<RepriceTariff> walkableTariff(const CallQuery& query) {
    if (query.button >= ids::main::City && query.button <= ids::main::Fern) {
        // Relies on the domestic button ids being consecutive and in the order of TariffZone: City
        // + 2 gives zone 2.
        return RepriceTariff::domestic(static_cast<TariffZone>(query.button - ids::main::City));
    }
    if (query.button == ids::main::Abroad && query.country >= 0 && query.country < kCountryCount) {
        return RepriceTariff::abroad(query.country);
    }
    if (query.button == ids::main::Own && query.ownTariff) {
        return RepriceTariff::own(*query.ownTariff);
    }
    // Also reached by a call abroad without a valid country and an own call without a tariff, so
    // that the meter supplies the refusal text.
    return std::nullopt;
}

// The costs of the query begun at `begin`, walked rate by rate, or metered second by second
// where the walk cannot be sure to agree: a begin within a second, a start the meter might
// handle in its own way, a call leaving the calendar.
std::optional<Money> seriesCell(const CallQuery& cell, const std::optional<RepriceTariff>& tariff) {
    const DateTime& begin = cell.begin;
    if (tariff && begin.hundredths == 0 && cell.pressMs == 0 && cell.stopMs == 0) {
        const auto walked =
            repricePlannedCall(begin, cell.durationSeconds, cell.holidayBox, *tariff,
                               cell.clock != nullptr ? *cell.clock : localWallClock());
        if (walked && walked->started) {
            return walked->costs;
        }
    }
    const CallQuote quote = quoteCall(cell);
    // A refused call becomes an empty cell, distinct from a call that costs nothing.
    return quote.started ? std::optional<Money>(quote.record.costs) : std::nullopt;
}

} // namespace

CallQuote walkedQuote(const CallQuery& query) {
    const std::optional<RepriceTariff> tariff = walkableTariff(query);
    if (!tariff || query.begin.hundredths != 0 || query.pressMs != 0 || query.stopMs != 0) {
        return quoteCall(query);
    }
    const WallClock& clock = query.clock != nullptr ? *query.clock : localWallClock();
    PlannedCallDetails details;
    details.wantUnits = query.wantUnits;
    const auto walked = repricePlannedCall(query.begin, query.durationSeconds, query.holidayBox,
                                           *tariff, clock, &details);
    if (!walked || !walked->started) {
        return quoteCall(query); // the meter's refusal, or a call beyond the calendar
    }
    CallQuote quote;
    quote.started = true;
    CallRecord& r = quote.record;
    // Filled as CallMeter::currentRecord fills it, with the date of the end and the time of the
    // start; a change there belongs here too. The start comes from details, not from the query,
    // because a begin in an hour the clock skips is metered at another wall time.
    r.date = LogDate{details.end.day, details.end.month, details.end.year};
    r.startTime = Clock3{details.start.hour, details.start.minute, details.start.second};
    // The duration counter starts again after 24 hours.
    const std::uint32_t counted = query.durationSeconds % 86'400;
    // 90,061 seconds leave 3,661 after the wrap, giving 1 hour, 1 minute and 1 second; every part
    // fits into a byte.
    r.duration = Clock3{static_cast<std::uint8_t>(counted / 3600),
                        static_cast<std::uint8_t>(counted / 60 % 60),
                        static_cast<std::uint8_t>(counted % 60)};
    r.units = walked->units;
    r.costs = walked->costs;
    // Done for every kind of call, since the meter also records the chosen country whatever the
    // kind.
    if (query.country >= 0 && query.country < kCountryCount) {
        r.countryZone = countryZoneOf(query.country);
        r.countryName = std::string(countryTable[static_cast<std::size_t>(query.country)].name);
    }
    r.isHoliday = details.holiday;
    r.holidayName = details.holidayName;
    std::string info;
    if (query.button == ids::main::Own) {
        r.callKind = CallKind::Own;
        // The meter puts the tariff's name into the info field at the start.
        const auto& name = query.ownTariff->name;
        const std::size_t length = strnlen(name.data(), name.size());
        info = cutUtf8(std::string(name.data(), length), length);
    } else if (query.button == ids::main::Abroad) {
        r.callKind = CallKind::Abroad;
    } else {
        r.callKind = static_cast<CallKind>(query.button - ids::main::City);
    }
    // An info that is given but empty still replaces the tariff's name.
    if (query.info) {
        info = *query.info;
    }
    r.infoText = cutUtf8(info, kInfoTextMaxBytes);
    if (query.wantUnits) {
        quote.units = std::move(details.units);
    }
    return quote;
}

std::vector<std::optional<Money>> quoteSeries(const CallQuery& query, const DateTime& first,
                                              int count, std::int64_t stepMs, int threads,
                                              const std::atomic<bool>* cancel) {
    // A negative count yields an empty result, and the loops below then do nothing.
    std::vector<std::optional<Money>> costs(static_cast<std::size_t>(std::max(count, 0)));
    const std::int64_t firstMs = absoluteMs(first);
    const std::optional<RepriceTariff> tariff = walkableTariff(query);
    // Thread t takes cells t, t + n, t + 2n and so on: ten cells on four threads give the first
    // one 0, 4 and 8. No cell has two writers and the vector is never resized, so no lock is
    // needed.
    const auto work = [&](int from, int step) {
        // Each thread changes the begin in a copy of its own; the history and the info text do not
        // affect costs and are dropped.
        CallQuery cell = query;
        cell.wantUnits = false;
        cell.info.reset();
        for (int i = from; i < count; i += step) {
            // Relaxed order is enough, because the flag only ends the loop and announces no other
            // data. A cell already begun is finished.
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
                return;
            }
            cell.begin = dateTimeAt(firstMs + stepMs * i);
            costs[static_cast<std::size_t>(i)] = seriesCell(cell, tariff);
        }
    };
    // The calling thread does a share itself, so one thread starts none, and there are never more
    // threads than cells.
    const int n = std::clamp(threads, 1, std::max(count, 1));
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(n - 1));
    for (int t = 1; t < n; ++t) {
        pool.emplace_back(work, t, n);
    }
    work(0, n);
    for (std::thread& t : pool) {
        // The threads hold references to locals of this function, so all must end before it
        // returns.
        t.join();
    }
    return costs;
}

// Hours do not wrap at a day: 90,000,000 ms reads 25:00:00.000.
std::string elapsedText(std::int64_t ms) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld.%03lld",
                  static_cast<long long>(ms / 3'600'000), static_cast<long long>(ms / 60'000 % 60),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return buffer;
}

std::string unitLengthText(std::int64_t periodMs) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.3f s", static_cast<double>(periodMs) / 1000.0);
    return buffer;
}

std::string priceText(Money price) {
    const std::int64_t v = price.millionths();
    // The sign is printed separately, as a price of -0.5 has the whole part 0 and would lose it.
    const std::int64_t magnitude = v < 0 ? -v : v;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s%lld.%0*lld", v < 0 ? "-" : "",
                  static_cast<long long>(magnitude / Money::kScale), Money::kDecimals,
                  static_cast<long long>(magnitude % Money::kScale));
    std::string text = buffer;
    const std::size_t point = text.find('.');
    // Keeps the point and four decimals at least: 0.120000 becomes 0.1200, while 0.123450 becomes
    // 0.12345.
    while (text.size() > point + 5 && text.back() == '0') {
        text.pop_back();
    }
    return text;
}

} // namespace varnoli
