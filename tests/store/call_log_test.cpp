/*
 * Pins down the log's text format byte by byte and checks what appends leave on disk. A log is a
 * header, a line of "=", the entries, a line of "_" and a SUMME line; an append puts its entry
 * where the "_" line stood and writes that line and the total anew behind it. Readers count
 * entries only behind a "=" line. Tests on disk work through one CallLog and a helper that also
 * records the questions asked before a log is created. An entry that cannot be written waits
 * inside the CallLog and goes out ahead of the next one, which the failure and lock tests rely on.
 */
#include "store/call_log.h"
#include "store/verified_write.h"
#include "store_fixture.h"

#include <QFileInfo>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace varnoli::test {
namespace {

// The baseline for most tests, which change single fields of it. Its values make the padding
// visible: hour 9, minute 5 and second 3 need a leading zero, 7 units are filled up to 007, and 84
// cents must show the 0 before the point.
CallRecord exampleCall() {
    CallRecord call;
    call.date = {21, 12, 1996};
    call.startTime = {9, 5, 3};
    call.duration = {0, 12, 34};
    call.units = 7;
    call.costs = Money::fromCents(84);
    call.callKind = CallKind::City;
    call.infoText = "M";
    return call;
}

TEST(LogEntryLine, ExampleCallColumnForColumn) {
    // The columns are 10 bytes of date, 5 blanks, 8 of start time, 5 blanks, 8 of duration, 9
    // blanks, 3 digits of units, 13 bytes of right-aligned costs, 7 blanks, the zone text, 5
    // blanks and the info text: 78 bytes in all, and 80 with the line end.
    const QByteArray expected = "21.12.1996     09:05:03     00:12:34         007"
                                "         0.84       City     M";
    EXPECT_EQ(logEntryLine(exampleCall()), expected);
    // 75 bytes on disk with CR LF, plus zone text and info text.
    EXPECT_EQ(logEntryLine(exampleCall()).size() + 2, 75 + 4 + 1);
}

// Units have a minimum of three digits and no maximum, so 12345 pushes the rest of the line two
// bytes to the right. Costs grow into their own padding instead: "1481.40" with six blanks takes
// the same 13 bytes as "0.84" with nine.
TEST(LogEntryLine, NumbersWiderThanTheirColumnsWidenTheLine) {
    CallRecord call = exampleCall();
    call.units = 12345;
    call.costs = Money::fromCents(148140);
    call.date = {1, 2, 2001};
    call.duration = {23, 59, 59};
    EXPECT_EQ(logEntryLine(call), "01.02.2001     09:05:03     23:59:59         12345"
                                  "      1481.40       City     M");
}

// One record's zone fields and the text they must give. For calls abroad the zone name comes
// first, then the country, then the holiday, with two blanks between the parts.
struct ZoneCase {
    CallKind kind;
    ForeignZone foreignZone;
    const char* country;
    bool holiday;
    const char* holidayName;
    const char* zoneText;
};

class LogZoneText : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(LogZoneText, FollowsKindZoneAndHoliday) {
    // The text is checked twice, alone and inside a whole line, so a change in how logEntryLine
    // joins zone text and info text shows up even when logZoneText itself is right.
    const ZoneCase& c = GetParam();
    CallRecord call = exampleCall();
    call.callKind = c.kind;
    call.countryZone = c.foreignZone;
    call.countryName = c.country;
    call.isHoliday = c.holiday;
    call.holidayName = c.holidayName;
    EXPECT_EQ(logZoneText(call), QByteArray(c.zoneText));
    EXPECT_TRUE(logEntryLine(call).endsWith(QByteArray(c.zoneText) + "     M"));
}

// The odd results are part of the format. A holiday without a name still adds its two blanks, so
// "Euro 1  Österreich  " ends in blanks; a kind without a text gives one blank, not nothing; and
// an unknown zone leaves out its name together with the blanks behind it, so only the country "X"
// remains.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LogZoneText,
    ::testing::Values(
        ZoneCase{CallKind::City, ForeignZone::Euro1, "", false, "", "City"},
        ZoneCase{CallKind::Region50, ForeignZone::Euro1, "", false, "", "Region <50km"},
        ZoneCase{CallKind::Region200, ForeignZone::Euro1, "", false, "", "Region <200km"},
        ZoneCase{CallKind::Fern, ForeignZone::Euro1, "", true, "Ostermontag", "Fern  Ostermontag"},
        ZoneCase{CallKind::Abroad, ForeignZone::Euro2, "Frankreich", false, "",
                 "Euro 2  Frankreich"},
        ZoneCase{CallKind::Abroad, ForeignZone::World4, "Neuseeland", true, "1. Weihnachtstag",
                 "Welt 4  Neuseeland  1. Weihnachtstag"},
        ZoneCase{CallKind::Abroad, ForeignZone::Euro1, "\xC3\x96sterreich", true, "",
                 "Euro 1  \xC3\x96sterreich  "},
        ZoneCase{CallKind::Own, ForeignZone::Euro1, "", false, "", " "},
        // Values outside the enums never crash and never read a table past its end.
        ZoneCase{static_cast<CallKind>(17), ForeignZone::Euro1, "", false, "", " "},
        ZoneCase{CallKind::Abroad, static_cast<ForeignZone>(-3), "X", false, "", "X"}));

TEST(LogEntryLine, ControlCharactersBecomeBlanks) {
    CallRecord call = exampleCall();
    // The literal is split because a hex escape takes in every hex digit that follows: "\x7Fd"
    // would be one escape, not a DEL and a "d". The same holds for the "e" and "f" further on.
    call.infoText = "a\r\nb\tc\x7F"
                    "d\xC2\x85"
                    "e\xE2\x80\xA8"
                    "f";
    call.callKind = CallKind::Abroad;
    call.countryName = "Bel\ngien";
    call.isHoliday = true;
    call.holidayName = "Neu\rjahr";
    const QByteArray line = logEntryLine(call);
    // Each control character gives one blank, however many bytes it has. CR and LF make the two
    // blanks between "a" and "b", while the two bytes C2 85 and the three bytes E2 80 A8 give one
    // blank each. A line break let through here would split one entry into two lines.
    EXPECT_TRUE(line.endsWith("Euro 1  Bel gien  Neu jahr     a  b c d e f")) << line.data();
    // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
    // negative numbers and fail.
    for (const char c : line) {
        EXPECT_GE(static_cast<unsigned char>(c), 0x20);
    }
}

