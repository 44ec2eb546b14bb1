#pragma once

// The billing period of the cost limits, applied to the entries the statistics window shows.

#include "dialogs/insight_sources.h"
#include "engine/money.h"
#include "store/log_entries.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace varnoli {

// The period choice "Aktueller Abrechnungszeitraum" among the month keys (year × 100 + month)
// of the statistics window; no month has it.
inline constexpr std::uint32_t kBillingPeriodChoice = 1;

// The Julian day on which the entry's call began, as the cost alarms count it; nullopt for a
// date or time the calendar does not have.
std::optional<std::int32_t> entryBeginDay(const LogRow& entry);

// Today by the sources' clock, else by the system's.
QDate sourcesToday(const InsightSources& sources);

// Those of rows whose call began in the billing period holding today.
std::vector<std::uint32_t> inBillingPeriod(const LogEntries& entries,
                                           const std::vector<std::uint32_t>& rows, int startDay,
                                           QDate today);

// The costs of all entries whose call began in the billing period holding today.
Money billingPeriodCosts(const LogEntries& entries, int startDay, QDate today);

// "danach: x von y DM im Abrechnungszeitraum": the logged costs of the period that holds the
// call's begin plus the call's costs; empty without a budget or while the logged costs are not
// known.
QString budgetAfterCallText(const InsightSources& sources, const DateTime& begin, Money costs);

} // namespace varnoli
