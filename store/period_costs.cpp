/*
 * Books each call's costs on the day it began, although the record carries the date of its end.
 * Both addToDailyCosts forms reduce their record to end date, start time and seconds of duration,
 * and addCall drops impossible dates and times before booking. A call from 23:50 lasting 20
 * minutes thus counts for the day before its date.
 */
#include "store/period_costs.h"

namespace varnoli {

namespace {

void addCall(DailyCosts& costs, const CivilDate& end, std::uint32_t hour, std::uint32_t minute,
             std::uint32_t second, std::uint64_t duration, Money money) {
    if (!isCalendarDate(end) || hour > 23 || minute > 59 || second > 59) {
        return;
    }
    costs.add(callBeginDay(end, hour * 3600U + minute * 60U + second, duration), money);
}

} // namespace

void addToDailyCosts(DailyCosts& costs, const LogEntry& entry) {
    // Large values become -1, so the cast cannot wrap them into a plausible date.
    const auto asInt = [](std::uint32_t v) { return v > 100000U ? -1 : static_cast<int>(v); };
    const CivilDate end{asInt(entry.date[0]), asInt(entry.date[1]), asInt(entry.date[2])};
    // Widened first: in 32 bits, 1193047 hours times 3600 would wrap.
    const std::uint64_t duration = std::uint64_t{entry.duration[0]} * 3600U +
                                   std::uint64_t{entry.duration[1]} * 60U + entry.duration[2];
    addCall(costs, end, entry.startTime[0], entry.startTime[1], entry.startTime[2], duration,
            entry.costs);
}

void addToDailyCosts(DailyCosts& costs, const CallRecord& call) {
    const CivilDate end{call.date.day, call.date.month, call.date.year};
    const std::uint64_t duration = std::uint64_t{call.duration.hour} * 3600U +
                                   call.duration.minute * 60U + call.duration.second;
    addCall(costs, end, call.startTime.hour, call.startTime.minute, call.startTime.second, duration,
            call.costs);
}

DailyCosts readDailyCosts(const QString& path, const std::atomic<bool>& cancel) {
    DailyCosts costs;
    readLogEntries(path, [&](const LogEntry& entry) {
        if (!cancel.load(std::memory_order_relaxed)) {
            addToDailyCosts(costs, entry);
        }
    });
    return costs;
}

} // namespace varnoli