TEST(LogEntryLine, InvalidUtf8IsReplacedNotCopied) {
    CallRecord call = exampleCall();
    // The byte FF cannot occur in valid UTF-8. It comes out as U+FFFD, whose three bytes are EF BF
    // BD, so the log stays readable as UTF-8 whatever the info text held.
    call.infoText = "M\xFF";
    EXPECT_TRUE(logEntryLine(call).endsWith("M\xEF\xBF\xBD"));
}

} // namespace
} // namespace varnoli::test

namespace varnoli::test {
namespace {

// Each test gets a fresh fixture from the framework and with it a new CallLog and an empty list of
// questions, so totals and pending entries do not leak from one test to the next. Within a test
// they do carry over, which is why some loops reset m_log.
class CallLogTest : public StoreFixture {
protected:
    CallLogTest() : StoreFixture(Folders::InMemory) {}

    // The path under the default name. It does not follow setLogFileName, so tests that rename the
    // log build their own path or ask m_log.logPath().
    QString logPath() const { return exeDir() + "/varnoli.log"; }
    QByteArray logBytes() const { return readBytes(logPath()); }

    // Folds the outcome into one flag: true means the entry is in the file, and every other
    // outcome gives false, whether the user declined or the write failed. The callback notes each
    // path it is asked about, so the length of m_asked is the number of questions.
    bool append(const CallRecord& call, bool answer = true) {
        return m_log.appendCallToLog(call, [this, answer](const QString& path) {
            m_asked.push_back(path);
            return answer;
        }) == AppendOutcome::Logged;
    }
    // Tests mostly pass 12 cents for each unit. Units and costs of a sum then confirm each other,
    // and different unit counts make it possible to tell the entries apart in the file.
    static CallRecord callOf(std::uint32_t units, std::int64_t cents) {
        CallRecord call = exampleCall();
        call.units = units;
        call.costs = Money::fromCents(cents);
        return call;
    }

