#include "store/tariff_comparison.h"

#include "engine/call_reprice.h"
#include "engine/tariff.h"
#include "store/csv_export.h"

#include <QList>
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

namespace varnoli {

namespace {

constexpr std::size_t kChunk = 4096;
constexpr int kMaxThreads = 64;
// Months of the years the calendar has, year × 12 + month − 1.
constexpr std::uint32_t kMonthKeys = 10'000 * 12;
constexpr std::int16_t kNone = -1;
// The public tariffs: the four zones, then the countries.
constexpr int kDomesticCount = 4;
// The rows: the log's figures, recomputed, the public tariff, then the own tariffs.
constexpr std::size_t kAsMeteredRow = 0;
constexpr std::size_t kRecomputedRow = 1;
constexpr std::size_t kPublicRow = 2;
constexpr std::size_t kFirstOwnRow = 3;
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::array<std::string_view, 4> kZoneNames{"City", "Region <50km", "Region <200km",
                                                     "Fern"};
constexpr std::array<std::string_view, 6> kForeignZoneNames{"Euro 1", "Euro 2", "Welt 1",
                                                            "Welt 2", "Welt 3", "Welt 4"};

// How a place text of the log is priced: a public tariff, an own tariff's call, or not at all.
struct PlaceTariff {
    std::int16_t publicTariff = kNone;
    bool ownCall = false;
};

PlaceTariff placeTariff(const QString& place) {
    if (place == QLatin1String("Eigener Tarif")) {
        return {kNone, true};
    }
    const QByteArray text = place.toUtf8();
    const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
    for (std::size_t z = 0; z < kZoneNames.size(); ++z) {
        if (view == kZoneNames[z]) {
            return {static_cast<std::int16_t>(z), false};
        }
    }
    // "Frankreich (Euro 1)", as the reader names a call abroad.
    for (int c = 0; c < kCountryCount; ++c) {
        const Country& country = countryTable[static_cast<std::size_t>(c)];
        const std::string_view zone = kForeignZoneNames[static_cast<std::size_t>(country.zone)];
        if (view.size() == country.name.size() + zone.size() + 3 &&
            view.starts_with(country.name) && view.substr(country.name.size(), 2) == " (" &&
            view.substr(country.name.size() + 2, zone.size()) == zone && view.back() == ')') {
            return {static_cast<std::int16_t>(kDomesticCount + c), false};
        }
    }
    return {};
}

struct PreparedCall {
    // The begins the call can have had (two where it began in a repeated hour), its duration
    // with the whole days it was placed by; the courses are made again where needed, so a
    // large log's calls keep no hour changes in memory.
    std::array<std::int64_t, 2> beginsMs{};
    std::uint8_t beginCount = 0;
    std::uint32_t durationSeconds = 0;
    std::int16_t publicTariff = kNone;
    std::int16_t ownTariff = kNone; // the own tariff it was metered with
    std::uint32_t month = 0;        // year × 12 + month − 1 of the day it began
    bool monthKnown = false;
    std::optional<UnpricedReason> failure;      // no tariff prices it
    std::optional<UnpricedReason> unrecomputed; // its own tariff does not price it
    bool ownCall = false;
    RepricedCall recomputed; // under its own tariff, when known
};

// A cache line each: the threads' sums must not share one.
struct alignas(64) RowSums {
    std::uint64_t calls = 0;
    std::uint64_t units = 0;
    Money costs;
    std::uint64_t fewestUnits = 0;
    std::uint64_t mostUnits = 0;
    Money leastCosts;
    Money mostCosts;
    Money exactCosts;
    Money loggedCosts;
    std::uint64_t uncertain = 0;
    std::uint64_t unpriced = 0;
    std::uint64_t agreeing = 0;
    std::uint64_t disagreeing = 0;
};

constexpr std::uint32_t kNoSlot = ~std::uint32_t{0};

// One thread's sums; the months in the order the thread met them.
struct Sums {
    std::vector<RowSums> rows;
    std::vector<std::uint32_t> monthSlot; // by month key: its slot, or kNoSlot
    std::vector<std::uint32_t> monthKeys; // by slot
    std::vector<Money> months;            // slot × row
};

// The calls of one chunk no tariff or not their own prices: counted, the first few named.
struct ChunkUnpriced {
    std::uint64_t unpricedCount = 0;
    std::uint64_t unrecomputedCount = 0;
    std::vector<UnpricedCall> unpriced;
    std::vector<UnpricedCall> unrecomputed;
};

struct CallTariffs {
    const std::vector<PlaceTariff>& places;
    const QStringList& ownNames;
    const std::vector<RepriceTariff>& own;
    const std::vector<RepriceTariff>& publicTariffs;
};

Money cents(Money m) {
    return Money::fromCents(m.roundedCents());
}

std::vector<CallCourse> coursesOf(const PreparedCall& c, const WallClock& clock) {
    std::vector<CallCourse> courses;
    for (std::uint8_t i = 0; i < c.beginCount; ++i) {
        if (auto course = courseOfCall(c.beginsMs[i], c.durationSeconds, false, clock)) {
            courses.push_back(std::move(*course));
        }
    }
    return courses;
}

RepricedCall repriceCourses(const std::vector<CallCourse>& courses, const RepriceTariff& tariff) {
    RepricedCall r;
    for (const CallCourse& course : courses) {
        r = either(r, repriceCall(course, tariff));
    }
    return r;
}

QString ownTariffName(const OwnTariff& tariff) {
    return QString::fromUtf8(tariff.name.data(), static_cast<qsizetype>(strnlen(
                                                     tariff.name.data(), tariff.name.size())));
}

// Whole days more until the call's own tariff (metered, may be null) reaches its logged units:
// sets the call's begins, duration and figures, or why it has none; courses gets its courses
// as placed. Where the units of any call that long lie all above or all below the logged
// ones, the outcome is known without the call's course.
void placeByDays(PreparedCall& c, const LogRow& e, const RepriceTariff* metered,
                 const WallClock& clock, std::vector<CallCourse>& courses) {
    const bool bounded =
        metered != nullptr && e.startHour < 24 && metered->startsAt(static_cast<int>(e.startHour));
    for (std::uint32_t days = 0;; ++days) {
        // Too few units for a day longer: no begin needs finding, the call fits no duration.
        if (bounded && days > 0 &&
            e.units < metered->fewestUnitsOfAny(e.durationSeconds + std::uint64_t{days} * 86'400)) {
            c.failure = UnpricedReason::DaysUnknown;
            break;
        }
        PreparedCall placed;
        for (const CallBegin& b :
             beginsOfLoggedCall(e.day, e.month, e.year, e.startHour, e.startMinute, e.startSecond,
                                e.durationSeconds, days, clock)) {
            if (placed.beginCount < placed.beginsMs.size()) {
                placed.beginsMs[placed.beginCount++] = b.instantMs;
                placed.durationSeconds = b.durationSeconds;
            }
        }
        if (bounded && placed.beginCount > 0) {
            if (e.units > metered->mostUnitsOfAny(placed.durationSeconds)) {
                if (days == kMaxExtraDays) {
                    c.failure = UnpricedReason::DaysUnknown;
                    break;
                }
                continue;
            }
        }
        std::vector<CallCourse> placedCourses = coursesOf(placed, clock);
        if (placedCourses.empty()) {
            c.failure = days == 0 ? UnpricedReason::UnknownBegin : UnpricedReason::DaysUnknown;
            break;
        }
        const RepricedCall r =
            metered != nullptr ? repriceCourses(placedCourses, *metered) : RepricedCall{};
        if (!r.started || e.units <= r.mostUnits) {
            if (r.started && days > 0 && e.units < r.fewestUnits) {
                c.failure = UnpricedReason::DaysUnknown;
            } else {
                c.recomputed = r;
                c.beginsMs = placed.beginsMs;
                c.beginCount = placed.beginCount;
                c.durationSeconds = placed.durationSeconds;
                courses = std::move(placedCourses);
            }
            break;
        }
        if (days == kMaxExtraDays) {
            c.failure = UnpricedReason::DaysUnknown;
            break;
        }
    }
}

// The call's tariffs, its place in time and its figures under its own tariff; courses gets
// its courses as placed (empty where it has no begin).
PreparedCall prepareCall(const LogEntries& entries, const LogRow& e, const CallTariffs& tariffs,
                         const WallClock& clock, std::vector<CallCourse>& courses) {
    PreparedCall c;
    courses.clear();
    const PlaceTariff place =
        e.place < tariffs.places.size() ? tariffs.places[e.place] : PlaceTariff{};
    c.publicTariff = place.publicTariff;
    c.ownCall = place.ownCall;
    if (c.ownCall) {
        const qsizetype at = tariffs.ownNames.indexOf(entries.info(e));
        c.ownTariff = static_cast<std::int16_t>(at >= 0 && at < 0x7FFF ? at : kNone);
        if (c.ownTariff == kNone) {
            c.unrecomputed = UnpricedReason::OwnTariffMissing;
        }
    } else if (c.publicTariff == kNone) {
        c.unrecomputed = UnpricedReason::UnknownZone;
    }
    const RepriceTariff* metered =
        c.ownTariff != kNone      ? &tariffs.own[static_cast<std::size_t>(c.ownTariff)]
        : c.publicTariff != kNone ? &tariffs.publicTariffs[static_cast<std::size_t>(c.publicTariff)]
                                  : nullptr;
    placeByDays(c, e, metered, clock, courses);
    if (c.beginCount > 0) {
        const DateTime begun = clock.wallTime(c.beginsMs[0]);
        c.month = begun.year * 12U + begun.month - 1U;
        c.monthKnown = true;
    } else if (e.year >= 1 && e.year < 10'000 && e.month >= 1 && e.month <= 12) {
        c.month = e.year * 12 + e.month - 1;
        c.monthKnown = true;
    }
    return c;
}

void noteUnpriced(ChunkUnpriced& bad, const PreparedCall& c, std::uint32_t line) {
    if (c.failure) {
        ++bad.unpricedCount;
        if (bad.unpriced.size() < kNamedBadLines) {
            bad.unpriced.push_back({line, *c.failure});
        }
    } else if (c.unrecomputed) {
        ++bad.unrecomputedCount;
        if (bad.unrecomputed.size() < kNamedBadLines) {
            bad.unrecomputed.push_back({line, *c.unrecomputed});
        }
    }
}

// Adds the call to every row of the thread's sums; courses as prepareCall gave them.
void addCall(Sums& s, const PreparedCall& c, const LogRow& e,
             const std::vector<CallCourse>& courses, const std::vector<RepriceTariff>& own) {
    const std::size_t rowCount = s.rows.size();
    Money* month = nullptr;
    if (c.monthKnown) {
        std::uint32_t& slot = s.monthSlot[c.month];
        if (slot == kNoSlot) {
            slot = static_cast<std::uint32_t>(s.monthKeys.size());
            s.monthKeys.push_back(c.month);
            s.months.resize(s.months.size() + rowCount);
        }
        month = &s.months[slot * rowCount];
    }
    const auto addMonth = [&](std::size_t row, Money costs) {
        if (month != nullptr) {
            month[row] += costs;
        }
    };
    const auto add = [&](std::size_t row, const RepricedCall& r) {
        RowSums& sum = s.rows[row];
        if (!r.started) {
            ++sum.unpriced;
            return;
        }
        // In whole cents, as the log holds the call's costs.
        const Money costs = cents(r.costs);
        ++sum.calls;
        sum.units += r.units;
        sum.costs += costs;
        sum.fewestUnits += r.fewestUnits;
        sum.mostUnits += r.mostUnits;
        sum.leastCosts += cents(r.leastCosts);
        sum.mostCosts += cents(r.mostCosts);
        sum.exactCosts += r.costs;
        sum.loggedCosts += e.costs;
        sum.uncertain += r.uncertain ? 1 : 0;
        addMonth(row, costs);
    };
    RowSums& logged = s.rows[kAsMeteredRow];
    ++logged.calls;
    logged.units += e.units;
    logged.costs += e.costs;
    logged.fewestUnits += e.units;
    logged.mostUnits += e.units;
    logged.leastCosts += e.costs;
    logged.mostCosts += e.costs;
    logged.exactCosts += e.costs;
    logged.loggedCosts += e.costs;
    addMonth(kAsMeteredRow, e.costs);
    if (c.beginCount == 0) {
        for (std::size_t row = kAsMeteredRow + 1; row < rowCount; ++row) {
            ++s.rows[row].unpriced;
        }
        return;
    }
    if (c.unrecomputed) {
        ++s.rows[kRecomputedRow].unpriced;
    } else {
        add(kRecomputedRow, c.recomputed);
        if (c.recomputed.started) {
            const bool fits = c.recomputed.holds(e.units) &&
                              e.costs.roundedCents() >= c.recomputed.leastCosts.roundedCents() &&
                              e.costs.roundedCents() <= c.recomputed.mostCosts.roundedCents();
            ++(fits ? s.rows[kRecomputedRow].agreeing : s.rows[kRecomputedRow].disagreeing);
        }
    }
    if (c.ownCall || c.publicTariff == kNone) {
        ++s.rows[kPublicRow].unpriced;
    } else {
        // A public call's own tariff is the public one.
        add(kPublicRow, c.recomputed);
    }
    for (std::size_t k = 0; k < own.size(); ++k) {
        add(kFirstOwnRow + k, c.ownTariff == static_cast<std::int16_t>(k)
                                  ? c.recomputed
                                  : repriceCourses(courses, own[k]));
    }
}

} // namespace

QString comparedTariffName(ComparedTariff kind) {
    switch (kind) {
    case ComparedTariff::AsMetered:
        return QStringLiteral("Wie gemessen");
    case ComparedTariff::Recomputed:
        return QStringLiteral("Nachgerechnet");
    case ComparedTariff::Public:
        return QStringLiteral("Öffentlicher Tarif");
    case ComparedTariff::Own:
        break;
    }
    return QStringLiteral("Eigener Tarif");
}

QString unpricedReasonText(UnpricedReason reason) {
    switch (reason) {
    case UnpricedReason::UnknownBegin:
        return QStringLiteral("Beginn nicht bestimmbar");
    case UnpricedReason::UnknownZone:
        return QStringLiteral("Zone unbekannt");
    case UnpricedReason::OwnTariffMissing:
        return QStringLiteral("eigener Tarif nicht in der Tarifdatei");
    case UnpricedReason::NoZone:
        return QStringLiteral("eigener Tarif ohne Zone");
    case UnpricedReason::NotStartable:
        return QStringLiteral("keine gültige Einheitenlänge");
    case UnpricedReason::DaysUnknown:
        return QStringLiteral("Einheiten passen zu keiner Dauer");
    }
    return QString();
}

QString comparisonMonthLabel(const ComparisonMonth& month) {
    return QStringLiteral("%1.%2")
        .arg(month.month, 2, 10, QLatin1Char('0'))
        .arg(month.year, 4, 10, QLatin1Char('0'));
}

namespace {

std::vector<RepriceTariff> publicTariffsOf() {
    std::vector<RepriceTariff> tariffs;
    tariffs.reserve(kDomesticCount + kCountryCount);
    for (int z = 0; z < kDomesticCount; ++z) {
        tariffs.push_back(RepriceTariff::domestic(static_cast<TariffZone>(z)));
    }
    for (int c = 0; c < kCountryCount; ++c) {
        tariffs.push_back(RepriceTariff::abroad(c));
    }
    return tariffs;
}

// Runs each chunk of calls once, spread over the threads, until the cancel flag is set.
template <typename ChunkWork>
void runChunks(std::size_t callCount, std::size_t chunks, std::size_t threads,
               const std::atomic<bool>* cancel, std::atomic<bool>& stopped,
               const ChunkWork& chunkWork) {
    std::atomic<std::size_t> nextChunk{0};
    const auto run = [&](std::size_t t) {
        for (;;) {
            if (stopped || (cancel != nullptr && cancel->load(std::memory_order_relaxed))) {
                stopped = true;
                return;
            }
            const std::size_t chunk = nextChunk.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= chunks) {
                return;
            }
            chunkWork(t, chunk * kChunk, std::min(callCount, (chunk + 1) * kChunk));
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
        pool.emplace_back(run, t);
    }
    run(0);
    for (std::thread& t : pool) {
        t.join();
    }
}

// In file order, as the reader names its bad lines.
void countUnpricedCalls(TariffComparison& result, const std::vector<ChunkUnpriced>& unpriced) {
    for (const ChunkUnpriced& bad : unpriced) {
        result.unpricedCalls += bad.unpricedCount;
        result.unrecomputedCalls += bad.unrecomputedCount;
        for (const UnpricedCall& u : bad.unpriced) {
            if (result.namedUnpriced.size() < kNamedBadLines) {
                result.namedUnpriced.push_back(u);
            }
        }
        for (const UnpricedCall& u : bad.unrecomputed) {
            if (result.namedUnrecomputed.size() < kNamedBadLines) {
                result.namedUnrecomputed.push_back(u);
            }
        }
    }
}

// The months any thread saw, in order; gives each month key its index among them.
std::vector<std::uint32_t> indexMonths(TariffComparison& result, const std::vector<Sums>& sums) {
    std::vector<std::uint32_t> monthIndex(kMonthKeys);
    for (std::uint32_t key = 0; key < kMonthKeys; ++key) {
        for (const Sums& s : sums) {
            if (!s.monthSlot.empty() && s.monthSlot[key] != kNoSlot) {
                monthIndex[key] = static_cast<std::uint32_t>(result.months.size());
                result.months.push_back({key / 12, key % 12 + 1});
                break;
            }
        }
    }
    return monthIndex;
}

void addUpRows(TariffComparison& result, const std::vector<Sums>& sums,
               const std::vector<std::uint32_t>& monthIndex, std::size_t rowCount,
               const QStringList& ownNames) {
    const std::size_t monthCount = result.months.size();
    result.tariffs.resize(rowCount);
    for (std::size_t row = 0; row < rowCount; ++row) {
        TariffComparisonRow& out = result.tariffs[row];
        out.kind = row == kAsMeteredRow    ? ComparedTariff::AsMetered
                   : row == kRecomputedRow ? ComparedTariff::Recomputed
                   : row == kPublicRow     ? ComparedTariff::Public
                                           : ComparedTariff::Own;
        out.name = row < kFirstOwnRow ? comparedTariffName(out.kind)
                                      : ownNames[static_cast<qsizetype>(row - kFirstOwnRow)];
        out.monthCosts.assign(monthCount, Money());
        for (const Sums& s : sums) {
            if (s.rows.empty()) {
                continue;
            }
            const RowSums& sum = s.rows[row];
            out.calls += sum.calls;
            out.units += sum.units;
            out.costs += sum.costs;
            out.fewestUnits += sum.fewestUnits;
            out.mostUnits += sum.mostUnits;
            out.leastCosts += sum.leastCosts;
            out.mostCosts += sum.mostCosts;
            out.exactCosts += sum.exactCosts;
            out.loggedCosts += sum.loggedCosts;
            out.uncertain += sum.uncertain;
            out.unpriced += sum.unpriced;
            out.agreeing += sum.agreeing;
            out.disagreeing += sum.disagreeing;
            for (std::size_t slot = 0; slot < s.monthKeys.size(); ++slot) {
                out.monthCosts[monthIndex[s.monthKeys[slot]]] += s.months[slot * rowCount + row];
            }
        }
    }
}

// Only tariffs that priced as many calls as any other can be compared by their sums; a tie in
// cents goes to the lower exact sum.
void markCheapest(TariffComparison& result) {
    TariffComparisonRow* cheapest = nullptr;
    for (TariffComparisonRow& row : result.tariffs) {
        if (row.kind == ComparedTariff::AsMetered || row.kind == ComparedTariff::Recomputed ||
            row.calls == 0) {
            continue;
        }
        if (cheapest == nullptr || row.calls > cheapest->calls ||
            (row.calls == cheapest->calls && std::tie(row.costs, row.exactCosts) <
                                                 std::tie(cheapest->costs, cheapest->exactCosts))) {
            cheapest = &row;
        }
    }
    if (cheapest != nullptr && !result.cancelled) {
        cheapest->cheapest = true;
    }
}

} // namespace

namespace {

// The comparison over one or more sets of entries, given in the log's order: each call is
// placed and priced at once and only the sums are kept, so memory does not grow with the log.
// The months are summed per thread by their key and ordered at the end; the unpriced calls are
// kept per chunk, to name them in file order.
class Comparer {
public:
    Comparer(const std::vector<OwnTariff>& ownTariffs, const ComparisonOptions& options)
        : m_options(options), m_publicTariffs(publicTariffsOf()),
          m_clock(options.clock != nullptr ? *options.clock : localWallClock()),
          m_sums(static_cast<std::size_t>(std::clamp(options.threads, 1, kMaxThreads))),
          m_clocks(m_sums.size()), m_rangeUnpriced(m_sums.size()) {
        for (const OwnTariff& t : ownTariffs) {
            m_own.push_back(RepriceTariff::own(t));
            m_ownNames.append(ownTariffName(t));
        }
        m_rowCount = kFirstOwnRow + m_own.size();
    }

