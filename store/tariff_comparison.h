#pragma once

// Prices the calls of a log again under the public tariff and under every own tariff, to show
// which tariff suits the calls actually made.

#include "engine/export.h"
#include "engine/money.h"
#include "engine/records.h"
#include "engine/wall_clock.h"
#include "store/log_entries.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace varnoli {

enum class ComparedTariff {
    AsMetered,  // the log's own figures of each call
    Recomputed, // each call priced again under the tariff it was metered with
    Public,     // each call under the public tariff with its zone or country
    Own,        // every call under one own tariff
};

// Why a call is not priced again.
enum class UnpricedReason {
    UnknownBegin,     // date, start time or duration give no moment of the calendar
    UnknownZone,      // a zone text this program does not write
    OwnTariffMissing, // its own tariff, named by the info text, is not in the tariff file
    NoZone,           // an own-tariff call knows no zone for the public tariff
    NotStartable,     // the tariff has no usable unit length at the call's begin
    DaysUnknown,      // its logged units fit no number of whole days beyond its duration
};

struct TariffComparisonRow {
    QString name;
    ComparedTariff kind = ComparedTariff::Own;
    std::uint64_t calls = 0; // priced (as metered: every entry)
    // The likeliest figures (pressed and stopped half a second after their ticks); each call's
    // costs rounded to cents, as the log keeps them.
    std::uint64_t units = 0;
    Money costs;
    // Where the moments within the logged seconds decide: the sums of each call's fewest and
    // most units and least and most costs (in cents).
    std::uint64_t fewestUnits = 0;
    std::uint64_t mostUnits = 0;
    Money leastCosts;
    Money mostCosts;
    Money exactCosts;            // the likeliest costs unrounded, which decide a tie
    Money loggedCosts;           // what the same calls cost as logged
    std::uint64_t uncertain = 0; // calls whose figures the moments within their seconds decide
    std::uint64_t unpriced = 0;
    // Recomputed only: calls whose logged units and costs lie within the figures priced again,
    // and calls whose do not.
    std::uint64_t agreeing = 0;
    std::uint64_t disagreeing = 0;
    std::vector<Money> monthCosts; // one per TariffComparison::months
    bool cheapest = false;

    bool hasRange() const { return fewestUnits != mostUnits || leastCosts != mostCosts; }

    Money difference() const { return costs + loggedCosts * -1; }
};

struct UnpricedCall {
    std::uint32_t lineNumber = 0;
    UnpricedReason reason = UnpricedReason::UnknownBegin;
};

struct ComparisonMonth {
    std::uint32_t year = 0;
    std::uint32_t month = 0;
};

struct TariffComparison {
    // As metered first, then recomputed, then the public tariff, then the own tariffs in the
    // file's order.
    std::vector<TariffComparisonRow> tariffs;
    // The months of the calls, oldest first; a call counts in the month it began.
    std::vector<ComparisonMonth> months;
    std::uint64_t calls = 0; // entries compared
    // Calls no tariff can price (UnknownBegin, DaysUnknown); the first kNamedBadLines are
    // named by their line.
    std::uint64_t unpricedCalls = 0;
    std::vector<UnpricedCall> namedUnpriced;
    // Calls the own tariffs price but not the one they were metered with (UnknownZone,
    // OwnTariffMissing), named likewise.
    std::uint64_t unrecomputedCalls = 0;
    std::vector<UnpricedCall> namedUnrecomputed;
    bool cancelled = false;
};

struct ComparisonOptions {
    int threads = 4;
    // The clock the calls were metered by; the local one unless given.
    const WallClock* clock = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    // Calls priced so far and all of them; called on the calling thread now and then.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // compareLogFile: about this many entries are read before they are priced.
    std::size_t batchEntries = 64 * 1024;
    // compareLogFile: the log is parted at line starts into ranges of at least this many
    // bytes, read and priced by the threads at once.
    qint64 rangeBytes = kLogRangeBytes;
};

// Prices the entries rows of entries (indices, as filterEntries gives them) again. The own
// tariffs' names are UTF-8, as withUtf8Name makes them. A call whose logged units its own
// tariff reaches only in a longer call is taken as that many whole days longer (the log keeps
// the duration less whole days). The cheapest of the public and own tariffs that priced the
// most calls is marked; a tie in cents goes to the lower exact sum. A set cancel flag ends the
// work early with cancelled set and the sums incomplete.
VARNOLI_CORE_EXPORT TariffComparison compareTariffs(const LogEntries& entries,
                                                    const std::vector<std::uint32_t>& rows,
                                                    const std::vector<OwnTariff>& ownTariffs,
                                                    const ComparisonOptions& options = {});

// The same comparison over the entries of the log at path that select picks (all without
// one), read in pieces and priced as they come, so that memory stays bounded whatever the
// log's length; the progress of options goes unused. select is called on several threads at
// once. out is set when the log reads (Ok).
VARNOLI_CORE_EXPORT LogReadStatus
compareLogFile(const QString& path, const std::function<bool(const LogRow& entry)>& select,
               const std::vector<OwnTariff>& ownTariffs, TariffComparison& out,
               const ComparisonOptions& options = {});

// "Wie gemessen", "Nachgerechnet", "Öffentlicher Tarif".
QString comparedTariffName(ComparedTariff kind);
// A short German text, e.g. "Zone unbekannt".
VARNOLI_CORE_EXPORT QString unpricedReasonText(UnpricedReason reason);
// "12.1996".
VARNOLI_CORE_EXPORT QString comparisonMonthLabel(const ComparisonMonth& month);

// The table (one record per tariff), an empty record, then the costs per month with one
// column per tariff; in the conventions of the other CSV exports.
VARNOLI_CORE_EXPORT QByteArray comparisonCsv(const TariffComparison& comparison);

} // namespace varnoli
