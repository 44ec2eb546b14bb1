#include "engine/calendar.h"
#include "engine/call_quote.h"
#include "engine/call_reprice.h"
#include "store/call_log.h"
#include "store/log_entries.h"
#include "store/tariff_comparison.h"
#include "store_fixture.h"
#include "tests/support/moments.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace varnoli::test {
namespace {

OwnTariff namedTariff(const char* name, std::uint32_t seed) {
    std::mt19937 random(seed);
    OwnTariff t;
    for (TariffSlot& slot : t.hours) {
        const int kind = static_cast<int>(random() % 12);
        slot.unitSeconds = kind == 0 ? 0.0F : static_cast<float>(random() % 3000) / 10.0F + 0.7F;
        // Six decimals: sums of the log's cents and of exact prices part.
        slot.unitPrice = static_cast<float>(random() % 250000) / 1e6F;
    }
    const std::string n(name);
    std::copy(n.begin(), n.end(), t.name.begin());
    return t;
}

struct Call {
    CallQuery query;
    CallQuote quote;
    bool uncertain = false;
};

Call metered(int button, int country, const std::optional<OwnTariff>& own, const DateTime& begin,
             std::uint32_t duration) {
    Call c;
    c.query.button = button;
    c.query.country = country;
    c.query.ownTariff = own;
    c.query.begin = begin;
    c.query.durationSeconds = duration;
    c.quote = quoteCall(c.query);
    if (c.quote.started) {
        const SimulatedUnit& last = c.quote.units.back();
        c.uncertain = last.beginMs + last.periodMs < (std::int64_t{duration} + 1) * 1000;
    }
    return c;
}

// The calls go through the program's own log writer and are read back by the log reader.
class TariffComparisonTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        m_own = {namedTariff("Sparen 1", 7), namedTariff("Moldau (Republik) & Co;", 8),
                 namedTariff("Nacht", 9)};
    }

    void log(const Call& call) {
        ASSERT_TRUE(call.quote.started) << call.quote.refusal;
        ASSERT_EQ(m_log.appendCallToLog(call.quote.record, [](const QString&) { return true; }),
                  AppendOutcome::Logged);
        m_calls.push_back(call);
    }
    void log(const CallRecord& record) {
        ASSERT_EQ(m_log.appendCallToLog(record, [](const QString&) { return true; }),
                  AppendOutcome::Logged);
    }

    LogEntries read() {
        LogEntries entries;
        EXPECT_EQ(loadLogEntries(m_log.logPath(), entries), LogReadStatus::Ok);
        EXPECT_EQ(entries.badLines, 0U);
        return entries;
    }

    static std::vector<std::uint32_t> all(const LogEntries& entries) {
        std::vector<std::uint32_t> rows(entries.entries.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i] = static_cast<std::uint32_t>(i);
        }
        return rows;
    }

    std::vector<OwnTariff> m_own;
    std::vector<Call> m_calls;
    CallLog m_log;
};