    // Prices the entries rows of entries; progress counts up to total.
    void add(const LogEntries& entries, const std::vector<std::uint32_t>& rows,
             std::uint64_t total) {
        m_calls += rows.size();
        const std::vector<PlaceTariff> places = placesOf(entries);
        const std::size_t chunks = (rows.size() + kChunk - 1) / kChunk;
        const std::size_t firstChunk = m_unpriced.size();
        m_unpriced.resize(firstChunk + chunks);
        const std::size_t threads = std::min(m_sums.size(), std::max<std::size_t>(chunks, 1));
        runChunks(rows.size(), chunks, threads, m_options.cancel, m_stopped,
                  [&](std::size_t t, std::size_t from, std::size_t to) {
                      price(t, entries, places, rows, from, to,
                            m_unpriced[firstChunk + from / kChunk]);
                      m_done += to - from;
                      if (t == 0 && m_options.progress) {
                          m_options.progress(m_done.load(), total);
                      }
                  });
    }

    int threads() const { return static_cast<int>(m_sums.size()); }

    // Prices the entries of a batch of range that select picks (all without one) on thread t,
    // which reads the range's batches in order.
    void addBatch(int t, std::size_t range, const LogEntries& batch,
                  const std::function<bool(const LogRow& entry)>& select) {
        if (m_stopped || (m_options.cancel != nullptr && m_options.cancel->load())) {
            m_stopped = true;
            return;
        }
        std::vector<std::uint32_t> rows;
        rows.reserve(batch.entries.size());
        for (std::size_t i = 0; i < batch.entries.size(); ++i) {
            if (!select || select(batch.entries[i])) {
                rows.push_back(static_cast<std::uint32_t>(i));
            }
        }
        m_calls += rows.size();
        std::vector<std::pair<std::size_t, ChunkUnpriced>>& ranges =
            m_rangeUnpriced[static_cast<std::size_t>(t)];
        if (ranges.empty() || ranges.back().first != range) {
            ranges.emplace_back(range, ChunkUnpriced());
        }
        price(static_cast<std::size_t>(t), batch, placesOf(batch), rows, 0, rows.size(),
              ranges.back().second);
    }