    CallLog m_log;
    QStringList m_asked;
};

const QByteArray kHeader = "Datum           Startzeit       Dauer       Einheiten    Kosten     "
                           "Tarifzone und weitere Informationen\r\n";
const QByteArray kEquals = QByteArray(80, '=') + "\r\n";
const QByteArray kRule = QByteArray(80, '_') + "\r\n";

TEST_F(CallLogTest, FirstCallCreatesLogAfterAskingWithFullPath) {
    ASSERT_TRUE(append(exampleCall()));
    EXPECT_EQ(m_asked, QStringList{logPath()});
    // In the total of a newly created log five blanks stand between units and costs: 5 + 41 + 4 +
    // 5 + 7 bytes and the line end make 64.
    const QByteArray total = "SUMME" + QByteArray(41, ' ') + "0007     0000.84\r\n";
    EXPECT_EQ(kHeader.size(), 105);
    EXPECT_EQ(kRule.size(), 82);
    EXPECT_EQ(total.size(), 64);
    EXPECT_EQ(logBytes(), kHeader + kEquals + logEntryLine(exampleCall()) + "\r\n" + kRule + total);
    EXPECT_EQ(m_log.totalUnits(), 7U);
    EXPECT_EQ(m_log.totalCosts(), Money::fromCents(84));
}

TEST_F(CallLogTest, SecondCallGoesUnderTheFirstAndTotalTakesSixBlanks) {
    ASSERT_TRUE(append(callOf(1, 12)));
    const QByteArray firstEntry = logEntryLine(callOf(1, 12)) + "\r\n";
    ASSERT_TRUE(append(callOf(7, 84)));
    EXPECT_EQ(m_asked.size(), 1);
    // Once an append goes into an existing log, six blanks stand there and the line has 65 bytes.
    // The calls of logTotalLine with false in the tests below build this form.
    const QByteArray total = "SUMME" + QByteArray(41, ' ') + "0008      0000.96\r\n";
    EXPECT_EQ(total.size(), 65);
    EXPECT_EQ(logBytes(), kHeader + kEquals + firstEntry + logEntryLine(callOf(7, 84)) + "\r\n" +
                              kRule + total);
}

// Before the log's entries are counted (just after the start, in a journal's recovery), an
// append goes on from the log's own total line instead of reading the log whole; once they
// are counted, the sums are the entries' again. A total line that does not read is no base.
TEST_F(CallLogTest, UncountedLogGoesOnFromItsTotalLine) {
    const QByteArray entry = logEntryLine(callOf(1, 12)) + "\r\n";
    const QByteArray start = kHeader + kEquals + entry + kRule;
    // The total line claims 10 units and 1.20 although the only entry has 1 unit and 0.12. The
    // contradiction shows which source an append used: 10 + 2 = 12 units means the total line, 1 +
    // 2 = 3 the entries.
    const QByteArray said = "SUMME" + QByteArray(41, ' ') + "0010      0001.20\r\n";
    writeBytes(logPath(), start + said);
    ASSERT_TRUE(append(callOf(2, 24)));
    EXPECT_TRUE(logBytes().endsWith(logTotalLine(12, Money::fromCents(144), false) + "\r\n"));
    // After this count the entries win: 1 + 2 = 3 units are known, and the next append writes 3 +
    // 2 = 5 units and 0.60, dropping the claimed 10 for good.
    m_log.readLogTotals();
    EXPECT_EQ(m_log.totalUnits(), 3U);
    ASSERT_TRUE(append(callOf(2, 24)));
    EXPECT_TRUE(logBytes().endsWith(logTotalLine(5, Money::fromCents(60), false) + "\r\n"));

    writeBytes(logPath(), start + "SUMME kaputt\r\n");
    // A new object is needed because the old one has already counted its entries and would no
    // longer look at the total line. With "kaputt" in that line the base must come from the
    // entries: 1 + 2 units, 0.12 + 0.24.
    m_log = CallLog();
    ASSERT_TRUE(append(callOf(2, 24)));
    EXPECT_TRUE(logBytes().endsWith(logTotalLine(3, Money::fromCents(36), false) + "\r\n"))
        << logBytes().right(70).constData();
}

// A declined question is not remembered. The second append asks again, no file appears, and the
// declined calls do not enter the totals.
TEST_F(CallLogTest, AnsweringNoWritesNothingAndAsksAgain) {
    EXPECT_FALSE(append(exampleCall(), false));
    EXPECT_FALSE(append(exampleCall(), false));
    EXPECT_EQ(m_asked.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(logPath()));
    EXPECT_EQ(m_log.totalUnits(), 0U);
}

TEST_F(CallLogTest, TotalsAreExactSumsOfTheShownAmounts) {
    // 1000 calls of 0.10 DM drift in single precision; here they come to 100.00 exactly.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(append(callOf(1, 10)));
    }
    // 0.845 DM is shown as 0.85, so 0.85 is what the total adds.
    CallRecord odd = callOf(1, 0);
    // Summing the exact amount would give 100.845. The total has to match what a reader adds up
    // from the printed lines, so the rounded 0.85 goes in and the sum is 100.85, both while
    // appending and after reading the file back.
    odd.costs = Money::fromMillionths(845000);
    ASSERT_TRUE(append(odd));
    EXPECT_EQ(m_log.totalCosts(), Money::fromCents(10085));
    EXPECT_TRUE(logBytes().endsWith("1001      0100.85\r\n"));
    m_log.readLogTotals();
    EXPECT_EQ(m_log.totalUnits(), 1001U);
    EXPECT_EQ(m_log.totalCosts(), Money::fromCents(10085));
}

// The total of units stops at the largest count a column reads instead of wrapping round
// to a small one, in the appender's total line and in every reader's sum alike.
TEST_F(CallLogTest, TotalOfUnitsStopsAtTheLargestCount) {
    ASSERT_TRUE(append(callOf(2, 24)));
    // 2 + UINT32_MAX would wrap round to 1 in 32 bits. The units stay at 4294967295 instead, while
    // the costs go on adding exactly: 0.24 + 0.12 = 0.36, and 0.48 after the next call.
    ASSERT_TRUE(append(callOf(UINT32_MAX, 12)));
    EXPECT_EQ(m_log.totalUnits(), UINT32_MAX);
    EXPECT_TRUE(logBytes().endsWith("SUMME" + QByteArray(41, ' ') + "4294967295      0000.36\r\n"))
        << logBytes().right(70).constData();
    ASSERT_TRUE(append(callOf(5, 12)));
    EXPECT_TRUE(logBytes().endsWith("4294967295      0000.48\r\n"));
    m_log.readLogTotals();
    EXPECT_EQ(m_log.totalUnits(), UINT32_MAX);
    // The scanner is fed directly as well, since it keeps a sum of its own that has to stop at the
    // same count.
    LogTotalsScanner scanner;
    const QByteArray bytes = logBytes();
    scanner.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    EXPECT_EQ(scanner.finish().units, UINT32_MAX);
}

TEST_F(CallLogTest, InfoTextWithRuleCharactersChangesNothing) {
    CallRecord tricky = callOf(2, 24);
    // The text imitates every line that steers a reader or an append: a "_" line, a SUMME line and
    // a "=" line. With its line breaks turned into blanks it stays in the middle of an entry,
    // where those characters have no meaning.
    tricky.infoText = "\n____\r\nSUMME\n=====\n";
    ASSERT_TRUE(append(callOf(1, 12)));
    ASSERT_TRUE(append(tricky));
    ASSERT_TRUE(append(callOf(3, 36)));
    const QList<QByteArray> lines = logBytes().split('\n');
    ASSERT_EQ(lines.size(), 8); // six lines and the empty rest behind the last line end
    EXPECT_EQ(lines[3], logEntryLine(tricky) + "\r");
    EXPECT_TRUE(lines[3].endsWith("      ____  SUMME ===== \r"));
    EXPECT_TRUE(lines[4].startsWith(logEntryLine(callOf(3, 36))));
    m_log.readLogTotals();
    EXPECT_EQ(m_log.totalUnits(), 6U);
    EXPECT_EQ(m_log.totalCosts(), Money::fromCents(72));
}

TEST_F(CallLogTest, ReadTotalsCountsOnlyEntriesThatReadWholly) {
    // One line for each reason to count or skip. Text before the "=" line is skipped whatever it
    // holds, and behind it a line counts only if date, both times, units and costs all read. The
    // units 99999999999 do not fit 32 bits, so that line drops out as a whole instead of adding a
    // cut-off number.
    writeBytes(logPath(),
               kHeader + "ignored 1.1.1 1:1:1 1:1:1 99 9.99\r\n" + kEquals +
                   "01.01.1997     10:00:00     00:01:00         001         0.12       City\r\n"
                   "2.1.1997 10:00:00 00:01:00 2 0.24\r\n"                             // any blanks
                   "03.01.1997     10:00:00     00:01:00         1000      120.00\r\n" // wide
                   "04.01.1997     10:00:00     00:01:00         005\r\n"              // no costs
                   "05.01.1997     10:00:00     00:01         005         0.60\r\n"    // no second
                   "06.01.1997     10:00:00     00:01:00         99999999999  1.00\r\n"
                   "\r\n"
                   "Sonstiges 1.1.1 1:1:1 1:1:1 50 5.00\r\n" +
                   kRule + "SUMME" + QByteArray(41, ' ') + "9999      9999.99\r\n" +
                   "07.01.1997     10:00:00     00:01:00         010         1.205");
    m_log.readLogTotals();
    // The last 10 units come from a line below the rule and without a line end: neither the "_"
    // line nor the SUMME line ends the counting, and the total line itself does not read as an
    // entry.
    EXPECT_EQ(m_log.totalUnits(), 1U + 2U + 1000U + 10U);
    // Amounts keep their decimals when read, so 1.205 adds 1205000 millionths and is not rounded
    // to 1.21 first.
    EXPECT_EQ(m_log.totalCosts(), Money::fromMillionths(120000 + 240000 + 120000000 + 1205000));
}

TEST(LogEntryParse, HugeAmountsNeitherOverflowNorCount) {
    // Amounts are held in millionths. A seventh decimal rounds, so 1.2054995 becomes 1205500.
    // Fourteen digits before the point would overflow 64 bits in millionths and stop at the limit
    // with their sign kept; with fifteen digits the amount no longer reads and the entry is
    // refused.
    const struct {
        const char* costs;
        std::optional<std::int64_t> millionths;
    } cases[] = {
        {"0.84", 840000},
        {"1.2054995", 1205500},
        {"-0.5", -500000},
        {"12.", 12000000},
        {".5", 500000},
        {"999999999999.99", 999999999999990000},
        {"99999999999999.99", Money::kLimit},
        {"-99999999999999.99", -Money::kLimit},
        {"999999999999999", std::nullopt},
        {"99999999999999999999999.1", std::nullopt},
        {"x", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string line = std::string("1.1.1997 1:1:1 1:1:1 7 ") + c.costs;
        const auto entry = parseLogEntry(line.data(), line.size());
        ASSERT_EQ(entry.has_value(), c.millionths.has_value()) << c.costs;
        if (entry) {
            EXPECT_EQ(entry->costs.millionths(), *c.millionths) << c.costs;
        }
    }
    // Many of the largest amounts stop at the limit instead of wrapping round.
    std::string lines = "=\n";
    // Two such amounts already reach past the limit, so the sum has to stop at it on each further
    // line as well. The "=" line in front is needed because the scanner ignores what comes before
    // one.
    for (int i = 0; i < 20; ++i) {
        lines += "1.1.1997 1:1:1 1:1:1 7 99999999999999.99\n";
    }
    LogTotalsScanner scanner;
    scanner.feed(lines.data(), lines.size());
    const LogTotals totals = scanner.finish();
    EXPECT_EQ(totals.costs, Money::fromMillionths(Money::kLimit));
    // A sum at the limit must still be printable, or an append could not write its total line.
    EXPECT_FALSE(logTotalLine(totals.units, totals.costs, false).isEmpty());
}

// Lines in the shape the program writes, and lines just off it, which must read as the
// plain column rules say: numbers with blanks, signs and any number of digits.
TEST(LogEntryParse, AllColumnsOfWrittenAndNearlyWrittenLines) {
    // The numbers are day, month, year, start time, duration and units, in the order of the line.
    // No ranges are checked: 345 seconds read as 345. The bytes "/" and ":" stand directly before
    // "0" and behind "9" in ASCII, so they catch a digit test that is off by one at either end.
    const struct {
        const char* line;
        std::optional<std::array<std::uint32_t, 10>> numbers;
        const char* rest;
    } cases[] = {
        {"21.12.1996     09:05:03     00:12:34         007         0.84       City     M\r",
         std::array<std::uint32_t, 10>{21, 12, 1996, 9, 5, 3, 0, 12, 34, 7}, "       City     M"},
        // A tab and a plus sign where blanks stand; a seconds column of three digits.
        {"21.12.1996\t    +9:05:03     00:12:345        007 0.84",
         std::array<std::uint32_t, 10>{21, 12, 1996, 9, 5, 3, 0, 12, 345, 7}, ""},
        {"21.12.1996     09:05:03     00:12:34    7 0.84",
         std::array<std::uint32_t, 10>{21, 12, 1996, 9, 5, 3, 0, 12, 34, 7}, ""},
        {"1.1.1997 1:1:1 1:1:1 7 0.84",
         std::array<std::uint32_t, 10>{1, 1, 1997, 1, 1, 1, 1, 1, 1, 7}, ""},
        // One byte beside a digit in the character set, in place of a digit or a separator.
        {"2/.12.1996     09:05:03     00:12:34         007         0.84", std::nullopt, ""},
        {"21.12.199:     09:05:03     00:12:34         007         0.84", std::nullopt, ""},
        {"21.12.1996     09:05:03     00:12:3:         007         0.84", std::nullopt, ""},
        {"21.12.1996     09;05:03     00:12:34         007         0.84", std::nullopt, ""},
        {"21.12.1996     09:05:03     00:12:34         007", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        LogEntry entry;
        // The bool alone tells whether the entry may be used; after a false the fields are not
        // looked at.
        const bool read = readLogEntry(c.line, std::strlen(c.line), entry);
        ASSERT_EQ(read, c.numbers.has_value()) << c.line;
        if (!read) {
            continue;
        }
        const std::array<std::uint32_t, 10> numbers{
            entry.date[0],      entry.date[1],      entry.date[2],     entry.startTime[0],
            entry.startTime[1], entry.startTime[2], entry.duration[0], entry.duration[1],
            entry.duration[2],  entry.units};
        EXPECT_EQ(numbers, *c.numbers) << c.line;
        // Every readable line of the table costs 0.84, so the amount needs no column of its own.
        EXPECT_EQ(entry.costs, Money::fromCents(84)) << c.line;
        // The rest begins directly behind the last byte of the amount, blanks included, and ends
        // before a trailing CR.
        EXPECT_EQ(entry.rest, c.rest) << c.line;
    }
}

// The units and costs columns in the places the program writes them and just off them: every
// reader gives what the plain column rules say, the totals too.
TEST(LogEntryParse, UnitsAndCostsInAndBesideTheirWrittenPlaces) {
    // Ends in four blanks and each tail begins with at least five bytes more, so "     007" puts
    // the units where the program writes them, nine bytes behind the duration.
    const std::string columns = "21.12.1996     09:05:03     00:12:34    ";
    const struct {
        const char* tail; // behind the first three columns
        // No value means that the line must be refused; amount and rest are then not compared.
        std::optional<std::uint32_t> units;
        std::int64_t millionths;
        const char* rest;
    } cases[] = {
        {"     007         0.84       City     M\r", 7, 840'000, "       City     M"},
        {"     999      9999.99       City", 999, 9'999'990'000, "       City"},
        {"     000      0000.00       City", 0, 0, "       City"},
        {"     050        60.00       City", 50, 60'000'000, "       City"},
        // Wider, signed or with more decimals: the columns move and are read all the same.
        {"     1007     1234.56       City", 1007, 1'234'560'000, "       City"},
        {"     007     12345.67       City", 7, 12'345'670'000, "       City"},
        {"     007         0.845      City", 7, 845'000, "      City"},
        {"     007         0.8412     City", 7, 841'200, "     City"},
        {"     007        -1.50       City", 7, -1'500'000, "       City"},
        {"     007        +1.50       City", 7, 1'500'000, "       City"},
        {"     +07         1.50       City", 7, 1'500'000, "       City"},
        {"     007          .84       City", 7, 840'000, "       City"},
        {"     007         1.5        City", 7, 1'500'000, "        City"},
        {"     007         1.50.5     City", 7, 1'500'000, ".5     City"},
        {"     007\t     \t   1.50       City", 7, 1'500'000, "       City"},
        // A blank between digits ends the amount there.
        {"     007      1 23.45       City", 7, 1'000'000, " 23.45       City"},
        {"     007      12 3.45       City", 7, 12'000'000, " 3.45       City"},
        // A byte beside a digit or a blank in the character set.
        {"     007      12:3.45       City", 7, 12'000'000, ":3.45       City"},
        {"     007      12/3.45       City", 7, 12'000'000, "/3.45       City"},
        {"     007      \x10"
         "123.45       City",
         std::nullopt, 0, ""},
        {"     0:7         1.50       City", std::nullopt, 0, ""},
        {"     007         1.50", 7, 1'500'000, ""},
        {"     007         x.50       City", std::nullopt, 0, ""},
    };
    for (const auto& c : cases) {
        const std::string line = columns + c.tail;
        LogEntry entry;
        const bool read = readLogEntry(line.data(), line.size(), entry);
        // The two readers must agree on every line, on refusing it as well as on its numbers. If
        // they differed, the list of entries and the total would no longer fit together.
        const auto totals = parseLogEntry(line.data(), line.size());
        ASSERT_EQ(read, c.units.has_value()) << line;
        ASSERT_EQ(totals.has_value(), read) << line;
        if (!read) {
            continue;
        }
        EXPECT_EQ(entry.units, *c.units) << line;
        EXPECT_EQ(entry.costs, Money::fromMillionths(c.millionths)) << line;
        EXPECT_EQ(entry.rest, c.rest) << line;
        EXPECT_EQ(*totals, (LogTotals{*c.units, Money::fromMillionths(c.millionths)})) << line;
    }
}

TEST_F(CallLogTest, EntryReaderSeesWhatTheTotalsCount) {
    ASSERT_TRUE(append(callOf(3, 36)));
    ASSERT_TRUE(append(callOf(5, 60)));
    QByteArray bytes = readBytes(logPath());
    bytes.chop(2); // the last line without its line end still counts
    // The appended "x" lands on the SUMME line, whose line end was just cut off, and the entry
    // behind it ends the file without CR LF. The reader has to pass over the first and still
    // deliver the second.
    writeBytes(logPath(), bytes + "x\r\n" + logEntryLine(callOf(2, 24)));
    std::vector<std::uint32_t> units;
    EXPECT_TRUE(
        readLogEntries(logPath(), [&units](const LogEntry& e) { units.push_back(e.units); }));
    EXPECT_EQ(units, (std::vector<std::uint32_t>{3, 5, 2}));
    m_log.readLogTotals();
    EXPECT_EQ(m_log.totalUnits(), 10U);
    // A log that cannot be opened is told apart from one without entries by the return value.
    EXPECT_FALSE(readLogEntries(logPath() + QStringLiteral(".fehlt"), [](const LogEntry&) {}));
}

// Whatever comes first after a deferred read, the totals are the log's: an append must add
// to them, not to what the log object held before.
TEST_F(CallLogTest, DeferredTotalsAreReadBeforeTheirFirstUse) {
    struct FirstUse {
        const char* what;
        // Returns nothing so that ASSERT_TRUE can stand in the lambda: on failure it leaves the
        // function with a plain return.
        std::function<void()> use;
        std::uint32_t units;
        std::int64_t cents;
    };
    // Both logs together hold 1 + 7 = 8 units and 0.96. The append case adds 2 units and 0.24 to
    // that; had it gone on from the stale 1 unit, its total line would say 3 instead of 10.
    const FirstUse firstUses[] = {
        {"units", [this] { m_log.totalUnits(); }, 8, 96},
        {"costs", [this] { m_log.totalCosts(); }, 8, 96},
        {"append", [this] { ASSERT_TRUE(append(callOf(2, 24))); }, 10, 120},
    };
    for (const FirstUse& c : firstUses) {
        SCOPED_TRACE(c.what);
        // File and object both start afresh in each round, otherwise the entries of the round
        // before would be counted in.
        QFile::remove(logPath());
        m_log = CallLog();
        ASSERT_TRUE(append(callOf(1, 12)));
        CallLog other; // another writer's entry, unseen by m_log until it reads
        other.readLogTotals();
        ASSERT_EQ(other.appendCallToLog(callOf(7, 84), [](const QString&) { return true; }),
                  AppendOutcome::Logged);
        // Only asks for a later read; the reading itself falls to whatever c.use() calls first.
        m_log.readLogTotalsOnNeed();
        c.use();
        const QByteArray totalLine =
            logTotalLine(c.units, Money::fromCents(c.cents), false) + "\r\n";
        EXPECT_TRUE(logBytes().endsWith(totalLine)) << logBytes().right(70).constData();
        EXPECT_EQ(m_log.totalUnits(), c.units);
        EXPECT_EQ(m_log.totalCosts(), Money::fromCents(c.cents));
    }
}

TEST_F(CallLogTest, ReadTotalsWithoutLogOrEqualsLineGivesZero) {
    ASSERT_TRUE(append(callOf(3, 36)));
    // The totals belong to the file last read, so after the change of name and a new read nothing
    // of the first log's 3 units may remain.
    m_log.setLogFileName(QStringLiteral("anders.log"));
    m_log.readLogTotals();
    EXPECT_EQ(m_log.totalUnits(), 0U);
    EXPECT_EQ(m_log.totalCosts(), Money());

    // The entry is well formed, but without a "=" line nothing marks the start of the entries, so
    // it does not count.
    writeBytes(exeDir() + "/anders.log", logEntryLine(callOf(3, 36)) + "\r\n");
    m_log.readLogTotals();
    EXPECT_EQ(m_log.totalUnits(), 0U);
}

TEST_F(CallLogTest, ReadTotalsSurvivesHugeLinesAndBinaryGarbage) {
    QByteArray bytes = kHeader + kEquals;
    bytes += QByteArray(3 * 1024 * 1024, 'x') + "\r\n";
    for (int i = 0; i < 4096; ++i) {
        // The factor is odd, so its multiples run through all 256 byte values before they repeat.
        // The garbage therefore holds line feeds, "=", "_" and zero bytes, and is the same in each
        // run.
        bytes += static_cast<char>((i * 7919) & 0xFF);
    }
    // The line feed ends whatever line the garbage left open; without it the entry would not stand
    // at the start of a line and would not count.
    bytes += "\n" + logEntryLine(callOf(4, 48)) + "\r\n";
    bytes += QByteArray(100000, '\0');
    writeBytes(logPath(), bytes);
    m_log.readLogTotals();
    EXPECT_EQ(m_log.totalUnits(), 4U);
    EXPECT_EQ(m_log.totalCosts(), Money::fromCents(48));
}

TEST(LogTotalsScanner, PiecesOfAnySizeGiveTheSameTotals) {
    QByteArray bytes = kHeader + kEquals;
    for (int i = 1; i <= 50; ++i) {
        CallRecord call;
        call.units = static_cast<std::uint32_t>(i);
        call.costs = Money::fromCents(i * 12);
        bytes += logEntryLine(call) + "\r\n";
    }
    bytes += kRule;
    // Pieces of one byte cut every line, number and CR LF apart, so the scanner has to carry an
    // unfinished line over to the next feed. Units 1 to 50 add up to 1275 whatever the cuts.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        LogTotalsScanner scanner;
        for (qsizetype at = 0; at < bytes.size(); at += static_cast<qsizetype>(piece)) {
            // The last piece is mostly shorter than the others and must not reach past the end of
            // the data.
            scanner.feed(bytes.constData() + at,
                         std::min<std::size_t>(piece, static_cast<std::size_t>(bytes.size() - at)));
        }
        EXPECT_EQ(scanner.finish(), (LogTotals{1275, Money::fromCents(1275 * 12)})) << piece;
    }
}

TEST_F(CallLogTest, LogWithoutRuleLineKeepsEverythingAndGetsTheEntryAtItsEnd) {
    const struct {
        QByteArray before;
        // Only a text without a final line end gets one in front of the entry. Otherwise the entry
        // would continue the user's last line and no longer read.
        QByteArray joint; // what goes between the old text and the new entry
    } cases[] = {
        {"Notizen von Hand\r\n", ""},
        {"ohne Zeilenende", "\r\n"},
        // The rule line is followed by more than a total line: the text after it stays.
        {kHeader + kEquals + kRule + "SUMME 1\r\nNoch eine Notiz\r\n", ""},
        {kHeader + kEquals + kRule + "Notiz statt Summe\r\n", ""},
        {kHeader + kEquals + kRule + "Stand 3.1.: Rechnung bezahlt\r\n", ""},
    };
    for (const auto& c : cases) {
        writeBytes(logPath(), c.before);
        // m_log goes through all the cases, so the sums of the case before are dropped first; each
        // expected total is then the new call alone, 2 units and 0.24.
        m_log.resetTotals();
        ASSERT_TRUE(append(callOf(2, 24)));
        EXPECT_EQ(logBytes(), c.before + c.joint + logEntryLine(callOf(2, 24)) + "\r\n" + kRule +
                                  "SUMME" + QByteArray(41, ' ') + "0002      0000.24\r\n");
    }
    // The question is about creating a log. A file that is already there is extended without
    // asking, even if it holds nothing but notes.
    EXPECT_TRUE(m_asked.isEmpty());
}

TEST_F(CallLogTest, RuleAndTotalAreRecognisedInTheirVariants) {
    const QByteArray entry = logEntryLine(callOf(1, 12)) + "\r\n";
    const QByteArray kept = kHeader + kEquals + entry;
    // In each variant the entry must take the place of the whole tail. Were the old rule kept, it
    // would stand between the entries from then on.
    const QByteArray tails[] = {
        kRule + "SUMME" + QByteArray(41, ' ') + "0001     0000.12\r\n",
        kRule,                           // total line lost
        kRule + "SUMME 1",               // total without line end
        kRule + "SUMME 1\r\n\r\n  \r\n", // blank lines behind
        "_\n",                           // any line that begins with "_"
    };
    for (const QByteArray& tail : tails) {
        writeBytes(logPath(), kept + tail);
        ASSERT_TRUE(append(callOf(2, 24)));
        // Only the bytes up to the new rule are compared, since the totals in m_log grow from one
        // variant to the next.
        EXPECT_TRUE(logBytes().startsWith(kept + logEntryLine(callOf(2, 24)) + "\r\n" + kRule))
            << tail.data();
    }
}

TEST_F(CallLogTest, EmptyExistingLogBecomesAWholeLog) {
    // An empty file counts as existing, so no question comes, but it still has to get header and
    // "=" line: an entry without a "=" line before it would be lost to readLogTotals.
    writeBytes(logPath(), {});
    ASSERT_TRUE(append(callOf(1, 12)));
    EXPECT_TRUE(m_asked.isEmpty());
    EXPECT_TRUE(logBytes().startsWith(kHeader + kEquals + logEntryLine(callOf(1, 12))));
    m_log.readLogTotals();
    EXPECT_EQ(m_log.totalUnits(), 1U);
}

// A disk that fills up part-way: the write stops after `allowed` bytes and fails.
struct FailingWrite {
    const char* what;
    long long allowed; // -1: all but the last byte
};

// Runs each of its tests once for every cut, on top of the same fixture.
class CallLogWriteFailure : public CallLogTest, public ::testing::WithParamInterface<FailingWrite> {
protected:
    void failWrites() {
        const long long allowed = GetParam().allowed;
        // The limit is copied into the lambda because CallLog keeps it after this function has
        // returned. It holds for each write anew, not for the sum of several writes.
        m_log.setWriteAtForTesting(
            [allowed](int fd, const char* data, long long size, long long offset) -> long long {
                const long long n = allowed < 0 ? size - 1 : std::min(allowed, size);
                // The allowed bytes really reach the file, so the test sees the damage a full disk
                // leaves and not just an error code. With 40 allowed, a write of 200 bytes puts 40
                // on disk and reports -1.
                if (n > 0 && ::pwrite(fd, data, static_cast<std::size_t>(n), offset) != n) {
                    return -1;
                }
                // Set after pwrite, which may change errno itself.
                errno = ENOSPC;
                // If everything fitted, the write still reports one byte less than asked for, so
                // no write counts as complete under this hook.
                return n == size ? size - 1 : -1;
            });
    }
};

TEST_P(CallLogWriteFailure, ExistingLogKeepsEveryByte) {
    ASSERT_TRUE(append(callOf(1, 12)));
    ASSERT_TRUE(append(callOf(2, 24)));
    const QByteArray before = logBytes();
    failWrites();
    EXPECT_FALSE(append(callOf(3, 36)));
    EXPECT_EQ(logBytes(), before);
    // The call is not lost with the failed write: it waits in memory until a later append.
    EXPECT_EQ(m_log.pendingEntries(), 1U);
    // An empty function takes the fault away again, so the next append can write.
    m_log.setWriteAtForTesting({});
    // The call that could not be written comes first, in its order.
    ASSERT_TRUE(append(callOf(4, 48)));
    EXPECT_EQ(m_log.pendingEntries(), 0U);
    // The bytes before the first "____" are the header, the "=" line and the first two entries.
    // These must survive unchanged; the old rule and total may be replaced.
    EXPECT_TRUE(logBytes().startsWith(before.left(before.indexOf("____"))));
    m_log.readLogTotals();
    EXPECT_EQ(m_log.totalUnits(), 10U);
    const QByteArray text = logBytes();
    // The total of 10 = 1 + 2 + 3 + 4 units has already shown that both entries are there, so
    // comparing their positions is a real test of their order.
    EXPECT_LT(text.indexOf(logEntryLine(callOf(3, 36))), text.indexOf(logEntryLine(callOf(4, 48))));
}

TEST_P(CallLogWriteFailure, LogWithoutRuleLineKeepsEveryByte) {
    writeBytes(logPath(), "von Hand");
    failWrites();
    EXPECT_FALSE(append(callOf(3, 36)));
    // Neither the entry nor the line end that would have gone in front of it may stay behind.
    EXPECT_EQ(logBytes(), "von Hand");
}

// A new log is written through the steps of verified_write and not through the hook of failWrites,
// so the fault is set there.
TEST_P(CallLogWriteFailure, NewLogIsNotLeftHalfWritten) {
    std::size_t writes = 0;
    const long long allowed = GetParam().allowed;
    // The parameter becomes a number of writes that may pass: 0 / 40 = 0 fails the first, 40 / 40
    // = 1 the second, 150 / 40 = 3 and the value for -1 the fourth. The writes before are cut
    // short, so the writer has to go on with the rest of its bytes to get that far.
    setWriteFaultHook([&](WriteStep step) {
        // The n-th write fails, n from the parameter; the others write part of their bytes.
        return step != WriteStep::Write                                 ? 0
               : ++writes > std::size_t(allowed < 0 ? 3 : allowed / 40) ? ENOSPC
                                                                        : kShortWriteFault;
    });
    EXPECT_FALSE(append(callOf(3, 36)));
    // The hook is global and refers to local variables of this test, so it must be gone before
    // they are.
    setWriteFaultHook({});
    EXPECT_FALSE(QFileInfo::exists(logPath()));
    // Looks for hidden files too: a temporary file that carries the log's name must not be left in
    // the folder either.
    EXPECT_TRUE(
        QDir(exeDir()).entryList(QDir::Files | QDir::Hidden).filter("varnoli.log").isEmpty());
    EXPECT_EQ(m_log.pendingEntries(), 1U);
}

// The cuts fall at telling places of an append. An entry of callOf takes 80 bytes with its line
// end, so 40 stops inside it, and 150 is more than the 82 + 65 = 147 bytes of an old rule and
// total. The names become part of the test names and may therefore hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cuts, CallLogWriteFailure,
                         ::testing::Values(FailingWrite{"Nothing", 0}, FailingWrite{"Some", 40},
                                           FailingWrite{"PastTheOldEnd", 150},
                                           FailingWrite{"AllButOne", -1}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(CallLogTest, ExistingButUnreadableOrOddLogIsNeverReplaced) {
    // A folder under the log's name can be neither read nor written as a file, and unlike a file
    // without permissions it also fails for root.
    QDir(exeDir()).mkdir(QStringLiteral("varnoli.log"));
    EXPECT_FALSE(append(callOf(1, 12)));
    EXPECT_TRUE(QFileInfo(logPath()).isDir());
    m_log.readLogTotals();
    EXPECT_EQ(m_log.totalUnits(), 0U);
}

TEST_F(CallLogTest, LogLivesBesideTheProgramWhateverTheCurrentDirectory) {
    // Only the last part of the path is taken, so a log cannot be moved out of the program's
    // folder by its name.
    ASSERT_TRUE(m_log.setLogFileName(QStringLiteral("/irgendwo/anders/mein.log")));
    EXPECT_EQ(m_log.logPath(), exeDir() + "/mein.log");
    ASSERT_TRUE(append(callOf(1, 12)));
    EXPECT_TRUE(QFileInfo::exists(exeDir() + "/mein.log"));
}

TEST(CallLogName, SetterKeepsFileNamePartAndRefusesEscapes) {
    // 98 letters of one byte each and then a letter of two bytes in UTF-8. The name is limited by
    // bytes but cut between characters: half a letter would leave invalid UTF-8.
    const QString longName = QString(98, u'a') + QStringLiteral(u"ü.log");
    const struct {
        QString given;
        // A refused name changes nothing, so a new CallLog keeps its default name. Refused are
        // names whose last part is empty, "." or "..", names with a zero character, at which a C
        // path would end, and the program's own files even when given with a foreign folder. A
        // backslash is an ordinary character here.
        bool taken;
        QString result;
    } cases[] = {
        {QStringLiteral("neu.log"), true, QStringLiteral("neu.log")},
        {QStringLiteral("/tmp/x/neu.log"), true, QStringLiteral("neu.log")},
        {QStringLiteral("../../etc/passwd"), true, QStringLiteral("passwd")},
        {QStringLiteral("a\\b.log"), true, QStringLiteral("a\\b.log")},
        {longName, true, QString(98, u'a')}, // "ü" would be bytes 99 and 100
        {QString(), false, QStringLiteral("varnoli.log")},
        {QStringLiteral("/tmp/"), false, QStringLiteral("varnoli.log")},
        {QStringLiteral("."), false, QStringLiteral("varnoli.log")},
        {QStringLiteral("x/.."), false, QStringLiteral("varnoli.log")},
        {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), false,
         QStringLiteral("varnoli.log")},
        // The program's own files are never the log.
        {QStringLiteral("/home/x/varnoli.ini"), false, QStringLiteral("varnoli.log")},
        {QStringLiteral("tarife.dat"), false, QStringLiteral("varnoli.log")},
        {QStringLiteral("adressen.dat"), false, QStringLiteral("varnoli.log")},
    };
    for (const auto& c : cases) {
        CallLog log;
        EXPECT_EQ(log.setLogFileName(c.given), c.taken) << c.given.toStdString();
        EXPECT_EQ(log.logFileName(), c.result) << c.given.toStdString();
    }
}

TEST(LogRuleLine, FoundOnlyWhereAnAppendMayOverwrite) {
    const struct {
        const char* tail;
        // Tells whether the first byte of the tail begins a line. A tail read from the middle of a
        // file may start inside a line, and then "___" at offset 0 proves nothing.
        bool atLineStart;
        // The offset of the rule within the tail, counted in bytes: "x" with CR LF puts it at 3.
        // No value means that nothing may be overwritten and the entry goes to the end of the
        // file. That is the choice whenever the text behind the last "_" line is more than a total
        // line, even one cut short, and blank lines.
        std::optional<std::size_t> rule;
    } cases[] = {
        {"x\r\n___\r\nSUMME\r\n", true, 3},
        {"___", true, 0},
        {"___", false, std::nullopt}, // the line may begin further back
        {"x\n___\nS\nS\n", true, std::nullopt},
        {"x\n___\nnote\n", true, std::nullopt},
        {"", true, std::nullopt},
        {"\n\n\n", true, std::nullopt},
        {"__\n___\nSUMME", true, 3},                       // the last one
        {"x\n___\nSUMME\n__ Notiz\n", true, std::nullopt}, // text of the user's, not a rule
        {"x\n_____  \r\nSUMME\r\n", true, 2},
        {"x\n___\nSUMME  0012      0001.44\r\n", true, 2},
        {"x\n___\nSUMME  00", true, 2}, // cut short by a crash
        // Notes of the user's under a rule whose total line was deleted.
        {"x\n___\nStand 3.1.: Rechnung bezahlt\r\n", true, std::nullopt},
        {"x\n___\nSUMMEN stimmen\r\n", true, std::nullopt},
        {"x\n___\nSUMME 12 (bezahlt)\r\n", true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findLogRuleLine(c.tail, std::strlen(c.tail), c.atLineStart), c.rule) << c.tail;
    }
}

} // namespace
} // namespace varnoli::test

namespace varnoli::test {
namespace {

// Another program holds the log's lock: the entry waits in memory and is written, in
// order, once the lock is free.
TEST_F(CallLogTest, LockedLogKeepsTheEntryInMemory) {
    ASSERT_TRUE(append(callOf(1, 12)));
    const QByteArray before = logBytes();
    // flock belongs to the open file, not to the process, so a second open in the same test holds
    // the log off just as another program would.
    const int other = ::open(QFile::encodeName(logPath()).constData(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    // Limits the time an append waits for the lock, so the test does not stand still while it
    // holds the lock itself.
    m_log.setLockWaitForTesting(50);
    EXPECT_FALSE(append(callOf(2, 24)));
    EXPECT_EQ(logBytes(), before);
    EXPECT_EQ(m_log.pendingEntries(), 1U);
    ::close(other);
    // Closing the descriptor has released the lock, so the waiting entry can now go out without a
    // new call. The 2 units must come in once only: 1 + 2 + 3 = 6.
    EXPECT_TRUE(m_log.writePending());
    ASSERT_TRUE(append(callOf(3, 36)));
    m_log.readLogTotals();
    EXPECT_EQ(m_log.totalUnits(), 6U);
}

// Two writers stopping calls at the same time lose no entry.
TEST_F(CallLogTest, TwoWritersInterleaveNoEntry) {
    // The log has to exist before the threads start, since the writers pass an empty callback and
    // have no answer to give if asked to create it.
    ASSERT_TRUE(append(callOf(1, 12)));
    constexpr int kEach = 60;
    const auto writer = [this] {
        // Each thread has a CallLog of its own, as two programs would. The file is all they share,
        // so only the locking on it can keep the entries whole.
        CallLog log;
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ(log.appendCallToLog(callOf(1, 12), {}), AppendOutcome::Logged);
        }
    };
    std::thread first(writer);
    std::thread second(writer);
    first.join();
    second.join();
    m_log.readLogTotals();
    EXPECT_EQ(m_log.totalUnits(), 2U * kEach + 1);
    // All entries have the same text, so a line overwritten or torn by the other writer lowers
    // this count. 60 from each thread and the first one make 121.
    EXPECT_EQ(logBytes().count(logEntryLine(callOf(1, 12))), 2 * kEach + 1);
}

// Two programs on one log, each with the totals it read at its start: every total line
// counts the other's entries too.
TEST_F(CallLogTest, TwoWritersKeepTheTotalLineRight) {
    ASSERT_TRUE(append(callOf(1, 12)));
    CallLog other;
    other.readLogTotals();
    m_log.readLogTotals();
    std::uint32_t units = 1;
    for (int i = 0; i < 6; ++i) {
        // The order is other, m_log, m_log and the same again, so an append is tested both after
        // the other's entries and after the writer's own.
        CallLog& log = i % 3 == 0 ? other : m_log;
        const auto n = static_cast<std::uint32_t>(i + 1);
        ASSERT_EQ(log.appendCallToLog(callOf(n, 12 * static_cast<std::int64_t>(n)), {}),
                  AppendOutcome::Logged);
        // Runs through 2, 4, 7, 11, 16 and 22. A writer that added only to its own sum would fall
        // behind as soon as the other has written.
        units += n;
        EXPECT_TRUE(logBytes().endsWith(
            logTotalLine(units, Money::fromCents(12 * static_cast<std::int64_t>(units)), false) +
            "\r\n"))
            << i;
        // The writer's own totals must take in the other's entries too, without another call of
        // readLogTotals.
        EXPECT_EQ(log.totalUnits(), units) << i;
    }
}

// A link planted by another user, a FIFO or a folder in its place: nothing is written
// through it, nothing blocks, and the entry waits in memory.
TEST_F(CallLogTest, OddLogIsNeverWrittenThrough) {
    // Opening a FIFO normally waits for the other end, and nobody opens it here, so a blocking
    // open in append or in readLogTotals would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(logPath()).constData(), 0600), 0);
    EXPECT_FALSE(append(callOf(1, 12)));
    // Something stands at the path, so this is not a new log and the user is not asked to create
    // one.
    EXPECT_TRUE(m_asked.isEmpty());
    EXPECT_EQ(m_log.pendingEntries(), 1U);
    m_log.readLogTotals();
    EXPECT_EQ(m_log.totalUnits(), 0U);
}

} // namespace
} // namespace varnoli::test