// Every kind of call across the edges of the tariff: hour changes, midnight into a holiday,
// the day after 1 May (the ticked box keeps it a holiday), New Year's Eve, a weekend, abroad
// (countries with a long day rate and with parentheses in the name) and own tariffs.
TEST_F(TariffComparisonTest, ACallPricedUnderItsOwnTariffGivesItsLogLine) {
    const DateTime begins[] = {momentAt(12, 6, 1996, 8, 58, 30), momentAt(23, 12, 1996, 23, 50, 0),
                               momentAt(1, 5, 1997, 23, 30, 0),  momentAt(31, 12, 1996, 23, 59, 0),
                               momentAt(14, 6, 1996, 23, 0, 0),  momentAt(19, 5, 1997, 17, 59, 40),
                               momentAt(3, 10, 1996, 7, 59, 59)};
    const std::uint32_t durations[] = {0, 45, 90, 185, 3700, 7300};
    for (const DateTime& begin : begins) {
        for (const std::uint32_t duration : durations) {
            for (int b = ids::main::City; b <= ids::main::Fern; ++b) {
                log(metered(b, -1, {}, begin, duration));
            }
            for (const int country : {5, 6, 21, 29, 47, 49, 58, 61, 79}) {
                log(metered(ids::main::Abroad, country, {}, begin, duration));
            }
            for (const OwnTariff& t : m_own) {
                const Call c = metered(ids::main::Own, -1, t, begin, duration);
                if (c.quote.started) {
                    log(c);
                }
            }
        }
    }
    const LogEntries entries = read();
    ASSERT_EQ(entries.entries.size(), m_calls.size());
    std::uint64_t uncertain = 0;
    for (std::size_t i = 0; i < m_calls.size(); ++i) {
        const LogRow& e = entries.entries[i];
        const CallQuery& q = m_calls[i].query;
        const auto course = courseOfLoggedCall(e.day, e.month, e.year, e.startHour, e.startMinute,
                                               e.startSecond, e.durationSeconds);
        ASSERT_TRUE(course.has_value()) << e.lineNumber;
        const RepriceTariff tariff =
            q.ownTariff ? RepriceTariff::own(*q.ownTariff)
            : q.button == ids::main::Abroad
                ? RepriceTariff::abroad(q.country)
                : RepriceTariff::domestic(static_cast<TariffZone>(q.button - ids::main::City));
        const RepricedCall r = repriceCall(*course, tariff);
        EXPECT_EQ(r.units, e.units) << "line " << e.lineNumber;
        EXPECT_EQ(r.costs.roundedCents(), e.costs.roundedCents()) << "line " << e.lineNumber;
        EXPECT_EQ(r.uncertain, m_calls[i].uncertain) << "line " << e.lineNumber;
        uncertain += m_calls[i].uncertain ? 1 : 0;
    }
    ASSERT_GT(uncertain, 0U);

    const TariffComparison cmp = compareTariffs(entries, all(entries), m_own);
    ASSERT_EQ(cmp.tariffs.size(), 2U + m_own.size());
    const TariffComparisonRow& asMetered = cmp.tariffs[0];
    EXPECT_EQ(asMetered.kind, ComparedTariff::AsMetered);
    EXPECT_EQ(asMetered.calls, m_calls.size());
    EXPECT_EQ(asMetered.unpriced, 0U);
    EXPECT_EQ(asMetered.units, entries.totals.units);
    EXPECT_EQ(asMetered.costs, entries.totals.costs);
    EXPECT_EQ(asMetered.difference(), Money());
    EXPECT_EQ(asMetered.uncertain, uncertain);
    EXPECT_EQ(cmp.unpricedCalls, 0U);
}

// A live meter may have charged a unit that began in the call's last second; the log cannot
// tell, so the call is counted as uncertain rather than made to agree.
TEST_F(TariffComparisonTest, CallsEndingInTheSecondAUnitBeganAreCounted) {
    const DateTime begin = momentAt(12, 6, 1996, 10, 0, 0); // City: 90-s units
    log(metered(ids::main::City, -1, {}, begin, 60));
    const Call simulated = metered(ids::main::City, -1, {}, begin, 90);
    ASSERT_TRUE(simulated.uncertain);
    log(simulated);
    CallRecord live = simulated.quote.record;
    live.units += 1;
    live.costs += Money::fromCents(12);
    log(live);

    const LogEntries entries = read();
    const TariffComparison cmp = compareTariffs(entries, all(entries), {});
    const TariffComparisonRow& asMetered = cmp.tariffs[0];
    EXPECT_EQ(asMetered.calls, 3U);
    EXPECT_EQ(asMetered.uncertain, 2U);
    EXPECT_EQ(asMetered.units, entries.totals.units - 1);
    EXPECT_EQ(asMetered.difference(), Money::fromCents(-12));
    EXPECT_EQ(cmp.tariffs[1].uncertain, 2U);
}