    TariffComparison finish() {
        TariffComparison result;
        result.calls = m_calls;
        // The ranges' unpriced calls join the chunks' in file order.
        std::vector<std::pair<std::size_t, ChunkUnpriced>> ranges;
        for (auto& threadRanges : m_rangeUnpriced) {
            std::move(threadRanges.begin(), threadRanges.end(), std::back_inserter(ranges));
        }
        std::sort(ranges.begin(), ranges.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& range : ranges) {
            m_unpriced.push_back(std::move(range.second));
        }
        countUnpricedCalls(result, m_unpriced);
        const std::vector<std::uint32_t> monthIndex = indexMonths(result, m_sums);
        result.cancelled = m_stopped.load();
        addUpRows(result, m_sums, monthIndex, m_rowCount, m_ownNames);
        markCheapest(result);
        return result;
    }

private:
    static std::vector<PlaceTariff> placesOf(const LogEntries& entries) {
        std::vector<PlaceTariff> places;
        places.reserve(static_cast<std::size_t>(entries.places.size()));
        for (const QString& place : entries.places) {
            places.push_back(placeTariff(place));
        }
        return places;
    }

    // Prices the entries rows[from..to) of entries on thread t, into its sums.
    void price(std::size_t t, const LogEntries& entries, const std::vector<PlaceTariff>& places,
               const std::vector<std::uint32_t>& rows, std::size_t from, std::size_t to,
               ChunkUnpriced& bad) {
        Sums& s = m_sums[t];
        if (s.rows.empty()) {
            // Made by the thread that fills them, away from the others' memory.
            s.rows.assign(m_rowCount, {});
            s.monthSlot.assign(kMonthKeys, kNoSlot);
        }
        if (!m_clocks[t]) {
            m_clocks[t] = std::make_unique<DayCachedClock>(m_clock);
        }
        const WallClock& clock = *m_clocks[t];
        const CallTariffs callTariffs{places, m_ownNames, m_own, m_publicTariffs};
        std::vector<CallCourse> courses;
        for (std::size_t i = from; i < to; ++i) {
            const LogRow e = entries.entries[rows[i]];
            const PreparedCall c = prepareCall(entries, e, callTariffs, clock, courses);
            noteUnpriced(bad, c, e.lineNumber);
            addCall(s, c, e, courses, m_own);
        }
    }

