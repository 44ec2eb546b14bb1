/*
 * Compares what compareTariffs and compareLogFile make of a call log with figures from the
 * program's own meter. Calls are priced by quoteCall, appended through CallLog, read back with
 * loadLogEntries and then compared, so writer and reader are tested along; some tests put the
 * log's text together line by line instead. In a comparison row 0 holds the logged figures, row 1
 * the calls under their own tariffs, row 2 the public tariff, and from row 3 the own tariffs in
 * the order passed. Calls must be logged before read(), which takes the file as it then stands.
 */
#include "engine/calendar.h"
#include "engine/call_quote.h"
#include "engine/call_reprice.h"
#include "store/call_log.h"
#include "store/log_entries.h"
#include "store/tariff_comparison.h"
#include "store_fixture.h"
#include "tests/support/moments.h"
#include "tests/support/zone.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <iterator>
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
        // About one hour in twelve gets length 0, with which the meter refuses to start; the
        // others lie between 0.7 and 300.6 seconds. No length is drawn for a 0, so the draws
        // behind it shift.
        slot.unitSeconds = kind == 0 ? 0.0F : static_cast<float>(random() % 3000) / 10.0F + 0.7F;
        // Six decimals: sums of the log's cents and of exact prices part.
        slot.unitPrice = static_cast<float>(random() % 250000) / 1e6F;
    }
    const std::string n(name);
    std::copy(n.begin(), n.end(), t.name.begin());
    return t;
}

// Query and quote stay together so that a test can price the same call again under another tariff
// by changing only the query.
struct Call {
    CallQuery query;
    CallQuote quote;
};

// Metered by the program's meter on the simulated clock, pressed and stopped pressMs and
// stopMs after their ticks.
Call metered(int button, int country, const std::optional<OwnTariff>& own, const DateTime& begin,
             std::uint32_t duration, std::int64_t pressMs = 0, std::int64_t stopMs = 0) {
    Call c;
    c.query.button = button;
    c.query.country = country;
    c.query.ownTariff = own;
    c.query.begin = begin;
    c.query.durationSeconds = duration;
    c.query.pressMs = pressMs;
    c.query.stopMs = stopMs;
    c.quote = quoteCall(c.query);
    return c;
}

// The calls go through the program's own log writer and are read back by the log reader.
class TariffComparisonTest : public StoreFixture {
protected:
    TariffComparisonTest() : StoreFixture(Folders::InMemory) {}

    void SetUp() override {
        StoreFixture::SetUp();
        // Own calls are matched to these by name, as the test with Alter Tarif shows. The second
        // name holds a semicolon, which is also the separator of the CSV output.
        m_own = {namedTariff("Sparen 1", 7), namedTariff("Moldau (Republik) & Co;", 8),
                 namedTariff("Nacht", 9)};
    }

    void log(const Call& call) {
        // ASSERT leaves the function at once, so m_calls gets only calls that reached the file,
        // and in file order.
        ASSERT_TRUE(call.quote.started) << call.quote.refusal;
        ASSERT_EQ(m_log.appendCallToLog(call.quote.record, [](const QString&) { return true; }),
                  AppendOutcome::Logged);
        m_calls.push_back(call);
    }
    // For altered records; m_calls is left alone, so after such a call its indexes no longer match
    // those of the entries.
    void log(const CallRecord& record) {
        ASSERT_EQ(m_log.appendCallToLog(record, [](const QString&) { return true; }),
                  AppendOutcome::Logged);
    }

