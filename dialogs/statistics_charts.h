#pragma once

// The charts of "Auswertung", drawn from a summary of the log.

#include "store/log_statistics.h"

class QChart;

namespace varnoli {

// Costs per month, one bar each.
QChart* monthCostsChart(const LogSummary& summary);
// Calls per hour of the day they began.
QChart* hourCallsChart(const LogSummary& summary);

} // namespace varnoli