    const ComparisonOptions& m_options;
    const std::vector<RepriceTariff> m_publicTariffs;
    const WallClock& m_clock;
    std::vector<RepriceTariff> m_own;
    QStringList m_ownNames;
    std::size_t m_rowCount = 0;
    std::vector<Sums> m_sums;
    // Each thread's, as the sums: the local clock looks up the zone at every reading.
    std::vector<std::unique_ptr<DayCachedClock>> m_clocks;
    std::vector<ChunkUnpriced> m_unpriced;
    // Each thread's ranges, in the order it read them, with their index.
    std::vector<std::vector<std::pair<std::size_t, ChunkUnpriced>>> m_rangeUnpriced;
    std::atomic<bool> m_stopped{false};
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<std::uint64_t> m_calls{0};
};

} // namespace

TariffComparison compareTariffs(const LogEntries& entries, const std::vector<std::uint32_t>& rows,
                                const std::vector<OwnTariff>& ownTariffs,
                                const ComparisonOptions& options) {
    Comparer comparer(ownTariffs, options);
    comparer.add(entries, rows, rows.size());
    TariffComparison result = comparer.finish();
    if (!result.cancelled && options.progress) {
        options.progress(rows.size(), rows.size());
    }
    return result;
}

LogReadStatus compareLogFile(const QString& path,
                             const std::function<bool(const LogRow& entry)>& select,
                             const std::vector<OwnTariff>& ownTariffs, TariffComparison& out,
                             const ComparisonOptions& options) {
    ComparisonOptions rangeOptions = options;
    rangeOptions.progress = nullptr;
    Comparer comparer(ownTariffs, rangeOptions);
    // Each range is priced by the thread that reads it, batch by batch as it comes.
    const LogReadStatus status = readLogEntryRanges(
        path, options.batchEntries, comparer.threads(),
        [&](int thread, std::size_t range, LogEntries batch) {
            comparer.addBatch(thread, range, batch, select);
        },
        options.cancel, options.rangeBytes);
    out = status == LogReadStatus::Ok ? comparer.finish() : TariffComparison();
    return status;
}

QByteArray comparisonCsv(const TariffComparison& comparison) {
    QByteArray csv = kByteOrderMark;
    csv += csvRecord({"Tarif", "Gespräche", "Einheiten", "Kosten (DM)",
                      "Unterschied zu den tatsächlichen Kosten (DM)", "Unsicher", "Nicht berechnet",
                      "Günstigster", "Einheiten mindestens", "Einheiten höchstens",
                      "Kosten mindestens (DM)", "Kosten höchstens (DM)", "Nachgerechnet gleich",
                      "Nachgerechnet abweichend"});
    for (const TariffComparisonRow& row : comparison.tariffs) {
        const bool recomputed = row.kind == ComparedTariff::Recomputed;
        csv += csvRecord({csvTextField(row.name), QByteArray::number(row.calls),
                          QByteArray::number(row.units), csvAmount(row.costs),
                          csvAmount(row.difference()), QByteArray::number(row.uncertain),
                          QByteArray::number(row.unpriced), row.cheapest ? "ja" : "",
                          QByteArray::number(row.fewestUnits), QByteArray::number(row.mostUnits),
                          csvAmount(row.leastCosts), csvAmount(row.mostCosts),
                          recomputed ? QByteArray::number(row.agreeing) : QByteArray(),
                          recomputed ? QByteArray::number(row.disagreeing) : QByteArray()});
    }
    csv += kCsvRecordEnd;
    QList<QByteArray> header{"Monat"};
    for (const TariffComparisonRow& row : comparison.tariffs) {
        header.append(csvTextField(row.name + QStringLiteral(" (DM)")));
    }
    csv += csvRecord(header);
    for (std::size_t m = 0; m < comparison.months.size(); ++m) {
        QList<QByteArray> fields{comparisonMonthLabel(comparison.months[m]).toUtf8()};
        for (const TariffComparisonRow& row : comparison.tariffs) {
            fields.append(csvAmount(row.monthCosts[m]));
        }
        csv += csvRecord(fields);
    }
    return csv;
}

} // namespace varnoli
