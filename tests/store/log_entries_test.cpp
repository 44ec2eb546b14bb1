/*
 * Covers the call log from its text lines to its exports. Lines made by logEntryLine are read by
 * LogEntriesReader or loadLogEntries into LogEntries, whose rows refer to shared places, holidays
 * and texts; filterEntries picks row numbers, and summarize and the CSV functions work on those.
 * Reading in two halves has to give what reading in one go gives, and bad files or too little
 * memory have to end in a status. The save tests make chosen steps of a write fail and check that
 * the old file survives.
 */
#include "store/csv_export.h"
#include "store/log_entries.h"
#include "store/log_statistics.h"
#include "store/safe_file.h"
#include "store/verified_write.h"
#include "store_fixture.h"
#include "tests/support/memory_limit.h"

#include <QDir>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varnoli::test {
namespace {

// The duration is 2:30, or 150 seconds; sums in later tests count on it unless a test sets its
// own.
CallRecord call(LogDate date, Clock3 begin, std::uint32_t units, std::int64_t cents,
                CallKind kind = CallKind::City, const char* info = "M") {
    CallRecord c;
    c.date = date;
    c.startTime = begin;
    c.duration = {0, 2, 30};
    c.units = units;
    c.costs = Money::fromCents(cents);
    c.callKind = kind;
    c.infoText = info;
    return c;
}

// The line number and the position of the text are compared too, so two rows with the same visible
// figures can still differ.
bool sameRow(const LogRow& a, const LogRow& b) {
    return a.day == b.day && a.month == b.month && a.year == b.year && a.startHour == b.startHour &&
           a.startMinute == b.startMinute && a.startSecond == b.startSecond &&
           a.durationSeconds == b.durationSeconds && a.units == b.units && a.costs == b.costs &&
           a.place == b.place && a.holiday == b.holiday && a.infoOffset == b.infoOffset &&
           a.infoSize == b.infoSize && a.lineNumber == b.lineNumber;
}

// The rows are stored narrow; every value a hand edit may bring, at the edges of the narrow
// fields and beyond them, comes back as it went in, in its place among ordinary rows.
TEST(LogRowsTest, EveryRowComesBackAsStored) {
    LogRow plain;
    plain.day = 21;
    plain.month = 12;
    plain.year = 1996;
    plain.startHour = 9;
    plain.startMinute = 5;
    plain.startSecond = 3;
    plain.durationSeconds = 754;
    plain.units = 7;
    plain.costs = Money::fromCents(84);
    plain.place = 2;
    plain.holiday = 1;
    plain.infoOffset = 40;
    plain.infoSize = 12;
    // Rows that keep this get the next line numbers, as the reader gives them.
    constexpr std::uint32_t kNumbered = 1;
    plain.lineNumber = kNumbered;
    // Each odd row is the ordinary one with only the tested fields changed, so a failure points at
    // those fields.
    const auto with = [&plain](auto change) {
        LogRow r = plain;
        change(r);
        return r;
    };
    // Several values sit on both sides of a limit: day 255 and 256, year 65535 and 70000, a
    // duration of 0xFFFFFFFF and one second more. The first of each pair just fits 8, 16 or 32
    // bits, the second does not.
    const std::vector<LogRow> odd = {
        with([](LogRow& r) {
            r.day = 255;
            r.month = 255;
            r.year = 65535;
        }),
        with([](LogRow& r) { r.day = 256; }),
        with([](LogRow& r) { r.month = 1000; }),
        with([](LogRow& r) { r.year = 70000; }),
        with([](LogRow& r) {
            r.startHour = 300;
            r.startSecond = 99;
        }),
        with([](LogRow& r) { r.startMinute = 4'000'000'000U; }),
        with([](LogRow& r) { r.durationSeconds = 0xFFFFFFFFULL; }),
        with([](LogRow& r) { r.durationSeconds = 0x100000000ULL; }),
        with([](LogRow& r) { r.durationSeconds = ~std::uint64_t{0}; }),
        with([](LogRow& r) {
            r.units = ~0U;
            r.costs = Money::fromMillionths(-Money::kLimit);
        }),
        with([](LogRow& r) { r.infoSize = 255; }),
        with([](LogRow& r) {
            r.infoSize = 1000;
            r.infoOffset = ~0U;
        }),
        with([](LogRow& r) {
            r.place = 100'000;
            r.holiday = 70'000;
        }),
        with([](LogRow& r) { r.lineNumber = 0; }),
        with([](LogRow& r) { r.lineNumber = 200'000; }),
        with([](LogRow& r) { r.lineNumber = ~0U; }),
    };
    LogRows rows;
    std::vector<LogRow> expected;
    std::uint32_t line = 3;
    for (const LogRow& r : odd) {
        // An ordinary row goes before each odd one, so a value that needs more room cannot disturb
        // its neighbours unseen. Rows still holding kNumbered take the running number; those that
        // test line numbers keep 0, 200,000 and the largest value.
        for (const LogRow& row : {plain, r}) {
            LogRow numbered = row;
            if (numbered.lineNumber == kNumbered) {
                numbered.lineNumber = line;
            }
            line += 2;
            rows.push_back(numbered);
            expected.push_back(numbered);
        }
    }
    // More place and holiday pairs than a narrow row can name.
    for (std::uint32_t i = 0; i < 70'000; ++i) {
        // The place differs in each of these rows, so they form 70,000 different pairs, beyond the
        // 65,536 that 16 bits can tell apart.
        LogRow r = plain;
        r.place = i;
        r.holiday = i % 3;
        r.lineNumber = line++;
        rows.push_back(r);
        expected.push_back(r);
    }
    ASSERT_EQ(rows.size(), expected.size());
    std::size_t i = 0;
    // Iterating and indexing are two ways to a row, and both are compared.
    for (const LogRow& r : rows) {
        ASSERT_TRUE(sameRow(r, expected[i])) << "row " << i;
        ASSERT_TRUE(sameRow(rows[i], expected[i])) << "row " << i;
        ++i;
    }
    EXPECT_EQ(i, expected.size());
    // A copy holds the same rows; draining hands them all out in order and leaves none.
    const LogRows copy = rows;
    // Samples spread over the whole range are enough for the copy; the full comparison was made on
    // the original.
    for (i = 0; i < expected.size(); i += 997) {
        ASSERT_TRUE(sameRow(copy[i], expected[i])) << "copied row " << i;
    }
    i = 0;
    rows.drain([&](const LogRow& r) {
        EXPECT_TRUE(sameRow(r, expected[i])) << "drained row " << i;
        ++i;
    });
    EXPECT_EQ(i, expected.size());
    EXPECT_TRUE(rows.empty());
    // The copy was made before the draining and must not lose its rows with the original.
    EXPECT_EQ(copy.size(), expected.size());
}

// A block's values that share a step are kept divided by it: odd, even and large steps, a
// step that only the last row of a block breaks, and negative costs come back as stored.
TEST(LogRowsTest, ValuesWithACommonStepComeBackAsStored) {
    const std::int64_t steps[] = {120'000, 7, 1 << 20, 999'999'999'989, 3 * (1LL << 40)};
    LogRows rows;
    std::vector<LogRow> expected;
    for (const std::int64_t step : steps) {
        for (const bool broken : {false, true}) {
            // The broken value sits at r = 1023, the last of 1024 rows. With step 7 that row costs
            // 7 * (0 - 5) + 1 = -34 millionths, which 7 does not divide, so storing the quotient
            // alone would lose the remainder.
            for (std::uint32_t r = 0; r < 1024; ++r) {
                LogRow row;
                // Units share a step of 5 whatever the outer step is. Durations go up to 12 steps,
                // which for 3 * 2^40 needs more than 32 bits.
                row.units = 5 * (r % 9);
                row.durationSeconds = step * static_cast<std::int64_t>(r % 13);
                row.costs = Money::fromMillionths(step * (static_cast<std::int64_t>(r % 11) - 5) +
                                                  (broken && r == 1023 ? 1 : 0));
                row.lineNumber = static_cast<std::uint32_t>(expected.size() * 2 + 3);
                rows.push_back(row);
                expected.push_back(row);
            }
        }
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(sameRow(rows[i], expected[i])) << "row " << i;
    }
}

QByteArray logOf(const QList<QByteArray>& lines) {
    QByteArray text = logHeaderLine() + "\r\n" + logDoubleRuleLine() + "\r\n";
    for (const QByteArray& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// One feed with all bytes and then finish: what the log reads as without a file or a second
// reader.
LogEntries readBytes(const QByteArray& bytes) {
    LogEntriesReader reader;
    reader.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return reader.finish();
}

// A text that entries repeat is kept once, whether one reader reads the log or two halves.
TEST(LogEntriesReader, RepeatedTextsAreKeptOnce) {
    QList<QByteArray> lines;
    for (int i = 0; i < 3000; ++i) {
        lines << logEntryLine(call({1, 2, 1997}, {8, 0, 0}, 1, 12, CallKind::City,
                                   i % 3 == 0   ? "Oma"
                                   : i % 3 == 1 ? "Büro"
                                                : ""));
    }
    const QByteArray bytes = logOf(lines);
    const LogEntries whole = readBytes(bytes);
    ASSERT_EQ(whole.entries.size(), 3000U);
    // The texts stand end to end without a separator, here 3 + 5 bytes in UTF-8, and an entry
    // finds its own by offset and size. The 1000 entries without a text add nothing.
    EXPECT_EQ(whole.texts, QByteArray("Oma") + QByteArray("Büro"));
    // The cut lies right behind a line feed, so no line is split between the two readers.
    const qsizetype half = bytes.indexOf('\n', bytes.size() / 2) + 1;
    LogEntriesReader head;
    head.feed(bytes.constData(), static_cast<std::size_t>(half));
    // This reader starts among the entries, with no heading before them, and is built with true
    // for that.
    LogEntriesReader tail(true);
    tail.feed(bytes.constData() + half, static_cast<std::size_t>(bytes.size() - half));
    // Both readers have met the same two texts, yet the joined result holds each once. Entries of
    // the tail therefore have to point at the head's texts, which the loop below checks.
    const LogEntries halves = head.finishFollowedBy(tail);
    EXPECT_EQ(halves.texts, whole.texts);
    for (std::size_t i = 0; i < whole.entries.size(); ++i) {
        ASSERT_EQ(halves.info(halves.entries[i]), whole.info(whole.entries[i])) << i;
    }
}

// A record with the texts its line has to read back as. For a call abroad the place joins country
// and zone, as in "Frankreich (Euro 2)".
struct PlaceCase {
    CallRecord record;
    const char* place;
    const char* holiday;
    const char* info;
};

// Writer and reader agree on every kind of zone text, with and without a holiday.
TEST(LogEntriesReader, ReadsBackWhatTheWriterWrote) {
    const auto abroad = [](ForeignZone zone, const char* country) {
        CallRecord c = call({1, 5, 1997}, {8, 0, 0}, 3, 36, CallKind::Abroad, "Oma");
        c.countryZone = zone;
        c.countryName = country;
        return c;
    };
    // The cases also use this with an empty name: such a holiday reads back with an empty holiday
    // text, like a call on an ordinary day.
    const auto holiday = [](CallRecord c, const char* name) {
        c.isHoliday = true;
        c.holidayName = name;
        return c;
    };
    const std::vector<PlaceCase> cases{
        {call({21, 12, 1996}, {9, 5, 3}, 7, 84), "City", "", "M"},
        {call({21, 12, 1996}, {9, 5, 3}, 7, 84, CallKind::Region200, "  zwei  Blanks"),
         "Region <200km", "", "zwei  Blanks"},
        {holiday(call({1, 1, 1997}, {0, 0, 1}, 1, 12, CallKind::Fern), "Neujahr"), "Fern",
         "Neujahr", "M"},
        {holiday(call({1, 1, 1997}, {0, 0, 1}, 1, 12, CallKind::Region50), ""), "Region <50km", "",
         "M"},
        {abroad(ForeignZone::Euro2, "Frankreich"), "Frankreich (Euro 2)", "", "Oma"},
        {holiday(abroad(ForeignZone::World4, "Neuseeland"), "1. Weihnachtstag"),
         "Neuseeland (Welt 4)", "1. Weihnachtstag", "Oma"},
        {abroad(ForeignZone::Euro1, "\xC3\x96sterreich"), "\xC3\x96sterreich (Euro 1)", "", "Oma"},
        {call({2, 2, 1997}, {23, 59, 59}, 1000, 12000, CallKind::Own, "Firmennetz"),
         "Eigener Tarif", "", "Firmennetz"},
        {holiday(call({2, 2, 1997}, {23, 59, 59}, 1, 12, CallKind::Own, "Firmennetz"),
                 "Ostermontag"),
         "Eigener Tarif", "Ostermontag", "Firmennetz"},
        {call({2, 2, 1997}, {12, 0, 0}, 1, 12, CallKind::City, ""), "City", "", ""},
    };
    for (const PlaceCase& c : cases) {
        const QByteArray line = logEntryLine(c.record);
        const LogEntries read = readBytes(logOf({line}));
        ASSERT_EQ(read.entries.size(), 1U) << line.constData();
        const LogRow& e = read.entries[0];
        // The row holds only indexes; the texts are in the tables beside it.
        EXPECT_EQ(read.places[e.place], QString::fromUtf8(c.place)) << line.constData();
        EXPECT_EQ(read.holidays[e.holiday], QString::fromUtf8(c.holiday)) << line.constData();
        // Blanks at the ends are not compared, but the two between "zwei" and "Blanks" have to
        // stay.
        EXPECT_EQ(read.info(e).trimmed(), QString::fromUtf8(c.info)) << line.constData();
        EXPECT_EQ(e.units, c.record.units);
        EXPECT_EQ(e.costs, c.record.costs);
        EXPECT_EQ(e.day, c.record.date.day);
        EXPECT_EQ(e.year, c.record.date.year);
        EXPECT_EQ(e.startHour, c.record.startTime.hour);
        EXPECT_EQ(e.durationSeconds, 150U);
        // Each log here has a single entry, which follows the two heading lines.
        EXPECT_EQ(e.lineNumber, 3U);
        EXPECT_EQ(read.badLines, 0U);
    }
}

class LogEntriesFile : public StoreFixture {
protected:
    // CallLog finds the log here without being given a path, which lets a test compare both
    // readers on one file.
    QString logPath() const { return exeDir() + "/varnoli.log"; }
};

// Notes and damaged lines are counted and named, never dropped silently, and the sums of the
// entries equal what the log's totals reader gives for the same file.
TEST_F(LogEntriesFile, CountsWhatIsNoEntryAndAgreesWithTheTotals) {
    const QByteArray text =
        "Notiz vor dem Kopf\r\n" + logOf({
                                       logEntryLine(call({21, 12, 1996}, {9, 5, 3}, 7, 84)),
                                       "Anruf bei Oma vergessen",
                                       "",
                                       "21.12.1996     09:05:03     00:12",
                                       "Summe Dezember: viel",
                                       "__ Notiz",
                                       logEntryLine(call({22, 12, 1996}, {10, 0, 0}, 1000, 12000)),
                                       logRuleLine(),
                                       logTotalLine(1007, Money::fromCents(12084), false),
                                   });
    writeBytes(logPath(), text);
    LogEntries read;
    ASSERT_EQ(loadLogEntries(logPath(), read), LogReadStatus::Ok);
    EXPECT_EQ(read.entries.size(), 2U);
    EXPECT_EQ(read.badLines, 5U);
    EXPECT_EQ(read.badLineNumbers, (std::vector<std::uint32_t>{1, 5, 7, 8, 9}));

    CallLog log;
    log.readLogTotals();
    EXPECT_EQ(read.totals.units, log.totalUnits());
    EXPECT_EQ(read.totals.costs, log.totalCosts());
    // The two entries have 7 + 1000 units. The total line at the end states the same sum and must
    // not be added to it.
    EXPECT_EQ(read.totals.units, 1007U);
    const LogSummary all = summarize(read, filterEntries(read, {}));
    EXPECT_EQ(all.total.units, 1007U);
    EXPECT_EQ(all.total.costs, log.totalCosts());
}

// A large log is read in two halves at once; every file reads the same as read in one go:
// the header, notes and damaged lines anywhere (the header even in the second half), zones
// and holidays first met in the second half, texts, a missing last line feed, long lines.
TEST_F(LogEntriesFile, TwoHalvesReadAsOne) {
    const auto manyEntries = [](std::uint32_t count, std::uint32_t seed) {
        QList<QByteArray> lines;
        const char* countries[] = {"Frankreich", "Japan", "Österreich"};
        for (std::uint32_t i = 0; i < count; ++i) {
            // The multiplication scatters neighbouring values of i, so the lines vary but are the
            // same in each run. Unsigned overflow wraps by definition, and the shift leaves 24
            // bits.
            const std::uint32_t r = (i + seed) * 2654435761U >> 8;
            CallRecord c = call({static_cast<std::uint8_t>(1 + r % 28),
                                 static_cast<std::uint8_t>(1 + r / 28 % 12), 1997},
                                {static_cast<std::uint8_t>(r % 24), 0, 0}, 1 + r % 9,
                                static_cast<std::int64_t>(r % 500) - 20,
                                static_cast<CallKind>(i < count / 2 ? r % 2 : r % 6),
                                r % 3 == 0 ? "Anruf" : "");
            c.countryName = countries[r % 3];
            c.isHoliday = r % 7 == 0;
            // "Ostermontag" comes only past the middle, and the first half uses just two call
            // kinds, so the second reader meets names that the first has not seen.
            c.holidayName = i > count / 2 && c.isHoliday ? "Ostermontag" : "Silvester";
            lines << logEntryLine(c);
            if (r % 11 == 0) {
                // Either line is no entry; the one of 1500 bytes also tests a line far longer than
                // an entry.
                lines << (r % 2 == 0 ? QByteArray("Notiz") : QByteArray(1500, 'x'));
            }
        }
        return lines;
    };
    QList<QByteArray> junkFirst = manyEntries(40, 9);
    // Texts, zones and holidays of every kind in the second half, met there in another order,
    // a few of them new; hand-edited wide numbers in single rows.
    QList<QByteArray> spreadTexts = manyEntries(3000, 8);
    for (std::uint32_t i = 0; i < 6000; ++i) {
        const QByteArray info = i % 4 == 0 ? QByteArray() : "Text " + QByteArray::number(i % 37);
        // The call kinds run backwards from 5 to 0 here. Entry 4000 costs 1,000,000,000 cents, so
        // one wide figure stands among rows of 12 cents.
        CallRecord c = call({3, 4, 1998}, {9, 0, 0}, 1 + i % 4, i == 4000 ? 1'000'000'000 : 12,
                            static_cast<CallKind>(5 - i % 6), info.constData());
        c.countryName = i % 5 == 0 ? "Japan" : "Neuseeland";
        c.isHoliday = i % 9 == 0;
        c.holidayName = i % 2 == 0 ? "Ostermontag" : "Neujahr";
        spreadTexts << logEntryLine(c);
    }
    const QByteArray header = logHeaderLine() + "\r\n" + logDoubleRuleLine() + "\r\n";
    // In order: a total behind the entries, notes before the heading, the heading far down, no
    // heading, a single entry, no entry, no last line end, and two long logs.
    const QByteArray files[] = {
        logOf(manyEntries(300, 1)) + logRuleLine() + "\r\n" + logTotalLine(1, Money(), false),
        "Notiz vor dem Kopf\r\n\r\n" + logOf(manyEntries(301, 2)),
        junkFirst.join("\r\n") + "\r\n" + header + manyEntries(10, 3).join("\n"),
        manyEntries(50, 4).join("\r\n"),
        logOf(manyEntries(1, 5)),
        header,
        logOf(manyEntries(200, 6)).chopped(2),
        logOf(manyEntries(9000, 7)),
        logOf(spreadTexts),
    };
    for (const QByteArray& file : files) {
        writeBytes(logPath(), file);
        LogEntries whole;
        LogEntries halves;
        // The last argument is the size that decides about halves: one more than the file's own
        // size keeps the reading whole, 0 splits it whatever the size.
        ASSERT_EQ(loadLogEntries(logPath(), whole, nullptr, {}, file.size() + 1),
                  LogReadStatus::Ok);
        // Progress has to end at the full size when two halves are read, too.
        qint64 lastDone = 0;
        ASSERT_EQ(loadLogEntries(
                      logPath(), halves, nullptr, [&](qint64 done, qint64) { lastDone = done; }, 0),
                  LogReadStatus::Ok);
        SCOPED_TRACE(file.left(60).toStdString());
        EXPECT_EQ(lastDone, file.size());
        ASSERT_EQ(halves.entries.size(), whole.entries.size());
        for (std::size_t i = 0; i < whole.entries.size(); ++i) {
            ASSERT_TRUE(sameRow(halves.entries[i], whole.entries[i])) << "entry " << i;
        }
        // Rows refer to these tables by index, so the tables have to agree in order as well as in
        // content, whichever half met a name first.
        EXPECT_EQ(halves.places, whole.places);
        EXPECT_EQ(halves.holidays, whole.holidays);
        EXPECT_EQ(halves.texts, whole.texts);
        EXPECT_EQ(halves.badLines, whole.badLines);
        EXPECT_EQ(halves.badLineNumbers, whole.badLineNumbers);
        EXPECT_EQ(halves.totals, whole.totals);
        // The rows joined from both halves copy and drain as any.
        const LogRows copy = halves.entries;
        std::size_t i = 0;
        halves.entries.drain([&](const LogRow& r) {
            // A failing ASSERT leaves only the lambda, not the test; the index then stays behind
            // and the count after the draining fails as well.
            ASSERT_TRUE(sameRow(r, whole.entries[i])) << "drained entry " << i;
            ASSERT_TRUE(sameRow(copy[i], whole.entries[i])) << "copied entry " << i;
            ++i;
        });
        EXPECT_EQ(i, whole.entries.size());
    }
    // And what a single reader fed every byte at once gives.
    LogEntriesReader reader;
    reader.feed(files[1].constData(), static_cast<std::size_t>(files[1].size()));
    const LogEntries fed = reader.finish();
    writeBytes(logPath(), files[1]);
    LogEntries halves;
    ASSERT_EQ(loadLogEntries(logPath(), halves, nullptr, {}, 0), LogReadStatus::Ok);
    EXPECT_EQ(halves.entries.size(), fed.entries.size());
    EXPECT_EQ(halves.badLineNumbers, fed.badLineNumbers);
    EXPECT_EQ(halves.totals, fed.totals);
    // The log has 301 entries, so the comparisons above are not between two empty results.
    EXPECT_GT(fed.entries.size(), 300U);
}

// Each outcome has its own status: nothing at the path, something that is no regular file, an
// empty log, which is a good one without entries, and a cancelled read.
TEST_F(LogEntriesFile, BadFilesGiveAStatusNeverAHang) {
    LogEntries read;
    EXPECT_EQ(loadLogEntries(logPath(), read), LogReadStatus::Missing);
    EXPECT_FALSE(logReadMessage(LogReadStatus::Missing, logPath()).isEmpty());

    QDir(exeDir()).mkdir(QStringLiteral("folder.log"));
    EXPECT_EQ(loadLogEntries(exeDir() + "/folder.log", read), LogReadStatus::NotAFile);

    // A pipe without a writer would block an ordinary open.
    const QByteArray fifo = QFile::encodeName(exeDir() + "/pipe.log");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_EQ(loadLogEntries(QFile::decodeName(fifo), read), LogReadStatus::NotAFile);

    writeBytes(logPath(), QByteArray());
    EXPECT_EQ(loadLogEntries(logPath(), read), LogReadStatus::Ok);
    EXPECT_TRUE(read.entries.empty());
    EXPECT_EQ(read.badLines, 0U);

    // The flag is set before the call, so even a log of one entry gives Cancelled and not Ok.
    std::atomic<bool> cancel{true};
    writeBytes(logPath(), logOf({logEntryLine(call({1, 1, 1997}, {1, 0, 0}, 1, 12))}));
    EXPECT_EQ(loadLogEntries(logPath(), read, &cancel), LogReadStatus::Cancelled);
}

// Memory grows with the entries read, never with the file's size, and a log whose entries
// take more memory than there is gives its status and message, after which reading goes on.
TEST_F(LogEntriesFile, MemoryFollowsWhatIsReadAndRunningOutIsAStatusNotAnAbort) {
    // Both big files are about three times this size, so a reader that took in a whole file would
    // not fit.
    constexpr std::size_t kHeadroom = 32 * 1024 * 1024;
    const QByteArray line = logEntryLine(call({21, 12, 1996}, {9, 5, 3}, 7, 84)) + "\r\n";

    // 96 MB, all but two entries a hole that holds nothing.
    const QString sparse = exeDir() + "/sparse.log";
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(logOf({logEntryLine(call({1, 1, 1997}, {1, 0, 0}, 1, 12))})), 0);
        // Seeking past the end and then writing makes the hole. It reads as zero bytes, so the
        // reader sees one line of almost 96 MiB between two entries; the line end written first
        // closes it.
        ASSERT_TRUE(file.seek(3 * kHeadroom));
        ASSERT_EQ(file.write("\r\n" + line), line.size() + 2);
    }
    // Real entries, each with figures and a text of its own, that take more than the headroom.
    const QString full = exeDir() + "/voll.log";
    {
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(logOf({})), 0);
        // One block of varied lines, written again and again with other texts.
        QByteArray block;
        // Where each line's eight digits stand in the block. Later rounds overwrite them in place,
        // so the lengths and these positions stay valid.
        std::vector<qsizetype> numbers;
        for (std::uint32_t i = 0; i < 4096; ++i) {
            block += logEntryLine(call({static_cast<std::uint8_t>(1 + i % 28), 12, 1996},
                                       {9, static_cast<std::uint8_t>(i % 60), 3}, 1 + i % 997,
                                       12 * (1 + i % 997), CallKind::City,
                                       "Kunde 00000000, Rückruf wegen der Rechnung vom Dezember"));
            // The search begins at the newest line's text, since the lines before it hold the same
            // zeros.
            numbers.push_back(block.indexOf("00000000", block.lastIndexOf("Kunde")));
            block += "\r\n";
        }
        for (std::uint32_t round = 0; file.size() < qint64{3 * kHeadroom}; ++round) {
            for (std::size_t i = 0; i < numbers.size(); ++i) {
                const QByteArray number =
                    QByteArray::number(round * 4096U + static_cast<std::uint32_t>(i))
                        .rightJustified(8, '0');
                std::memcpy(block.data() + numbers[i], number.constData(), 8);
            }
            ASSERT_EQ(file.write(block), block.size());
        }
    }
    // logOf puts a line end behind each line, so the one already in this line comes off.
    writeBytes(logPath(), logOf({line.chopped(2)}));

    // The number tells which check failed: 0 is success, 10 and above an unexpected status, and a
    // small number a wrong result.
    EXPECT_EQ(withMemoryLimit(kHeadroom,
                              [&] {
                                  LogEntries read;
                                  const LogReadStatus status = loadLogEntries(sparse, read);
                                  if (status != LogReadStatus::Ok) {
                                      return 10 + static_cast<int>(status);
                                  }
                                  return read.entries.size() == 2 ? 0 : 2;
                              }),
              0);
    EXPECT_EQ(withMemoryLimit(kHeadroom,
                              [&] {
                                  LogEntries read;
                                  const LogReadStatus status = loadLogEntries(full, read);
                                  if (status != LogReadStatus::OutOfMemory) {
                                      return 10 + static_cast<int>(status);
                                  }
                                  // Running out of memory must leave no half-filled result, and
                                  // the message has to say that the file is too big.
                                  if (!read.entries.empty() || read.texts.size() != 0 ||
                                      !logReadMessage(status, full).contains(u"zu groß")) {
                                      return 3;
                                  }
                                  // What was read is freed: a small log reads as ever.
                                  return loadLogEntries(logPath(), read) == LogReadStatus::Ok &&
                                                 read.entries.size() == 1
                                             ? 0
                                             : 4;
                              }),
              0);
}

TEST(LogEntriesReader, HugeLinesGarbageAndOldEncodingsStayBounded) {
    CallRecord cp850 = call({3, 3, 1997}, {7, 0, 0}, 2, 24);
    QByteArray line = logEntryLine(cp850);
    // The info text is last in the line, so chopping one byte removes the default "M" and makes
    // room for the name in the old encoding.
    line.chop(1);
    line += "M\x81ller"; // "Müller" as the old code page writes it
    QByteArray huge = logEntryLine(call({4, 3, 1997}, {7, 0, 0}, 3, 36));
    huge += QByteArray(3'000'000, 'x');
    QByteArray garbage(4096, '\0');
    // 7919 is odd, so each run of 256 bytes holds all byte values once. The line feeds are then
    // replaced, as they would cut the garbage into several lines.
    for (int i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<char>(i * 7919 % 256);
    }
    garbage.replace('\n', 'n');
    const LogEntries read = readBytes(logOf({line, huge, garbage, QByteArray(2'000'000, '_')}));
    ASSERT_EQ(read.entries.size(), 2U);
    EXPECT_EQ(read.info(read.entries[0]), QStringLiteral("Müller"));
    // Only the start of a long line is kept.
    EXPECT_LT(read.texts.size(), 2048);
    // The huge line begins with a whole entry and counts as one, and the line of underscores is
    // not held to be damaged, so only the garbage is left. The 5 units are 2 from the first entry
    // and 3 from the huge one.
    EXPECT_EQ(read.badLines, 1U);
    EXPECT_EQ(read.totals.units, 5U);
}

TEST(LogStatistics, FiltersAndSummaries) {
    const LogEntries read = readBytes(logOf({
        logEntryLine(call({30, 11, 1996}, {9, 5, 3}, 1, 12)),
        logEntryLine(call({21, 12, 1996}, {9, 59, 59}, 8, 96, CallKind::Fern)),
        logEntryLine(call({23, 12, 1996}, {18, 0, 0}, 2, 24, CallKind::City, "Oma")),
        logEntryLine(call({2, 1, 1997}, {18, 30, 0}, 3, 36, CallKind::City, "oMa Erna")),
        "31.13.1997     25:00:00     00:00:10         001         0.12       City     kaputt",
    }));
    // The last line has month 13 and hour 25 but the shape of an entry, so it is read as one.
    ASSERT_EQ(read.entries.size(), 5U);

    struct Case {
        LogFilter filter;
        std::vector<std::uint32_t> rows;
    };
    // A filter is a year, a month and a search text, where 0 or an empty text leaves the field
    // open. The search ignores case and outer blanks and also looks at the place, which is how
    // "fern" finds row 1.
    const std::vector<Case> cases{
        {{}, {0, 1, 2, 3, 4}},
        {{1996, 0, {}}, {0, 1, 2}},
        {{1996, 12, {}}, {1, 2}},
        {{1997, 1, {}}, {3}},
        {{0, 0, QStringLiteral(" OMA ")}, {2, 3}},
        {{0, 0, QStringLiteral("fern")}, {1}},
        {{1996, 12, QStringLiteral("oma")}, {2}},
        {{2001, 0, {}}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filterEntries(read, c.filter), c.rows)
            << c.filter.year << "/" << c.filter.month << " " << c.filter.search.toStdString();
    }

    const LogSummary s = summarize(read, filterEntries(read, {}));
    EXPECT_EQ(s.total.calls, 5U);
    // 1 + 8 + 2 + 3 + 1 units; the entry with the impossible date is included.
    EXPECT_EQ(s.total.units, 15U);
    EXPECT_EQ(s.total.costs, Money::fromCents(180));
    EXPECT_EQ(s.total.seconds, 4 * 150U + 10U);
    ASSERT_EQ(s.months.size(), 4U);
    EXPECT_EQ(s.months[0].label, QStringLiteral("11.1996"));
    EXPECT_EQ(s.months[1].label, QStringLiteral("12.1996"));
    EXPECT_EQ(s.months[1].units, 10U);
    EXPECT_EQ(s.months[3].label, QStringLiteral("13.1997")); // kept, never dropped
    // Fern has 8 units and 0.96 in one call, City 7 units and 0.84 in four, so the order follows
    // neither the number of calls nor the name.
    EXPECT_EQ(s.places.front().label, QStringLiteral("Fern"));
    EXPECT_EQ(s.places.back().label, QStringLiteral("City"));
    EXPECT_EQ(s.places.back().calls, 4U);
    EXPECT_EQ(s.hours[9].calls, 2U);
    EXPECT_EQ(s.hours[18].calls, 2U);
    // Slot 24 of the hours and slot 7 of the weekdays take calls whose time or date is not valid.
    // Both tables thus add up to all five calls.
    EXPECT_EQ(s.hours[24].calls, 1U);   // 25:00:00
    EXPECT_EQ(s.weekdays[5].calls, 2U); // Saturdays 30.11. and 21.12.1996
    EXPECT_EQ(s.weekdays[0].calls, 1U); // Monday 23.12.1996
    EXPECT_EQ(s.weekdays[3].calls, 1U); // Thursday 2.1.1997
    EXPECT_EQ(s.weekdays[7].calls, 1U); // 31.13.

    // Years come newest first, the months within a year ascending. Month 13 is left out here,
    // although the summary keeps it.
    const QList<YearMonths> periods = periodsOf(read);
    ASSERT_EQ(periods.size(), 2);
    EXPECT_EQ(periods[0].year, 1997U);
    EXPECT_EQ(periods[0].months, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(periods[1].months, (std::vector<std::uint32_t>{11, 12}));
}

// Every period counts a call by the day it began, as the billing period does: a call begun
// on New Year's Eve and logged on 1 January is December's, in the filter, the box's months
// and the summary.
TEST(LogStatistics, PeriodsCountTheDayACallBegan) {
    // A logged date is the day the call ended. Begun at 23:50 and 20 minutes long, this one ended
    // at 0:10 on 1 January, so it began on 31 December.
    CallRecord overMidnight = call({1, 1, 2027}, {23, 50, 0}, 4, 48);
    overMidnight.duration = {0, 20, 0};
    CallRecord twoDays = call({2, 1, 2027}, {23, 0, 0}, 9, 108);
    // 23:00 on 31.12. to 00:30 on 2.1.: the log keeps 1:30, so the call counts from 1.1.
    twoDays.duration = {1, 30, 0};
    const LogEntries read = readBytes(logOf({
        logEntryLine(call({31, 12, 2026}, {10, 0, 0}, 1, 12)),
        logEntryLine(overMidnight),
        logEntryLine(call({1, 1, 2027}, {0, 10, 0}, 1, 12)),
        logEntryLine(twoDays),
    }));
    ASSERT_EQ(read.entries.size(), 4U);
    // Row 1 is dated 1 January and is still found in December. Row 3 is dated 2 January and began
    // on the 1st, so it stays in January.
    EXPECT_EQ(filterEntries(read, {2026, 12, {}}), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(filterEntries(read, {2027, 1, {}}), (std::vector<std::uint32_t>{2, 3}));
    const QList<YearMonths> periods = periodsOf(read);
    ASSERT_EQ(periods.size(), 2);
    EXPECT_EQ(periods[1].year, 2026U);
    EXPECT_EQ(periods[1].months, (std::vector<std::uint32_t>{12}));
    const LogSummary s = summarize(read, filterEntries(read, {}));
    ASSERT_EQ(s.months.size(), 2U);
    EXPECT_EQ(s.months[0].label, QStringLiteral("12.2026"));
    // 1 + 4 units, the 4 from the call that ended after midnight.
    EXPECT_EQ(s.months[0].units, 5U);
    EXPECT_EQ(s.weekdays[3].calls, 2U); // Thursday 31.12.2026
}

// A field is quoted if it holds a semicolon, a quote or a line break or begins with a blank, and
// quotes inside it are doubled. Other text stays bare, in UTF-8.
TEST(CsvExport, FieldsQuotedAsSpreadsheetsExpect) {
    const std::vector<std::pair<QString, QByteArray>> fields{
        {QStringLiteral("Oma"), "Oma"},
        {QStringLiteral("a;b"), "\"a;b\""},
        {QStringLiteral("er sagte \"ja\""), "\"er sagte \"\"ja\"\"\""},
        {QStringLiteral("zwei\r\nZeilen"), "\"zwei\r\nZeilen\""},
        {QStringLiteral(" Blank"), "\" Blank\""},
        {QStringLiteral("Müller"), "M\xC3\xBCller"},
        {QString(), ""},
    };
    for (const auto& [text, csv] : fields) {
        EXPECT_EQ(csvField(text), csv) << text.toStdString();
    }
    // A text that begins with = or - gets an apostrophe, so that a spreadsheet does not take it
    // for a formula. It is added before the quoting and so ends up inside the quotes.
    EXPECT_EQ(csvTextField(QStringLiteral("=HYPERLINK(1)")), "'=HYPERLINK(1)");
    EXPECT_EQ(csvTextField(QStringLiteral("-5;x")), "\"'-5;x\"");
    EXPECT_EQ(csvAmount(Money::fromCents(84)), "0,84");
    // An amount is a figure and gets no apostrophe, even when negative. The decimal sign is a
    // comma, and thousands are not grouped.
    EXPECT_EQ(csvAmount(Money::fromCents(-350)), "-3,50");
    EXPECT_EQ(csvAmount(Money::fromCents(123456)), "1234,56");

    const LogEntries read = readBytes(logOf({
        logEntryLine(call({21, 12, 1996}, {9, 5, 3}, 7, 84, CallKind::City, "Oma; Opa")),
        logEntryLine(call({22, 12, 1996}, {9, 5, 3}, 1, 12, CallKind::Fern, "=1+1")),
    }));
    const QByteArray entries = entriesCsv(read, {0, 1});
    // The first three bytes are the UTF-8 byte order mark, by which spreadsheets recognise the
    // encoding of the umlauts.
    EXPECT_EQ(entries, "\xEF\xBB\xBF"
                       "Datum;Beginn;Dauer;Einheiten;Kosten (DM);Zone oder Land;Feiertag;Info\r\n"
                       "21.12.1996;09:05:03;00:02:30;7;0,84;City;;\"Oma; Opa\"\r\n"
                       "22.12.1996;09:05:03;00:02:30;1;0,12;Fern;;'=1+1\r\n");
    const QByteArray months = monthsCsv(summarize(read, {0, 1}));
    // Two calls of 2:30 make 5:00, 7 + 1 units make 8, and 0.84 + 0.12 makes 0.96. With a single
    // month its line and the sum agree. The literal is split because the c of "che" would be read
    // as part of the hex escape.
    EXPECT_EQ(months, "\xEF\xBB\xBF"
                      "Monat;Gespr\xC3\xA4"
                      "che;Dauer;Einheiten;Kosten (DM)\r\n"
                      "12.1996;2;00:05:00;8;0,96\r\n"
                      "Summe;2;00:05:00;8;0,96\r\n");
}

class CsvSave : public StoreFixture {};

TEST_F(CsvSave, FailedWriteKeepsTheOldFileAndSaysSo) {
    const QString path = cwd() + "/export.csv";
    writeBytes(path, "alt");
    QString error;
    ASSERT_TRUE(saveCsvFile(path, "neu", error));
    EXPECT_EQ(readBytes(path), "neu");

    // The folder does not exist, so no file can be created, and the message has to show the path.
    EXPECT_FALSE(saveCsvFile(cwd() + "/fehlt/export.csv", "x", error));
    EXPECT_TRUE(error.contains(QStringLiteral("fehlt"))) << error.toStdString();

    // A file-size limit stands in for a full disk: the write fails half-way.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default the signal sent when a write passes the limit ends the process. Ignored, it lets
    // the write return an error, which the save can then report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit goes down; a lowered hard limit could not be raised again without
    // privilege.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    error.clear();
    const bool saved = saveCsvFile(path, QByteArray(100'000, 'x'), error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler are put back before the first check, so nothing else the test process
    // writes is held to 1000 bytes.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(error.contains(QStringLiteral("unverändert"))) << error.toStdString();
    EXPECT_EQ(readBytes(path), "neu");
    // The part written before the failure must not stay behind as a second file.
    EXPECT_EQ(QDir(cwd()).entryList(QDir::Files), QStringList{QStringLiteral("export.csv")});
}

// A full disk at any step of the write: the old export stays byte for byte, no temporary is
// left, and the message names the file and the reason.
TEST_F(CsvSave, FullDiskAtAnyStepKeepsEveryByte) {
    struct Case {
        const char* name;
        // Gets the step and a count of the writes so far, and returns an errno, kShortWriteFault
        // or 0 for no fault. The count lets a case treat the first write differently from the
        // next.
        std::function<int(WriteStep, int&)> fault;
    };
    const std::vector<Case> cases{
        {"no room for the new file",
         [](WriteStep s, int&) { return s == WriteStep::Create ? ENOSPC : 0; }},
        {"first write", [](WriteStep s, int&) { return s == WriteStep::Write ? ENOSPC : 0; }},
        {"short write, then full",
         [](WriteStep s, int& writes) {
             // The first write is cut short, which is no error in itself; the write for the rest
             // then finds the disk full.
             return s != WriteStep::Write ? 0 : ++writes == 1 ? kShortWriteFault : ENOSPC;
         }},
        {"sync", [](WriteStep s, int&) { return s == WriteStep::Sync ? ENOSPC : 0; }},
        {"quota at the rename",
         [](WriteStep s, int&) { return s == WriteStep::Rename ? EDQUOT : 0; }},
    };
    const QString path = cwd() + "/export.csv";
    const QByteArray old = "\xEF\xBB\xBF"
                           "Datum;Beginn\r\n01.01.1997;10:00:00\r\n";
    for (const std::size_t size : {std::size_t{1}, std::size_t{16000}}) {
        for (const Case& c : cases) {
            // A counter of its own, so that asking the case here does not use up its first write.
            int firstWrite = 0;
            if (size == 1 && c.fault(WriteStep::Write, firstWrite) == kShortWriteFault) {
                continue; // one byte cannot be written short
            }
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size) + " bytes");
            writeBytes(path, old);
            int writes = 0;
            // The hook refers to the counter of this round and has to be cleared before that goes
            // out of scope.
            setWriteFaultHook([&](WriteStep step) { return c.fault(step, writes); });
            QString error;
            const bool saved =
                saveCsvFile(path, QByteArray(static_cast<qsizetype>(size), 'x'), error);
            setWriteFaultHook({});
            EXPECT_FALSE(saved);
            EXPECT_EQ(readBytes(path), old);
            // The sentence is the same for all cases: a used-up quota, EDQUOT, is reported as no
            // room, just like ENOSPC.
            EXPECT_EQ(error, "Die Datei " + path +
                                 " konnte nicht gespeichert werden: kein Platz auf dem "
                                 "Datenträger. Eine vorhandene Datei dieses Namens ist "
                                 "unverändert.");
            EXPECT_EQ(QDir(cwd()).entryList(QDir::Files),
                      QStringList{QStringLiteral("export.csv")});
        }
    }
}

// In a shared folder, another user's link (to the user's own file) or file is never written.
TEST_F(CsvSave, ForeignLinkOrFileIsRefused) {
    constexpr uid_t kOtherUser = 54321;
    const QString shared = root() + "/geteilt";
    ASSERT_TRUE(QDir().mkpath(shared));
    // Anyone may create files here, but the sticky bit lets only an owner remove or rename them,
    // as in /tmp.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString own = root() + "/eigen.txt";
    writeBytes(own, "geheim");
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0600), 0);
    const QString link = shared + "/export.csv";
    ASSERT_EQ(::symlink(QFile::encodeName(own).constData(), QFile::encodeName(link).constData()),
              0);
    // lchown changes the owner of the link and not of the file it points to. Giving files away
    // takes privilege, so without it the test is skipped.
    if (::lchown(QFile::encodeName(link).constData(), kOtherUser, kOtherUser) != 0) {
        GTEST_SKIP() << "files cannot be given to another user here";
    }
    QString error;
    EXPECT_FALSE(saveCsvFile(link, "x", error));
    // The save neither followed the link and wrote into the user's file nor put a new file in the
    // link's place.
    EXPECT_EQ(readBytes(own), "geheim");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(error.contains(writeErrorReason(kForeignLink))) << error.toStdString();

    const QString foreign = shared + "/monate.csv";
    writeBytes(foreign, "fremd");
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), kOtherUser, kOtherUser), 0);
    // The same for a plain file of the other user, which is refused with a reason of its own.
    EXPECT_FALSE(saveCsvFile(foreign, "x", error));
    EXPECT_EQ(readBytes(foreign), "fremd");
    EXPECT_TRUE(error.contains(writeErrorReason(kForeignFile))) << error.toStdString();
}

} // namespace
} // namespace varnoli::test