    LogEntries read() {
        LogEntries entries;
        // EXPECT rather than ASSERT, as ASSERT needs a function that returns void. A line the
        // reader could not parse fails the test here instead of just being absent from the sums.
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

// Logs the meter wrote itself: every kind of call across the edges of the tariff (hour
// changes, midnight into a holiday, the day after 1 May, New Year's Eve, a weekend, both
// changes of summer time), calls from 0 s to 50 h, pressed and stopped anywhere within their
// seconds. "Wie gemessen" is the log's figures, and every call priced again under its own
// tariff gives its logged units and costs or is marked with a range that holds them.
// Each begin is a log and a test of its own; the press moments are drawn from one stream for
// all of them.
const DateTime kEdgeBegins[] = {
    momentAt(12, 6, 1996, 8, 58, 30),  momentAt(23, 12, 1996, 23, 50, 0),
    momentAt(1, 5, 1997, 23, 30, 0),   momentAt(31, 12, 1996, 23, 59, 0),
    momentAt(14, 6, 1996, 23, 0, 0),   momentAt(19, 5, 1997, 17, 59, 40),
    momentAt(3, 10, 1996, 7, 59, 59),  momentAt(30, 3, 1997, 1, 59, 30),
    momentAt(26, 10, 1997, 1, 59, 30), momentAt(26, 10, 1997, 2, 59, 30),
    momentAt(30, 4, 2028, 8, 0, 0)};

class TariffEdgesLog : public TariffComparisonTest, public testing::WithParamInterface<int> {};

TEST_P(TariffEdgesLog, HasItsOwnFiguresAndEveryRecomputedCallHoldsThem) {
    // The two nights of the summer time change exist only in a zone that has them, so the
    // machine's own zone must not count.
    const ScopedZone zone("Europe/Berlin");
    std::mt19937 random(26);
    // 93,599 s is 25:59:59 and 180,000 s is 50 hours, so the logged duration loses one and two
    // whole days and the re-pricing has to find them from the units.
    const std::uint32_t durations[] = {0, 45, 90, 185, 3700, 7300, 93'599, 180'000};
    // Earlier begins are run through too, only to use up their random numbers; begin 3 thus gets
    // the same press moments whether its test runs alone or with the others.
    for (int k = 0; k <= GetParam(); ++k) {
        const DateTime& begin = kEdgeBegins[k];
        const bool mine = k == GetParam();
        for (const std::uint32_t duration : durations) {
            const auto call = [&](int button, int country, const std::optional<OwnTariff>& own) {
                // Drawn before the test for mine, so that skipped begins use up just as many
                // numbers.
                const auto pressMs = static_cast<std::int64_t>(random() % 1000);
                const auto stopMs = static_cast<std::int64_t>(random() % 1000);
                if (mine) {
                    const Call c = metered(button, country, own, begin, duration, pressMs, stopMs);
                    // An own tariff may have length 0 at the hour of the call and refuse it. A
                    // refusal on another button goes on to log(), which fails the test.
                    if (button != ids::main::Own || c.quote.started) {
                        log(c);
                    }
                }
            };
            for (int b = ids::main::City; b <= ids::main::Fern; ++b) {
                call(b, -1, {});
            }
            for (const int country : {5, 6, 21, 29, 47, 49, 58, 59, 61, 79}) {
                call(ids::main::Abroad, country, {});
            }
            for (const OwnTariff& t : m_own) {
                call(ids::main::Own, -1, t);
            }
        }
    }
    const LogEntries entries = read();
    ASSERT_EQ(entries.entries.size(), m_calls.size());

    const TariffComparison cmp = compareTariffs(entries, all(entries), m_own);
    ASSERT_EQ(cmp.tariffs.size(), 3U + m_own.size());
    const TariffComparisonRow& logged = cmp.tariffs[0];
    EXPECT_EQ(logged.kind, ComparedTariff::AsMetered);
    EXPECT_EQ(logged.calls, m_calls.size());
    EXPECT_EQ(logged.units, entries.totals.units);
    EXPECT_EQ(logged.costs, entries.totals.costs);
    EXPECT_EQ(logged.difference(), Money());
    EXPECT_EQ(logged.uncertain, 0U);

    const TariffComparisonRow& recomputed = cmp.tariffs[1];
    EXPECT_EQ(recomputed.kind, ComparedTariff::Recomputed);
    EXPECT_EQ(recomputed.name, QStringLiteral("Nachgerechnet"));
    EXPECT_EQ(recomputed.calls, m_calls.size());
    // A call in doubt still agrees when its logged figures lie within its range, so all calls
    // agree although some are uncertain.
    EXPECT_EQ(recomputed.agreeing, m_calls.size());
    EXPECT_EQ(recomputed.disagreeing, 0U);
    // The log keeps whole seconds and not the press and stop moments, so some calls near the edge
    // of a unit must be in doubt; if all were, the range would say nothing.
    EXPECT_GT(recomputed.uncertain, 0U);
    EXPECT_LT(recomputed.uncertain, m_calls.size());
    EXPECT_LE(recomputed.fewestUnits, entries.totals.units);
    EXPECT_GE(recomputed.mostUnits, entries.totals.units);
    EXPECT_EQ(cmp.unpricedCalls, 0U);
    EXPECT_EQ(cmp.unrecomputedCalls, 0U);

    // One call at a time: a call the re-pricing is sure of has exactly the logged figures.
    std::uint64_t sure = 0;
    // Sums can hide errors that cancel out, so each entry is compared alone as a selection of one.
    for (std::uint32_t i = 0; i < entries.entries.size(); ++i) {
        const TariffComparison one = compareTariffs(entries, {i}, m_own);
        const TariffComparisonRow& r = one.tariffs[1];
        const LogRow e = entries.entries[i];
        ASSERT_EQ(r.calls, 1U) << "line " << e.lineNumber;
        ASSERT_EQ(r.agreeing, 1U) << "line " << e.lineNumber;
        if (r.uncertain == 0) {
            ++sure;
            EXPECT_EQ(r.units, e.units) << "line " << e.lineNumber;
            EXPECT_EQ(r.costs, e.costs) << "line " << e.lineNumber;
        }
    }
    // Guards the loop above: if nearly all calls were marked uncertain, hardly one exact
    // comparison would have been made.
    EXPECT_GT(sure, m_calls.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Begins, TariffEdgesLog,
                         testing::Range(0, static_cast<int>(std::size(kEdgeBegins))),
                         [](const testing::TestParamInfo<int>& info) {
                             // The name has 15 characters, as 19960612_085830 for the first begin,
                             // well within the 32 bytes. GoogleTest accepts only letters, digits
                             // and underscores in it.
                             const DateTime& t = kEdgeBegins[info.param];
                             char name[32];
                             std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d",
                                           int{t.year}, int{t.month}, int{t.day}, int{t.hour},
                                           int{t.minute}, int{t.second});
                             return std::string(name);
                         });

// The log keeps the duration less whole days: a 26-hour call is placed by its units; a call
// whose units fit no number of days is not priced; one its tariff cannot reach within its
// logged seconds disagrees.
TEST_F(TariffComparisonTest, LongCallsArePlacedByWholeDays) {
    const ScopedZone zone("Europe/Berlin");
    const Call longCall = metered(ids::main::Fern, -1, {}, momentAt(30, 4, 2028, 8, 0, 0), 93'599);
    // 93,599 s is a day and 1:59:59, and only 1:59:59 goes into the record. The day has to be
    // recovered from the units.
    ASSERT_EQ(longCall.quote.record.duration.hour, 1);
    log(longCall);
    CallRecord between = longCall.quote.record;
    between.units = 2000; // more than 1:59:59 can give, fewer than a day more
    log(between);
    CallRecord tooFew = longCall.quote.record;
    // Fewer than even 1:59:59 gives. Adding days would only raise the count, so the call is priced
    // without one and disagrees instead of being left out.
    tooFew.units = 3;
    log(tooFew);
    CallRecord endless = longCall.quote.record;
    endless.units = 50'000'000; // more than the longest call the log can mean
    log(endless);

    const LogEntries entries = read();
    const TariffComparison cmp = compareTariffs(entries, all(entries), {});
    const TariffComparisonRow& recomputed = cmp.tariffs[1];
    EXPECT_EQ(recomputed.calls, 2U);
    EXPECT_EQ(recomputed.agreeing, 1U);
    EXPECT_EQ(recomputed.disagreeing, 1U);
    ASSERT_EQ(cmp.unpricedCalls, 2U);
    EXPECT_EQ(cmp.namedUnpriced[0].reason, UnpricedReason::DaysUnknown);
    EXPECT_EQ(cmp.namedUnpriced[0].lineNumber, 4U);
    EXPECT_EQ(cmp.namedUnpriced[1].reason, UnpricedReason::DaysUnknown);
    EXPECT_EQ(cmp.namedUnpriced[1].lineNumber, 6U);
    EXPECT_EQ(cmp.tariffs[0].calls, 4U);
    EXPECT_EQ(cmp.tariffs[2].unpriced, 2U);
    // The long call counts in April, the month it began.
    ASSERT_FALSE(cmp.months.empty());
    // It ends on 1 May at 9:59:59, so counting by the end would give month 5.
    EXPECT_EQ(cmp.months[0].month, 4U);
}

// Logged figures the re-pricing cannot reach: fewer units than the call's seconds give
// disagree; more than they give, and fewer than a day more, fit no duration.
TEST_F(TariffComparisonTest, ALoggedFigureOutsideTheRangeDisagrees) {
    const DateTime begin = momentAt(12, 6, 1996, 10, 0, 0); // City: 90-s units
    log(metered(ids::main::City, -1, {}, begin, 60));
    // Pressed 999 ms after its tick and stopped right on one, the call lasts 89.001 s and takes
    // one unit. The log says 90 s, which may stand for anything between 89.001 and 90.999 s, so
    // one or two units are possible.
    const Call unsure = metered(ids::main::City, -1, {}, begin, 90, 999, 0);
    ASSERT_EQ(unsure.quote.record.units, 1U);
    log(unsure);
    // 185 s begins a third 90-second unit wherever the press and stop fell, so 2 logged units lie
    // outside the range.
    CallRecord fewer = metered(ids::main::City, -1, {}, begin, 185).quote.record;
    ASSERT_EQ(fewer.units, 3U);
    fewer.units -= 1;
    fewer.costs = Money::fromCents(24);
    log(fewer);
    CallRecord more = unsure.quote.record;
    // 3 units are above the range of 1 to 2 and far below what a further day would add, so no
    // length fits.
    more.units += 2;
    more.costs += Money::fromCents(24);
    log(more);

    const LogEntries entries = read();
    const TariffComparison cmp = compareTariffs(entries, all(entries), {});
    const TariffComparisonRow& recomputed = cmp.tariffs[1];
    EXPECT_EQ(recomputed.calls, 3U);
    EXPECT_EQ(recomputed.uncertain, 1U);
    EXPECT_EQ(recomputed.agreeing, 2U);
    EXPECT_EQ(recomputed.disagreeing, 1U);
    // Fewest is 1 + 1 + 3 and most 1 + 2 + 3: the ranges are summed even for the call that
    // disagrees.
    EXPECT_EQ(recomputed.fewestUnits, 5U);
    EXPECT_EQ(recomputed.mostUnits, 6U);
    ASSERT_EQ(cmp.unpricedCalls, 1U);
    EXPECT_EQ(cmp.namedUnpriced[0].reason, UnpricedReason::DaysUnknown);
    EXPECT_EQ(cmp.tariffs[0].calls, 4U);
    EXPECT_EQ(cmp.tariffs[0].units, entries.totals.units);
    EXPECT_EQ(cmp.tariffs[0].difference(), Money());
    EXPECT_EQ(cmp.tariffs[2].uncertain, 1U);
}

// A tie in cents goes to the tariff that is cheaper in exact money.
TEST_F(TariffComparisonTest, ATieInCentsIsDecidedInExactMoney) {
    log(metered(ids::main::City, -1, {}, momentAt(12, 6, 1996, 10, 0, 0), 10));
    const LogEntries entries = read();
    OwnTariff dearer = namedTariff("Teurer", 1);
    OwnTariff cheaper = namedTariff("Billiger", 2);
    for (std::size_t h = 0; h < 24; ++h) {
        // A 10 s call takes one unit, 0.98 or 0.50 cents, and both rows show the same costs in
        // cents. The dearer tariff is passed first, so a tie left to the order would mark the
        // wrong row.
        dearer.hours[h] = {60.0F, 0.0098F};
        cheaper.hours[h] = {60.0F, 0.0050F};
    }
    const TariffComparison cmp = compareTariffs(entries, all(entries), {dearer, cheaper});
    ASSERT_EQ(cmp.tariffs.size(), 5U);
    EXPECT_EQ(cmp.tariffs[3].costs, cmp.tariffs[4].costs);
    EXPECT_FALSE(cmp.tariffs[3].cheapest);
    EXPECT_TRUE(cmp.tariffs[4].cheapest);
}

// The comparison's sums against each call metered second by second under each tariff.
TEST_F(TariffComparisonTest, SumsEqualTheMeterOverRandomCalls) {
    std::mt19937 random(1996);
    const std::int64_t from = absoluteMs(momentAt(1, 1, 1996, 0, 0, 0));
    while (m_calls.size() < 400) {
        // The begin lies on a whole second within 730 days from 1 January 1996. The product
        // 63,072,000 fits into 32 bits; the value is widened before the step to milliseconds,
        // which would not.
        const DateTime begin =
            dateTimeAt(from + static_cast<std::int64_t>(random() % (2U * 365U * 86400U)) * 1000);
        const std::uint32_t duration = random() % 8 == 0 ? random() % 9000 : random() % 600;
        const auto kind = random() % 10;
        // Half the calls go to the four buttons from City on, three in ten abroad and two in ten
        // to the first two own tariffs; the third is only compared, not called.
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

    // Sums of one row, built without compareTariffs. A month's key is year * 12 + month - 1, so
    // June 1996 is 23957 and the map is in order of time.
    struct Expected {
        std::uint64_t calls = 0;
        std::uint64_t units = 0;
        Money costs;
        std::uint64_t unpriced = 0;
        std::map<std::uint32_t, Money> months;
    };
    std::vector<Expected> expected(3 + m_own.size());
    const auto add = [&](std::size_t row, const Call& c, const CallQuote& q) {
        if (!q.started) {
            ++expected[row].unpriced;
            return;
        }
        ++expected[row].calls;
        expected[row].units += q.record.units;
        // Each call is rounded to cents before it is added, as the comparison does; rounding only
        // the sum would give other totals with prices of six decimals.
        const Money cents = Money::fromCents(q.record.costs.roundedCents());
        expected[row].costs += cents;
        expected[row].months[c.quote.record.date.year * 12U + c.quote.record.date.month - 1U] +=
            cents;
    };
    // The likeliest figures: pressed and stopped half a second after their ticks.
    const auto likeliest = [](CallQuery q) {
        // With equal offsets the call lasts exactly its logged seconds, 500 ms in and 500 ms out.
        q.pressMs = 500;
        q.stopMs = 500;
        q.wantUnits = false;
        return quoteCall(q);
    };
    for (const Call& c : m_calls) {
        const CallQuote own = likeliest(c.query);
        add(1, c, own);
        // An own call names no public zone, so the public tariff cannot price it. For the other
        // calls the public tariff is their own one, so both rows get the same quote.
        if (c.query.ownTariff) {
            ++expected[2].unpriced;
        } else {
            add(2, c, own);
        }
        for (std::size_t k = 0; k < m_own.size(); ++k) {
            CallQuery q = c.query;
            // Button and tariff change; begin and duration stay. A tariff with length 0 at that
            // hour refuses, which add() counts as unpriced.
            q.button = ids::main::Own;
            q.ownTariff = m_own[k];
            add(3 + k, c, likeliest(q));
        }
    }

    for (const int threads : {1, 4}) {
        ComparisonOptions options;
        options.threads = threads;
        const TariffComparison cmp = compareTariffs(entries, all(entries), m_own, options);
        ASSERT_EQ(cmp.tariffs.size(), expected.size());
        for (std::size_t row = 1; row < expected.size(); ++row) {
            const TariffComparisonRow& got = cmp.tariffs[row];
            SCOPED_TRACE(got.name.toStdString());
            EXPECT_EQ(got.calls, expected[row].calls);
            EXPECT_EQ(got.units, expected[row].units);
            EXPECT_EQ(got.costs, expected[row].costs);
            EXPECT_EQ(got.unpriced, expected[row].unpriced);
            std::map<std::uint32_t, Money> months;
            for (std::size_t m = 0; m < cmp.months.size(); ++m) {
                // cmp.months holds the months of the whole comparison, so a row can have zeros in
                // months without a call of its own. Those are left out, while a month expected
                // with zero costs is kept, or the maps would differ.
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
    // Mond is as long as City, and 25:00:00 below as long as 00:01:00, so the columns stay in
    // place.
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
    // Each entry starts at 10:00, so this tariff prices none of them.
    closed.hours[10].unitSeconds = 0.0F;
    const TariffComparison cmp =
        compareTariffs(entries, all(entries), {m_own[0], closed}, ComparisonOptions{});
    // Priced by no tariff: the dates and the duration no calendar has.
    EXPECT_EQ(cmp.unpricedCalls, 3U);
    const std::vector<std::pair<std::uint32_t, UnpricedReason>> named{
        {4, UnpricedReason::UnknownBegin},
        {8, UnpricedReason::UnknownBegin},
        {10, UnpricedReason::UnknownBegin}};
    ASSERT_EQ(cmp.namedUnpriced.size(), named.size());
    for (std::size_t i = 0; i < named.size(); ++i) {
        EXPECT_EQ(cmp.namedUnpriced[i].lineNumber, named[i].first);
        EXPECT_EQ(cmp.namedUnpriced[i].reason, named[i].second);
    }
    // Priced by the own tariffs, but not by their own one.
    EXPECT_EQ(cmp.unrecomputedCalls, 3U);
    const std::vector<std::pair<std::uint32_t, UnpricedReason>> unrecomputed{
        {5, UnpricedReason::UnknownZone},
        {6, UnpricedReason::OwnTariffMissing},
        {9, UnpricedReason::OwnTariffMissing}};
    ASSERT_EQ(cmp.namedUnrecomputed.size(), unrecomputed.size());
    for (std::size_t i = 0; i < unrecomputed.size(); ++i) {
        EXPECT_EQ(cmp.namedUnrecomputed[i].lineNumber, unrecomputed[i].first);
        EXPECT_EQ(cmp.namedUnrecomputed[i].reason, unrecomputed[i].second);
    }
    // The log's figures: every entry. Recomputed: the city call and the own one; public: the
    // city call alone; own tariffs also price the unknown zone and the calls of the missing
    // tariff.
    EXPECT_EQ(cmp.tariffs[0].calls, 8U);
    EXPECT_EQ(cmp.tariffs[0].unpriced, 0U);
    EXPECT_EQ(cmp.tariffs[1].calls, 2U);
    EXPECT_EQ(cmp.tariffs[1].unpriced, 6U);
    EXPECT_EQ(cmp.tariffs[2].calls, 1U);
    EXPECT_EQ(cmp.tariffs[2].unpriced, 7U);
    EXPECT_EQ(cmp.tariffs[3].calls, 5U);
    EXPECT_EQ(cmp.tariffs[4].calls, 0U);
    EXPECT_EQ(cmp.tariffs[4].unpriced, 8U);
    // It prices 5 calls against 2, 1 and 0 for rows 1, 2 and 4; more priced calls count before
    // lower costs.
    EXPECT_TRUE(cmp.tariffs[3].cheapest);
    EXPECT_EQ(unpricedReasonText(UnpricedReason::UnknownZone), QStringLiteral("Zone unbekannt"));
}

// Lines ahead of the first line that begins with "=" are the head, however many and wherever
// the log is parted for reading: entry lines there are not compared, and the lines behind are
// named by their place in the file.
TEST_F(TariffComparisonTest, TheHeadStaysTheHeadWhereverTheLogIsParted) {
    CallRecord city;
    city.date = {12, 6, 1996};
    city.startTime = {10, 0, 0};
    city.duration = {0, 1, 0};
    city.units = 1;
    city.costs = Money::fromCents(12);
    CallRecord badDate = city;
    badDate.date = {30, 2, 1997};
    QByteArray text = logHeaderLine() + "\r\n";
    for (int i = 0; i < 20; ++i) {
        text += logEntryLine(city) + "\r\n";
    }
    text += logDoubleRuleLine() + "\r\n" + logEntryLine(city) + "\r\n" + logEntryLine(badDate) +
            "\r\n" + logEntryLine(city) + "\r\n";
    writeBytes(m_log.logPath(), text);
    // A range of 1 or 100 bytes begins many times inside the head, where its own bytes do not tell
    // that the double rule is still to come.
    for (const qint64 rangeBytes : {qint64{1}, qint64{100}, kLogRangeBytes}) {
        SCOPED_TRACE(rangeBytes);
        ComparisonOptions options;
        options.rangeBytes = rangeBytes;
        TariffComparison cmp;
        ASSERT_EQ(compareLogFile(m_log.logPath(), {}, m_own, cmp, options), LogReadStatus::Ok);
        EXPECT_EQ(cmp.calls, 3U);
        ASSERT_EQ(cmp.namedUnpriced.size(), 1U);
        EXPECT_EQ(cmp.namedUnpriced[0].lineNumber, 24U);
    }
    // A log that is all head holds no call.
    writeBytes(m_log.logPath(), logHeaderLine() + "\r\n" + logEntryLine(city) + "\r\n");
    ComparisonOptions options;
    options.rangeBytes = 1;
    TariffComparison none;
    ASSERT_EQ(compareLogFile(m_log.logPath(), {}, m_own, none, options), LogReadStatus::Ok);
    EXPECT_EQ(none.calls, 0U);
}

// The log read in pieces and priced as they come gives the comparison of the loaded log: every
// figure, the months and the unpriced calls named in file order, whatever the pieces' size,
// for all entries and for a selection.
TEST_F(TariffComparisonTest, TheLogReadInPiecesComparesAsTheLoadedOne) {
    const ScopedZone zone("Europe/Berlin");
    std::mt19937 random(7);
    const std::int64_t from = absoluteMs(momentAt(1, 1, 1996, 0, 0, 0));
    while (m_calls.size() < 40) {
        const DateTime begin =
            dateTimeAt(from + static_cast<std::int64_t>(random() % (2U * 365U * 86400U)) * 1000);
        const auto kind = random() % 3;
        const Call c = kind == 0   ? metered(ids::main::Region50, -1, {}, begin, random() % 900)
                       : kind == 1 ? metered(ids::main::Abroad, 21, {}, begin, random() % 900)
                                   : metered(ids::main::Own, -1, m_own[1], begin, random() % 900);
        if (c.quote.started) {
            log(c);
        }
        // Reached at 9, 18, 27 and 36 logged calls. At 18 and 36 the entry also becomes an own
        // call of a tariff not passed in. Logging a record leaves m_calls as it is, so these do
        // not count towards the 40.
        if (m_calls.size() % 9 == 0) {
            CallRecord odd = c.quote.record; // fits no duration, or no tariff
            odd.units += 100'000;
            odd.callKind = m_calls.size() % 2 == 0 ? CallKind::Own : odd.callKind;
            odd.infoText = "Alter Tarif";
            log(odd);
        }
    }
    const LogEntries entries = read();
    const auto same = [](const TariffComparison& a, const TariffComparison& b) {
        // The CSV covers the figures shown, in cents; line numbers, reasons and exact costs are
        // not in it and are compared one by one.
        EXPECT_EQ(comparisonCsv(a), comparisonCsv(b));
        EXPECT_EQ(a.calls, b.calls);
        EXPECT_EQ(a.unpricedCalls, b.unpricedCalls);
        EXPECT_EQ(a.unrecomputedCalls, b.unrecomputedCalls);
        ASSERT_EQ(a.namedUnpriced.size(), b.namedUnpriced.size());
        for (std::size_t i = 0; i < a.namedUnpriced.size(); ++i) {
            EXPECT_EQ(a.namedUnpriced[i].lineNumber, b.namedUnpriced[i].lineNumber);
            EXPECT_EQ(a.namedUnpriced[i].reason, b.namedUnpriced[i].reason);
        }
        ASSERT_EQ(a.namedUnrecomputed.size(), b.namedUnrecomputed.size());
        for (std::size_t i = 0; i < a.namedUnrecomputed.size(); ++i) {
            EXPECT_EQ(a.namedUnrecomputed[i].lineNumber, b.namedUnrecomputed[i].lineNumber);
            EXPECT_EQ(a.namedUnrecomputed[i].reason, b.namedUnrecomputed[i].reason);
        }
        for (std::size_t row = 0; row < a.tariffs.size() && row < b.tariffs.size(); ++row) {
            EXPECT_EQ(a.tariffs[row].exactCosts, b.tariffs[row].exactCosts);
        }
    };
    const TariffComparison loaded = compareTariffs(entries, all(entries), m_own);
    // Without odd entries the lists of named calls would be empty on both sides and prove nothing.
    ASSERT_GE(loaded.unpricedCalls + loaded.unrecomputedCalls, 2U);
    std::vector<std::uint32_t> odd;
    for (std::uint32_t i = 0; i < entries.entries.size(); ++i) {
        if (entries.entries[i].lineNumber % 2 == 1) {
            odd.push_back(i);
        }
    }
    const TariffComparison oddLoaded = compareTariffs(entries, odd, m_own);
    // Parted into ranges of a line or a few (several a thread) or read whole by one thread.
    struct Reading {
        std::size_t batch;
        qint64 rangeBytes;
        int threads;
    };
    for (const Reading reading : {Reading{1, kLogRangeBytes, 4}, Reading{3, kLogRangeBytes, 1},
                                  Reading{64 * 1024, kLogRangeBytes, 4}, Reading{1, 1, 4},
                                  Reading{2, 300, 3}, Reading{64 * 1024, 1, 64}}) {
        SCOPED_TRACE(testing::Message()
                     << reading.batch << " " << reading.rangeBytes << " " << reading.threads);
        ComparisonOptions options;
        options.batchEntries = reading.batch;
        options.rangeBytes = reading.rangeBytes;
        options.threads = reading.threads;
        TariffComparison piecewise;
        ASSERT_EQ(compareLogFile(m_log.logPath(), {}, m_own, piecewise, options),
                  LogReadStatus::Ok);
        same(piecewise, loaded);
        // piecewise still holds the first result, so the function has to replace what it is given
        // and not add to it.
        ASSERT_EQ(compareLogFile(
                      m_log.logPath(), [](const LogRow& e) { return e.lineNumber % 2 == 1; }, m_own,
                      piecewise, options),
                  LogReadStatus::Ok);
        same(piecewise, oddLoaded);
    }
    TariffComparison none;
    EXPECT_EQ(compareLogFile(m_log.logPath() + QStringLiteral(".fehlt"), {}, m_own, none),
              LogReadStatus::Missing);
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

    // Set before the start, so no call is priced, no progress is told and no row can be the
    // cheapest.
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
    // A name beginning with = would be taken for a formula by a spreadsheet; the export puts an
    // apostrophe before it.
    OwnTariff formula = namedTariff("=Summe", 4);
    for (TariffSlot& slot : formula.hours) {
        slot = {60.0F, 0.5F};
    }
    const QByteArray csv = comparisonCsv(compareTariffs(entries, all(entries), {formula}));
    // Records end in CR LF, so splitting at LF leaves the CR at the end of each expected text.
    const QList<QByteArray> records = csv.split('\n');
    ASSERT_GE(records.size(), 9);
    // The first three bytes are the UTF-8 byte order mark, by which spreadsheets recognise the
    // encoding of the umlauts.
    EXPECT_EQ(records[0], "\xEF\xBB\xBFTarif;Gespräche;Einheiten;Kosten (DM);Unterschied zu den "
                          "tatsächlichen Kosten (DM);Unsicher;Nicht berechnet;Günstigster;"
                          "Einheiten mindestens;Einheiten höchstens;Kosten mindestens (DM);"
                          "Kosten höchstens (DM);Nachgerechnet gleich;Nachgerechnet abweichend\r");
    // 100 s are 2 City units of 90 s, 10 s are 1, at 12 cents each: 0,36. The last two columns are
    // filled only for the recomputed row.
    EXPECT_EQ(records[1], "Wie gemessen;2;3;0,36;0,00;0;0;;3;3;0,36;0,36;;\r");
    EXPECT_EQ(records[2], "Nachgerechnet;2;3;0,36;0,00;0;0;;3;3;0,36;0,36;2;0\r");
    EXPECT_EQ(records[3], "Öffentlicher Tarif;2;3;0,36;0,00;0;0;ja;3;3;0,36;0,36;;\r");
    // Units of 60 s at 0,50: 2 + 1 units cost 1,50, which is 1,14 above the logged 0,36.
    EXPECT_EQ(records[4], "'=Summe;2;3;1,50;1,14;0;0;;3;3;1,50;1,50;;\r");
    EXPECT_EQ(records[5], "\r");
    EXPECT_EQ(records[6],
              "Monat;Wie gemessen (DM);Nachgerechnet (DM);Öffentlicher Tarif (DM);'=Summe (DM)\r");
    EXPECT_EQ(records[7], "06.1996;0,24;0,24;0,24;1,00\r");
    EXPECT_EQ(records[8], "07.1996;0,12;0,12;0,12;0,50\r");
}

} // namespace
} // namespace varnoli::test