// The comparison's sums against each call metered second by second under each tariff.
TEST_F(TariffComparisonTest, SumsEqualTheMeterOverRandomCalls) {
    std::mt19937 random(1996);
    const std::int64_t from = absoluteMs(momentAt(1, 1, 1996, 0, 0, 0));
    while (m_calls.size() < 400) {
        const DateTime begin =
            dateTimeAt(from + static_cast<std::int64_t>(random() % (2U * 365U * 86400U)) * 1000);
        const std::uint32_t duration = random() % 8 == 0 ? random() % 9000 : random() % 600;
        const auto kind = random() % 10;
        Call c =
            kind < 5
                ? metered(ids::main::City + static_cast<int>(kind % 4), -1, {}, begin, duration)
            : kind < 8
                ? metered(ids::main::Abroad, static_cast<int>(random() % 80), {}, begin, duration)
                : metered(ids::main::Own, -1, m_own[random() % 2], begin, duration);
        if (c.quote.started) {
            log(c);
        }
    }
    const LogEntries entries = read();

    struct Expected {
        std::uint64_t calls = 0;
        std::uint64_t units = 0;
        Money costs;
        std::uint64_t unpriced = 0;
        std::map<std::uint32_t, Money> months;
    };
    std::vector<Expected> expected(2 + m_own.size());
    const auto add = [&](std::size_t row, const Call& c, const CallQuote& q) {
        if (!q.started) {
            ++expected[row].unpriced;
            return;
        }
        ++expected[row].calls;
        expected[row].units += q.record.units;
        const Money cents = Money::fromCents(q.record.costs.roundedCents());
        expected[row].costs += cents;
        expected[row].months[c.quote.record.date.year * 12U + c.quote.record.date.month - 1U] +=
            cents;
    };
    for (const Call& c : m_calls) {
        add(0, c, c.quote);
        if (c.query.ownTariff) {
            ++expected[1].unpriced;
        } else {
            add(1, c, c.quote);
        }
        for (std::size_t k = 0; k < m_own.size(); ++k) {
            CallQuery q = c.query;
            q.button = ids::main::Own;
            q.ownTariff = m_own[k];
            q.wantUnits = false;
            add(2 + k, c, quoteCall(q));
        }
    }

    for (const int threads : {1, 4}) {
        ComparisonOptions options;
        options.threads = threads;
        const TariffComparison cmp = compareTariffs(entries, all(entries), m_own, options);
        ASSERT_EQ(cmp.tariffs.size(), expected.size());
        for (std::size_t row = 0; row < expected.size(); ++row) {
            const TariffComparisonRow& got = cmp.tariffs[row];
            SCOPED_TRACE(got.name.toStdString());
            EXPECT_EQ(got.calls, expected[row].calls);
            EXPECT_EQ(got.units, expected[row].units);
            EXPECT_EQ(got.costs, expected[row].costs);
            EXPECT_EQ(got.unpriced, expected[row].unpriced);
            std::map<std::uint32_t, Money> months;
            for (std::size_t m = 0; m < cmp.months.size(); ++m) {
                if (got.monthCosts[m] != Money() ||
                    expected[row].months.count(cmp.months[m].year * 12U + cmp.months[m].month -
                                               1U) != 0) {
                    months[cmp.months[m].year * 12U + cmp.months[m].month - 1U] = got.monthCosts[m];
                }
            }
            EXPECT_EQ(months, expected[row].months);
        }
        // The cheapest of the tariffs that priced the most calls.
        int marked = 0;
        for (const TariffComparisonRow& row : cmp.tariffs) {
            marked += row.cheapest ? 1 : 0;
        }
        EXPECT_EQ(marked, 1);
        EXPECT_EQ(cmp.tariffs[0].units, entries.totals.units);
        EXPECT_EQ(cmp.tariffs[0].costs, entries.totals.costs);
    }
}

TEST_F(TariffComparisonTest, UnpriceableCallsAreCountedAndTheFirstNamed) {
    CallRecord city;
    city.date = {12, 6, 1996};
    city.startTime = {10, 0, 0};
    city.duration = {0, 1, 0};
    city.units = 1;
    city.costs = Money::fromCents(12);
    CallRecord own = city;
    own.callKind = CallKind::Own;
    own.infoText = "Sparen 1";
    CallRecord gone = own;
    gone.infoText = "Alter Tarif";
    CallRecord badDate = city;
    badDate.date = {30, 2, 1997};
    QByteArray unknownZone = logEntryLine(city);
    unknownZone.replace("City", "Mond");
    QByteArray longCall = logEntryLine(city);
    longCall.replace("00:01:00", "25:00:00");

    QByteArray text = logHeaderLine() + "\r\n" + logDoubleRuleLine() + "\r\n";
    const QList<QByteArray> lines{logEntryLine(city), logEntryLine(badDate), unknownZone,
                                  logEntryLine(gone), logEntryLine(own),     longCall,
                                  logEntryLine(gone), logEntryLine(badDate)};
    for (const QByteArray& line : lines) {
        text += line + "\r\n";
    }
    writeBytes(m_log.logPath(), text + logRuleLine() + "\r\n");
    const LogEntries entries = read();
    ASSERT_EQ(entries.entries.size(), 8U);

    // No usable length at 10 o'clock: the meter would refuse the start.
    OwnTariff closed = namedTariff("Zu", 3);
    closed.hours[10].unitSeconds = 0.0F;
    const TariffComparison cmp =
        compareTariffs(entries, all(entries), {m_own[0], closed}, ComparisonOptions{});
    EXPECT_EQ(cmp.unpricedCalls, 6U);
    const std::vector<std::pair<std::uint32_t, UnpricedReason>> named{
        {4, UnpricedReason::UnknownBegin},
        {5, UnpricedReason::UnknownZone},
        {6, UnpricedReason::OwnTariffMissing},
        {8, UnpricedReason::UnknownBegin},
        {9, UnpricedReason::OwnTariffMissing}};
    ASSERT_EQ(cmp.namedUnpriced.size(), named.size());
    for (std::size_t i = 0; i < named.size(); ++i) {
        EXPECT_EQ(cmp.namedUnpriced[i].lineNumber, named[i].first);
        EXPECT_EQ(cmp.namedUnpriced[i].reason, named[i].second);
    }
    // As metered: the city call and the own one; public: the city call alone; own tariffs
    // also price the unknown zone and the calls of the missing tariff.
    EXPECT_EQ(cmp.tariffs[0].calls, 2U);
    EXPECT_EQ(cmp.tariffs[0].unpriced, 6U);
    EXPECT_EQ(cmp.tariffs[1].calls, 1U);
    EXPECT_EQ(cmp.tariffs[1].unpriced, 7U);
    EXPECT_EQ(cmp.tariffs[2].calls, 5U);
    EXPECT_EQ(cmp.tariffs[3].calls, 0U);
    EXPECT_EQ(cmp.tariffs[3].unpriced, 8U);
    EXPECT_TRUE(cmp.tariffs[2].cheapest);
    EXPECT_EQ(unpricedReasonText(UnpricedReason::UnknownZone), QStringLiteral("Zone unbekannt"));
}

