#include "store/tariff_comparison.h"

#include "engine/call_reprice.h"
#include "engine/tariff.h"
#include "store/csv_export.h"

#include <QList>
#include <algorithm>
#include <cstring>
#include <thread>

namespace varnoli {

namespace {

constexpr std::size_t kChunk = 4096;
constexpr int kMaxThreads = 64;
// Months of the years the calendar has, year × 12 + month − 1.
constexpr std::uint32_t kMonthKeys = 10'000 * 12;
constexpr std::int16_t kNone = -1;
// The public tariffs: the four zones, then the countries.
constexpr int kDomesticCount = 4;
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
    std::uint32_t entry = 0;
    CallBegin begin;
    std::int16_t publicTariff = kNone;
    std::int16_t ownTariff = kNone; // the own tariff it was metered with
    std::uint32_t month = 0;        // year × 12 + month − 1 of the log's date
    std::optional<UnpricedReason> failure;
    bool ownCall = false;
    bool beginKnown = false;
};

// A cache line each: the threads' sums must not share one.
struct alignas(64) RowSums {
    std::uint64_t calls = 0;
    std::uint64_t units = 0;
    Money costs;
    Money loggedCosts;
    std::uint64_t uncertain = 0;
    std::uint64_t unpriced = 0;
};

struct Sums {
    std::vector<RowSums> rows;
    std::vector<Money> months; // row × month
};

QString ownTariffName(const OwnTariff& tariff) {
    return QString::fromUtf8(tariff.name.data(), static_cast<qsizetype>(strnlen(
                                                     tariff.name.data(), tariff.name.size())));
}

} // namespace

QString comparedTariffName(ComparedTariff kind) {
    switch (kind) {
    case ComparedTariff::AsMetered:
        return QStringLiteral("Wie gemessen");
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
    }
    return QString();
}

QString comparisonMonthLabel(const ComparisonMonth& month) {
    return QStringLiteral("%1.%2")
        .arg(month.month, 2, 10, QLatin1Char('0'))
        .arg(month.year, 4, 10, QLatin1Char('0'));
}

