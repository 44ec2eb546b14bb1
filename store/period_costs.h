#pragma once

// The costs of a log's calls by the day each began, for the billing period's budget.

#include "engine/cost_alarm.h"
#include "engine/export.h"
#include "engine/records.h"
#include "store/call_log.h"

#include <QString>
#include <atomic>

namespace varnoli {

// Adds an entry to costs by the day it began; an entry whose date the calendar does not
// have (a hand edit) is left out. A call of 24 hours or more is logged with its duration
// less whole days, so it counts from the day the log makes of it.
VARNOLI_CORE_EXPORT void addToDailyCosts(DailyCosts& costs, const LogEntry& entry);
// The same for a call just handed to the log.
VARNOLI_CORE_EXPORT void addToDailyCosts(DailyCosts& costs, const CallRecord& call);

// Reads the log at path; a log that cannot be read gives no costs. Stops early, with what it
// has, once cancel is set.
VARNOLI_CORE_EXPORT DailyCosts readDailyCosts(const QString& path, const std::atomic<bool>& cancel);

} // namespace varnoli