TEST_F(TariffComparisonTest, CancelStopsAndProgressReachesTheEnd) {
    for (int i = 0; i < 3; ++i) {
        log(metered(ids::main::Fern, -1, {}, momentAt(12, 6, 1996, 9, i, 0), 200));
    }
    const LogEntries entries = read();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    ComparisonOptions options;
    options.progress = [&seen](std::uint64_t done, std::uint64_t total) {
        seen.emplace_back(done, total);
    };
    const TariffComparison done = compareTariffs(entries, all(entries), m_own, options);
    EXPECT_FALSE(done.cancelled);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(std::uint64_t{3}, std::uint64_t{3}));

    std::atomic<bool> cancel{true};
    options.cancel = &cancel;
    seen.clear();
    const TariffComparison cancelled = compareTariffs(entries, all(entries), m_own, options);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.tariffs[0].calls, 0U);
    EXPECT_TRUE(seen.empty());
    for (const TariffComparisonRow& row : cancelled.tariffs) {
        EXPECT_FALSE(row.cheapest);
    }
}

TEST_F(TariffComparisonTest, CsvHoldsTheTableAndTheMonths) {
    log(metered(ids::main::City, -1, {}, momentAt(12, 6, 1996, 10, 0, 0), 100));
    log(metered(ids::main::City, -1, {}, momentAt(2, 7, 1996, 10, 0, 0), 10));
    const LogEntries entries = read();
    OwnTariff formula = namedTariff("=Summe", 4);
    for (TariffSlot& slot : formula.hours) {
        slot = {60.0F, 0.5F};
    }
    const QByteArray csv = comparisonCsv(compareTariffs(entries, all(entries), {formula}));
    const QList<QByteArray> records = csv.split('\n');
    ASSERT_GE(records.size(), 8);
    EXPECT_EQ(records[0], "\xEF\xBB\xBFTarif;Gespräche;Einheiten;Kosten (DM);Unterschied zu den "
                          "tatsächlichen Kosten (DM);Unsicher;Nicht berechnet;Günstigster\r");
    EXPECT_EQ(records[1], "Wie gemessen;2;3;0,36;0,00;0;0;\r");
    EXPECT_EQ(records[2], "Öffentlicher Tarif;2;3;0,36;0,00;0;0;ja\r");
    EXPECT_EQ(records[3], "'=Summe;2;3;1,50;1,14;0;0;\r");
    EXPECT_EQ(records[4], "\r");
    EXPECT_EQ(records[5], "Monat;Wie gemessen (DM);Öffentlicher Tarif (DM);'=Summe (DM)\r");
    EXPECT_EQ(records[6], "06.1996;0,24;0,24;1,00\r");
    EXPECT_EQ(records[7], "07.1996;0,12;0,12;0,50\r");
}

} // namespace
} // namespace varnoli::test