TariffComparison compareTariffs(const LogEntries& entries, const std::vector<std::uint32_t>& rows,
                                const std::vector<OwnTariff>& ownTariffs,
                                const ComparisonOptions& options) {
    TariffComparison result;
    result.calls = rows.size();

    std::vector<RepriceTariff> publicTariffs;
    publicTariffs.reserve(kDomesticCount + kCountryCount);
    for (int z = 0; z < kDomesticCount; ++z) {
        publicTariffs.push_back(RepriceTariff::domestic(static_cast<TariffZone>(z)));
    }
    for (int c = 0; c < kCountryCount; ++c) {
        publicTariffs.push_back(RepriceTariff::abroad(c));
    }
    std::vector<RepriceTariff> own;
    QStringList ownNames;
    for (const OwnTariff& t : ownTariffs) {
        own.push_back(RepriceTariff::own(t));
        ownNames.append(ownTariffName(t));
    }

    std::vector<PlaceTariff> places;
    places.reserve(static_cast<std::size_t>(entries.places.size()));
    for (const QString& place : entries.places) {
        places.push_back(placeTariff(place));
    }

    const std::size_t rowCount = 2 + own.size();
    const std::size_t chunks = (rows.size() + kChunk - 1) / kChunk;
    const auto threads = static_cast<std::size_t>(
        std::clamp(options.threads, 1, std::clamp(static_cast<int>(chunks), 1, kMaxThreads)));
    std::atomic<bool> stopped{false};
    // Runs each chunk of calls once, spread over the threads, until the cancel flag is set.
    const auto inParallel = [&](const auto& chunkWork) {
        std::atomic<std::size_t> nextChunk{0};
        const auto run = [&](std::size_t t) {
            for (;;) {
                if (stopped || (options.cancel != nullptr &&
                                options.cancel->load(std::memory_order_relaxed))) {
                    stopped = true;
                    return;
                }
                const std::size_t chunk = nextChunk.fetch_add(1, std::memory_order_relaxed);
                if (chunk >= chunks) {
                    return;
                }
                chunkWork(t, chunk * kChunk, std::min(rows.size(), (chunk + 1) * kChunk));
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
    };

    // Each call's begin, tariff and month; the months seen are marked per thread.
    std::vector<PreparedCall> calls(rows.size());
    std::vector<std::vector<std::uint8_t>> monthSeen(threads);
    inParallel([&](std::size_t t, std::size_t from, std::size_t to) {
        std::vector<std::uint8_t>& seen = monthSeen[t];
        seen.resize(kMonthKeys);
        for (std::size_t i = from; i < to; ++i) {
            const LogRow& e = entries.entries[rows[i]];
            PreparedCall& c = calls[i];
            c.entry = rows[i];
            const auto begin = beginOfLoggedCall(e.day, e.month, e.year, e.startHour, e.startMinute,
                                                 e.startSecond, e.durationSeconds);
            if (!begin) {
                c.failure = UnpricedReason::UnknownBegin;
                continue;
            }
            c.begin = *begin;
            c.beginKnown = true;
            c.month = e.year * 12 + e.month - 1;
            seen[c.month] = 1;
            const PlaceTariff place = e.place < places.size() ? places[e.place] : PlaceTariff{};
            c.publicTariff = place.publicTariff;
            c.ownCall = place.ownCall;
            if (c.ownCall) {
                const qsizetype at = ownNames.indexOf(entries.info(e));
                c.ownTariff = static_cast<std::int16_t>(at >= 0 && at < 0x7FFF ? at : kNone);
                if (c.ownTariff == kNone) {
                    c.failure = UnpricedReason::OwnTariffMissing;
                }
            } else if (c.publicTariff == kNone) {
                c.failure = UnpricedReason::UnknownZone;
            }
        }
    });
    // In file order, as the reader names its bad lines.
    for (const PreparedCall& c : calls) {
        if (c.failure) {
            ++result.unpricedCalls;
            if (result.namedUnpriced.size() < kNamedBadLines) {
                result.namedUnpriced.push_back({entries.entries[c.entry].lineNumber, *c.failure});
            }
        }
    }
    std::vector<std::uint32_t> monthIndex(kMonthKeys);
    for (std::uint32_t key = 0; key < kMonthKeys; ++key) {
        for (const std::vector<std::uint8_t>& seen : monthSeen) {
            if (!seen.empty() && seen[key] != 0) {
                monthIndex[key] = static_cast<std::uint32_t>(result.months.size());
                result.months.push_back({key / 12, key % 12 + 1});
                break;
            }
        }
    }
    const std::size_t monthCount = result.months.size();

    std::vector<Sums> sums(threads);
    std::atomic<std::uint64_t> done{0};
    inParallel([&](std::size_t t, std::size_t from, std::size_t to) {
        Sums& s = sums[t];
        if (s.rows.empty()) {
            // Made by the thread that fills them, away from the other threads' memory.
            s.rows.assign(rowCount, {});
            s.months.assign(rowCount * monthCount, Money());
        }
        const auto add = [&](std::size_t row, const PreparedCall& c, const RepriceTariff& tariff,
                             const CallCourse& course) {
            const RepricedCall r = repriceCall(course, tariff);
            RowSums& sum = s.rows[row];
            if (!r.started) {
                ++sum.unpriced;
                return;
            }
            // In whole cents, as the log holds the call's costs.
            const Money costs = Money::fromCents(r.costs.roundedCents());
            ++sum.calls;
            sum.units += r.units;
            sum.costs += costs;
            sum.loggedCosts += entries.entries[c.entry].costs;
            sum.uncertain += r.uncertain ? 1 : 0;
            s.months[row * monthCount + monthIndex[c.month]] += costs;
        };
        for (std::size_t i = from; i < to; ++i) {
            const PreparedCall& c = calls[i];
            const auto course =
                c.beginKnown ? courseOfCall(c.begin.day, c.begin.second, c.begin.durationSeconds)
                             : std::nullopt;
            if (!course) {
                for (RowSums& sum : s.rows) {
                    ++sum.unpriced;
                }
                continue;
            }
            if (c.ownCall) {
                if (c.ownTariff != kNone) {
                    add(0, c, own[static_cast<std::size_t>(c.ownTariff)], *course);
                } else {
                    ++s.rows[0].unpriced;
                }
                ++s.rows[1].unpriced;
            } else if (c.publicTariff != kNone) {
                const RepriceTariff& tariff =
                    publicTariffs[static_cast<std::size_t>(c.publicTariff)];
                add(0, c, tariff, *course);
                add(1, c, tariff, *course);
            } else {
                ++s.rows[0].unpriced;
                ++s.rows[1].unpriced;
            }
            for (std::size_t k = 0; k < own.size(); ++k) {
                add(2 + k, c, own[k], *course);
            }
        }
        done += to - from;
        if (t == 0 && options.progress) {
            options.progress(done.load(), calls.size());
        }
    });
    result.cancelled = stopped.load();

    result.tariffs.resize(rowCount);
    for (std::size_t row = 0; row < rowCount; ++row) {
        TariffComparisonRow& out = result.tariffs[row];
        out.kind = row == 0   ? ComparedTariff::AsMetered
                   : row == 1 ? ComparedTariff::Public
                              : ComparedTariff::Own;
        out.name =
            row < 2 ? comparedTariffName(out.kind) : ownNames[static_cast<qsizetype>(row - 2)];
        out.monthCosts.assign(monthCount, Money());
        for (const Sums& s : sums) {
            if (s.rows.empty()) {
                continue;
            }
            const RowSums& sum = s.rows[row];
            out.calls += sum.calls;
            out.units += sum.units;
            out.costs += sum.costs;
            out.loggedCosts += sum.loggedCosts;
            out.uncertain += sum.uncertain;
            out.unpriced += sum.unpriced;
            for (std::size_t m = 0; m < monthCount; ++m) {
                out.monthCosts[m] += s.months[row * monthCount + m];
            }
        }
    }
    // Only tariffs that priced as many calls as any other can be compared by their sums.
    TariffComparisonRow* cheapest = nullptr;
    for (TariffComparisonRow& row : result.tariffs) {
        if (row.kind == ComparedTariff::AsMetered || row.calls == 0) {
            continue;
        }
        if (cheapest == nullptr || row.calls > cheapest->calls ||
            (row.calls == cheapest->calls && row.costs < cheapest->costs)) {
            cheapest = &row;
        }
    }
    if (cheapest != nullptr && !result.cancelled) {
        cheapest->cheapest = true;
    }
    if (!result.cancelled && options.progress) {
        options.progress(calls.size(), calls.size());
    }
    return result;
}

QByteArray comparisonCsv(const TariffComparison& comparison) {
    QByteArray csv = kByteOrderMark;
    csv += csvRecord({"Tarif", "Gespräche", "Einheiten", "Kosten (DM)",
                      "Unterschied zu den tatsächlichen Kosten (DM)", "Unsicher", "Nicht berechnet",
                      "Günstigster"});
    for (const TariffComparisonRow& row : comparison.tariffs) {
        csv += csvRecord({csvTextField(row.name), QByteArray::number(row.calls),
                          QByteArray::number(row.units), csvAmount(row.costs),
                          csvAmount(row.difference()), QByteArray::number(row.uncertain),
                          QByteArray::number(row.unpriced), row.cheapest ? "ja" : ""});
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
