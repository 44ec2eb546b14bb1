/*
 * Tests the journal that keeps a call on disk and the append that moves the call into the log. The
 * first tests work on text alone: an entry passes through journalText and parseJournal, and edited
 * texts show what the parser refuses. The later ones use files and break the normal course by
 * ending a forked process in mid-append, holding locks or stopping a write on another thread. The
 * write-fault hook outlives the object under test, so a test that sets it in its own process has
 * to clear it before the locals it captures are gone.
 */
#include "store/call_journal.h"
#include "store/call_log.h"
#include "store/folder_files.h"
#include "store/pending_append.h"
#include "store/verified_write.h"
#include "store_fixture.h"
#include "tests/support/zone.h"

#include <QFileInfo>
#include <atomic>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace varnoli::test {
namespace {

// The call crosses midnight and the turn of the year, so its two dates differ: the journal's
// "beginn" is startDate with record.startTime, its "zuletzt" is record.date with lastSeen. The
// duration fits them, as 5:00 before midnight and 7:34 after it make 12:34. Other tests replace
// these values by their written text, such as "einheiten=7" or "dauer=00:12:34", so a value
// changed here has to be changed there too.
JournalEntry cityCall() {
    JournalEntry e;
    e.startDate = {31, 12, 1996};
    e.record.date = {1, 1, 1997};
    e.record.startTime = {23, 55, 0};
    e.lastSeen = {0, 7, 34};
    e.record.duration = {0, 12, 34};
    e.record.units = 7;
    e.record.costs = Money::fromMillionths(840000);
    e.record.infoText = "M";
    return e;
}

// Compares the formatted log line first and then the values one by one, so that a difference the
// line does not show still fails. logName is not compared; a test that sets it has to check it
// itself. The checks are EXPECTs, so one run reports every field that differs.
void expectSame(const JournalEntry& a, const JournalEntry& b) {
    EXPECT_EQ(logEntryLine(a.record), logEntryLine(b.record));
    EXPECT_EQ(a.record.costs, b.record.costs);
    EXPECT_EQ(a.record.countryZone, b.record.countryZone);
    EXPECT_EQ(a.record.countryName, b.record.countryName);
    EXPECT_EQ(a.record.holidayName, b.record.holidayName);
    EXPECT_EQ(a.record.isHoliday, b.record.isHoliday);
    EXPECT_EQ(a.startDate.day, b.startDate.day);
    EXPECT_EQ(a.startDate.month, b.startDate.month);
    EXPECT_EQ(a.startDate.year, b.startDate.year);
    EXPECT_EQ(a.lastSeen.hour, b.lastSeen.hour);
    EXPECT_EQ(a.lastSeen.minute, b.lastSeen.minute);
    EXPECT_EQ(a.lastSeen.second, b.lastSeen.second);
}

TEST(CallJournal, EveryKindOfCallReadsBackAsWritten) {
    JournalEntry abroad = cityCall();
    abroad.record.callKind = CallKind::Abroad;
    abroad.record.countryZone = ForeignZone::World4;
    abroad.record.countryName = "Neuseeland";
    abroad.record.isHoliday = true;
    abroad.record.holidayName = "1. Weihnachtstag";
    JournalEntry own = cityCall();
    own.record.callKind = CallKind::Own;
    // An own tariff's price has decimals that a cent amount would lose.
    own.record.costs = Money::fromMillionths(1234567);
    // 198 bytes and one two-byte UTF-8 character make 200 bytes, the same length a recovered info
    // text is held to below. The last character has to come back whole.
    own.record.infoText = std::string(198, 'x') + "\xC3\xA4";
    JournalEntry many = cityCall();
    // Above 2147483647, so units read through a signed 32-bit number would not come back.
    many.record.units = 4000000000U;
    JournalEntry named = cityCall();
    named.logName = "anruf.2";
    // A clock set far back: the year still has the four digits the reader takes.
    JournalEntry early = cityCall();
    early.startDate.year = 998;
    early.record.date.year = 999;
    for (const JournalEntry& e : {cityCall(), abroad, own, many, named, early}) {
        const QByteArray text = journalText(e);
        const auto back = parseJournal(text);
        ASSERT_TRUE(back.has_value()) << text.constData();
        expectSame(*back, e);
        EXPECT_EQ(back->logName, e.logName);
    }
    // The header and the amount are checked as bytes too: if writer and reader changed their
    // format together, the round trip above would still pass, but journals already on disk would
    // no longer be read.
    EXPECT_TRUE(journalText(cityCall()).startsWith("Varnoli-Lauf 1\r\n"));
    EXPECT_TRUE(journalText(cityCall()).contains("\r\nkosten=0.840000\r\n"));
}

TEST(CallJournal, ControlCharactersCannotAddLines) {
    JournalEntry e = cityCall();
    // If the line breaks got through, the text would hold a second "einheiten" line. Each control
    // character becomes one space, so CR LF leaves two spaces and the single LF one, and the units
    // stay 7.
    e.record.infoText = "a\r\neinheiten=999\nb";
    const auto back = parseJournal(journalText(e));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->record.units, 7U);
    EXPECT_EQ(back->record.infoText, "a  einheiten=999 b");
}

TEST(CallJournal, AnythingButAWholeSoundJournalIsRefused) {
    const QByteArray good = journalText(cityCall());
    // Edits a copy, so `good` stays whole for the next case. If `from` were not in the text, the
    // copy would stay a sound journal and its case would fail by being accepted.
    const auto replaced = [&good](const char* from, const char* to) {
        QByteArray text = good;
        return text.replace(from, to);
    };
    // The header is 14 characters and CR LF, 16 bytes, so mid(16) keeps all that follows and only
    // the version differs. Dropping the final byte leaves the last line without its full line end,
    // which is how a text cut at its end shows. The zeros need their length of 4 given, since a
    // plain literal would end at the first zero.
    const QByteArray cases[] = {
        "",
        "Varnoli-Lauf 2\r\n" + good.mid(16),
        good.chopped(1),                    // the last line cut
        good.left(good.indexOf("kosten=")), // a key missing
        good + "einheiten=8\r\n",           // a key twice
        replaced("einheiten=7", "einheiten=0"),
        replaced("einheiten=7", "einheiten=-7"),
        replaced("einheiten=7", "einheiten=99999999999"),
        replaced("beginn=31.12.1996", "beginn=32.12.1996"),
        replaced("zuletzt=01.01.1997 00:07:34", "zuletzt=01.01.1997 24:07:34"),
        replaced("dauer=00:12:34", "dauer=0:12:34"),
        replaced("art=0", "art=6"),
        replaced("kosten=0.840000", "kosten=0,84"),
        replaced("info=M", "info=M\xFF"),
        good + QByteArray(9000, 'x') + "\r\n",
        QByteArray("\0\0\0\n", 4),
        good + "logdatei=\r\n",
    };
    for (const QByteArray& text : cases) {
        EXPECT_FALSE(parseJournal(text).has_value()) << text.left(200).constData();
    }
    // Keys a later version may add are passed over.
    EXPECT_TRUE(parseJournal(good + "neu=1\r\n").has_value());
}

// The values of a journal must fit one another before its call is logged. cityCall() ran
// from 31.12.1996 23:55:00 to 01.01.1997 00:07:34, 00:12:34 long.
TEST(CallJournal, ValuesThatDoNotFitEachOtherAreRefused) {
    // Spans are worked out in local time, so the zone is fixed; in the machine's own zone the
    // results could differ from one machine to the next.
    const ScopedZone berlin("Europe/Berlin");
    struct Case {
        const char* what;
        // The replacements are applied in order to the text of cityCall(); `taken` tells whether
        // the parser should accept what results.
        std::vector<std::pair<const char*, const char*>> replace;
        bool taken;
    };
    // The cases set the limits from both sides. The span is 00:12:34: a duration of 00:12:33 or
    // 00:12:36 is taken, 00:12:24 or 00:12:37 is not. Whole days drop out of the comparison, so a
    // last moment on 02.01.1997 gives a span of 24:12:34 that still fits 00:12:34. That alone
    // would let a thousand years fit duration 0, hence the separate limit on length: 366 days and
    // 12:34 pass, 367 days and 12:34 do not.
    const std::vector<Case> cases{
        {"as written", {}, true},
        {"negative costs", {{"kosten=0.840000", "kosten=-5"}}, false},
        {"costs a millionth below zero", {{"kosten=0.840000", "kosten=-0.000001"}}, false},
        {"most units a log column reads", {{"einheiten=7", "einheiten=4294967295"}}, true},
        {"one unit more", {{"einheiten=7", "einheiten=4294967296"}}, false},
        {"largest amount", {{"kosten=0.840000", "kosten=999999999999.999999"}}, true},
        {"a negative duration", {{"dauer=00:12:34", "dauer=-0:12:34"}}, false},
        {"a day's duration between moments 1 s apart",
         {{"zuletzt=01.01.1997 00:07:34", "zuletzt=31.12.1996 23:55:01"},
          {"dauer=00:12:34", "dauer=23:59:59"}},
         false},
        {"last moment before the begin",
         {{"zuletzt=01.01.1997 00:07:34", "zuletzt=31.12.1996 23:54:59"},
          {"dauer=00:12:34", "dauer=00:00:00"}},
         false},
        {"begin after the last moment",
         {{"beginn=31.12.1996 23:55:00", "beginn=02.01.1997 00:00:00"}},
         false},
        {"duration 10 s short", {{"dauer=00:12:34", "dauer=00:12:24"}}, false},
        {"duration a second short, as rounding leaves it",
         {{"dauer=00:12:34", "dauer=00:12:33"}},
         true},
        {"duration two seconds long", {{"dauer=00:12:34", "dauer=00:12:36"}}, true},
        {"duration three seconds long", {{"dauer=00:12:34", "dauer=00:12:37"}}, false},
        // The duration starts again after 23:59:59.
        {"a call of a day and 12:34",
         {{"zuletzt=01.01.1997 00:07:34", "zuletzt=02.01.1997 00:07:34"}},
         true},
        // Only the end of summer time sets the clock back; New Year's Eve has no change.
        {"an hour less on the wall clock on a day without a change",
         {{"zuletzt=01.01.1997 00:07:34", "zuletzt=31.12.1996 23:59:00"},
          {"dauer=00:12:34", "dauer=01:04:00"}},
         false},
        {"a call of 366 days",
         {{"zuletzt=01.01.1997 00:07:34", "zuletzt=02.01.1998 00:07:34"}},
         true},
        {"a call of 367 days",
         {{"zuletzt=01.01.1997 00:07:34", "zuletzt=03.01.1998 00:07:34"}},
         false},
        {"a thousand years and duration 0",
         {{"beginn=31.12.1996 23:55:00", "beginn=01.01.1990 00:00:00"},
          {"zuletzt=01.01.1997 00:07:34", "zuletzt=01.01.2990 00:00:00"},
          {"dauer=00:12:34", "dauer=00:00:00"}},
         false},
        {"a last moment on 31 February",
         {{"zuletzt=01.01.1997 00:07:34", "zuletzt=31.02.1997 00:07:34"}},
         false},
        {"a begin on 31 April",
         {{"beginn=31.12.1996 23:55:00", "beginn=31.04.1996 23:55:00"}},
         false},
        {"29 February of a leap year",
         {{"beginn=31.12.1996 23:55:00", "beginn=29.02.1996 23:55:00"},
          {"zuletzt=01.01.1997 00:07:34", "zuletzt=01.03.1996 00:07:34"}},
         true},
        {"29 February of another year",
         {{"beginn=31.12.1996 23:55:00", "beginn=29.02.1997 23:55:00"},
          {"zuletzt=01.01.1997 00:07:34", "zuletzt=01.03.1997 00:07:34"}},
         false},
        {"29 February of 2000",
         {{"beginn=31.12.1996 23:55:00", "beginn=29.02.2000 23:55:00"},
          {"zuletzt=01.01.1997 00:07:34", "zuletzt=01.03.2000 00:07:34"}},
         true},
        {"29 February of 2100",
         {{"beginn=31.12.1996 23:55:00", "beginn=29.02.2100 23:55:00"},
          {"zuletzt=01.01.1997 00:07:34", "zuletzt=01.03.2100 00:07:34"}},
         false},
        {"year 0", {{"beginn=31.12.1996 23:55:00", "beginn=31.12.0000 23:55:00"}}, false},
    };
    for (const Case& c : cases) {
        QByteArray text = journalText(cityCall());
        for (const auto& [from, to] : c.replace) {
            // Without this check a replacement that no longer matches would leave the journal as
            // written, and a case expected to be taken would pass without testing anything.
            ASSERT_TRUE(text.contains(from)) << c.what;
            text.replace(from, to);
        }
        EXPECT_EQ(parseJournal(text).has_value(), c.taken) << c.what;
    }
}

// The local clock runs back an hour when summer time ends and skips one when it begins; the
// duration counts the seconds that passed. Only on those nights may the wall clock's span
// differ from it by an hour.
TEST(CallJournal, SpansAcrossTheChangesOfSummerTimeFitWhatPassed) {
    const ScopedZone berlin("Europe/Berlin");
    // Each span is judged by the time that passed, not by the difference of the clock times. From
    // 01:00 to 04:00 on the autumn night is 4 hours, so 03:00:00 is refused; from 01:59:30 to
    // 03:00:15 in spring is 45 s. The text does not say which run of the repeated hour a time
    // belongs to, so 02:10 to 02:20 fits both 00:10:00 and 01:10:00. Two days over the change last
    // 49 hours, which leaves 01:00:00 once the whole days are dropped.
    const struct {
        const char* what;
        const char* begin;
        const char* last;
        const char* duration;
        bool taken;
    } cases[] = {
        // 02:59:30 summer time, 45 s later 02:00:15 winter time.
        {"cut in the repeated hour", "26.10.2025 02:59:30", "26.10.2025 02:00:15", "00:00:45",
         true},
        {"the same a week before", "19.10.2025 02:59:30", "19.10.2025 02:00:15", "00:00:45", false},
        {"the same in June", "15.06.2025 02:59:30", "15.06.2025 02:00:15", "00:00:45", false},
        {"back by more than the hour", "26.10.2025 02:59:30", "26.10.2025 01:59:15", "00:00:45",
         false},
        {"across the change, all in the repeated hour's first run", "26.10.2025 02:10:00",
         "26.10.2025 02:20:00", "00:10:00", true},
        {"from the first run of the hour into the second", "26.10.2025 02:10:00",
         "26.10.2025 02:20:00", "01:10:00", true},
        {"through the whole night", "26.10.2025 01:00:00", "26.10.2025 04:00:00", "04:00:00", true},
        {"through the whole night, counted as the wall clock shows", "26.10.2025 01:00:00",
         "26.10.2025 04:00:00", "03:00:00", false},
        {"over the skipped hour", "30.03.2025 01:59:30", "30.03.2025 03:00:15", "00:00:45", true},
        {"over the skipped hour, counted as the wall clock shows", "30.03.2025 01:59:30",
         "30.03.2025 03:00:15", "01:00:45", false},
        {"an hour skipped on another night", "23.03.2025 01:59:30", "23.03.2025 03:00:15",
         "00:00:45", false},
        {"two days across the autumn change", "25.10.2025 12:00:00", "27.10.2025 12:00:00",
         "01:00:00", true},
    };
    for (const auto& c : cases) {
        JournalEntry e = cityCall();
        QByteArray text = journalText(e);
        text.replace("beginn=31.12.1996 23:55:00", QByteArray("beginn=") + c.begin);
        text.replace("zuletzt=01.01.1997 00:07:34", QByteArray("zuletzt=") + c.last);
        text.replace("dauer=00:12:34", QByteArray("dauer=") + c.duration);
        EXPECT_EQ(parseJournal(text).has_value(), c.taken) << c.what;
    }
}

TEST(CallJournal, RecoveredEntryIsMarkedAndStillFits) {
    JournalEntry e = cityCall();
    EXPECT_EQ(recoveredRecord(e).infoText, "M (nachgetragen)");
    // The text is 194 bytes and the mark 15, together 9 over the limit of 200. The text gives way,
    // not the mark: 185 bytes are kept, so both umlauts go and the result is exactly 200 bytes
    // long.
    e.record.infoText = std::string(190, 'x') + "\xC3\xA4\xC3\xA4";
    const std::string info = recoveredRecord(e).infoText;
    EXPECT_LE(info.size(), 200U);
    EXPECT_EQ(info, std::string(185, 'x') + " (nachgetragen)");
}

class JournalFiles : public StoreFixture {};

TEST_F(JournalFiles, WrittenReadFoundAndMovedAsideNeverOverwriting) {
    const QString journal = journalPathFor(exeDir() + "/anruf.log");
    // A file that is not there has a status of its own, apart from Defective, so a caller can tell
    // "no call left over" from "a journal that cannot be read".
    EXPECT_EQ(readJournal(journal).status, JournalRead::Status::Missing);
    ASSERT_TRUE(writeJournal(journal, cityCall()));
    const JournalRead read = readJournal(journal);
    ASSERT_EQ(read.status, JournalRead::Status::Read);
    expectSame(read.entry, cityCall());
    // findJournals goes by the file name and does not read the content, so the broken file is
    // listed as well. Sorting out what can be used is left to readJournal.
    writeBytes(exeDir() + "/varnoli.log.lauf", "kaputt");
    EXPECT_EQ(findJournals(exeDir()), QStringList({journal, exeDir() + "/varnoli.log.lauf"}));
    // The entry carries no logName, so the log's name has to come from the journal's own file
    // name.
    EXPECT_EQ(logNameOfJournal(journal, read.entry), "anruf.log");

    // A journal set aside earlier stays; the next one gets a name of its own.
    writeBytes(journal + ".defekt", "alt");
    EXPECT_EQ(moveAside(journal), journal + ".defekt.1");
    EXPECT_EQ(readBytes(journal + ".defekt"), "alt");
    EXPECT_EQ(readJournal(journal + ".defekt.1").status, JournalRead::Status::Read);
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_TRUE(removeSyncing(journal)) << "a missing file is gone already";
}

TEST_F(JournalFiles, SpecialFilesAreDefectiveWithoutBlocking) {
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so a reader that opened it in the plain way would hang this test instead of failing
    // it.
    const QString fifo = exeDir() + "/fifo.log.lauf";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(readJournal(fifo).status, JournalRead::Status::Defective);
    QDir(exeDir()).mkdir("dir.log.lauf");
    EXPECT_EQ(readJournal(exeDir() + "/dir.log.lauf").status, JournalRead::Status::Defective);
}

// Cuts an append short after `budget` steps, where a step is one byte written into the log,
// one step of the side file's verified write or one boundary between the append's stages,
// and ends the process there like a kill.
// Gives the process's exit code: 0 when the append got through, 3 when it was cut.
int appendCutAfter(const QString& logName, const CallRecord& call, long long budget) {
    // The append runs in a child process so that it can end at any step without taking the test
    // along. What it leaves behind is what the parent then finds: files half written, and locks
    // released by the system.
    const pid_t child = ::fork();
    if (child == 0) {
        // One counter is shared by the checkpoints, the verified write's steps and the bytes of
        // the log, so a budget names one point in the whole sequence. With budget 0 the first step
        // already ends the process.
        auto left = std::make_shared<long long>(budget);
        CallLog log;
        log.setLogFileName(logName);
        // Uses _exit because exit would run exit handlers and flush buffers, a tidying up that a
        // killed process does not get.
        const auto step = [left] {
            if ((*left)-- <= 0) {
                ::_exit(3);
            }
        };
        log.setCheckpointForTesting(step);
        // Returning 0 means no fault: the hook only counts here, and the step itself goes on as
        // usual.
        setWriteFaultHook([step](WriteStep) {
            step();
            return 0;
        });
        log.setWriteAtForTesting(
            [left](int fd, const char* data, long long size, long long offset) -> long long {
                // Writes as many bytes as the budget still allows and then ends the process, so
                // the log is left with a partial write. With 5 left and 30 to write, 5 bytes land
                // in the file and the process exits with 3. With 30 left, all are written and the
                // next step is the one that ends it.
                const long long n = std::min(std::max(*left, 0LL), size);
                if (n > 0 && ::pwrite(fd, data, static_cast<std::size_t>(n), offset) != n) {
                    ::_exit(4);
                }
                *left -= n;
                if (n < size) {
                    ::_exit(3);
                }
                return size;
            });
        log.readLogTotals();
        ::_exit(log.appendCallToLog(call, {}) == AppendOutcome::Logged ? 0 : 5);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Besides 0 and 3, the child gives 4 when pwrite itself failed and 5 when the append had
    // another outcome than Logged. A child ended by a signal gives -1. None of these counts as a
    // cut.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `bytes` is the log's content before the append. `what` becomes part of the test's name, so it
// has to keep to letters and digits and be different for each start.
struct LogStart {
    const char* what;
    QByteArray bytes;
};

// GoogleTest finds this overload by its name and argument type; without it, a failure would print
// the parameter as raw bytes.
void PrintTo(const LogStart& start, std::ostream* os) {
    *os << start.what;
}

// The cuts are shared out among parts, every kParts-th to each, up to the first budget the
// append gets through with; together they cut after every step. Each part also cuts before
// the first step, which leaves the old log.
constexpr int kParts = 8;

class AppendCut : public StoreFixture,
                  public ::testing::WithParamInterface<std::tuple<LogStart, int>> {
protected:
    AppendCut() : StoreFixture(Folders::InMemory) {}
};

TEST_P(AppendCut, EveryCutLeavesTheOldOrTheNewLog) {
    const QByteArray& before = std::get<0>(GetParam()).bytes;
    const int part = std::get<1>(GetParam());
    const QString path = exeDir() + "/varnoli.log";
    const QString side = pendingAppendPathFor(path);
    CallRecord call = cityCall().record;
    writeBytes(path, before);
    // The uncut run gives the one correct new log that the cut runs are compared with. Its budget
    // has to exceed the steps of the whole append, or the exit code would be 3 and the test would
    // stop here.
    ASSERT_EQ(appendCutAfter("varnoli.log", call, 1'000'000), 0);
    const QByteArray after = readBytes(path);
    ASSERT_NE(after, before);

    bool sawOld = false;
    bool sawNew = false;
    int code = 3;
    // Part 3 cuts after 0, 3, 11, 19 steps and so on, part 0 after 0, 8, 16. The loop ends with
    // the first run that exits with 0, so the last pass checks a complete append, which gives
    // sawNew its case, while the cut at 0 gives sawOld its own.
    for (long long n = 0; code == 3; n = n < part ? part : n + kParts) {
        // Every cut starts from the old log again. No side file is left from the pass before,
        // since that was asserted at its end.
        writeBytes(path, before);
        code = appendCutAfter("varnoli.log", call, n);
        ASSERT_TRUE(code == 0 || code == 3) << "cut " << n << " ended with " << code;
        // The next start: temporary files of the cut write go, and the totals are read,
        // which first finishes what was cut short.
        removeLeftTemporaries(exeDir());
        CallLog next;
        next.readLogTotals();
        const QByteArray now = readBytes(path);
        ASSERT_TRUE(now == before || now == after) << "cut " << n;
        ASSERT_FALSE(QFileInfo::exists(side)) << "cut " << n;
        // The pattern also matches temporary files, the side file and anything set aside as
        // defective, so a recovery that leaves one of them fails even when the log itself is
        // right.
        EXPECT_EQ(QDir(exeDir()).entryList({"varnoli.log*"}, QDir::Files),
                  QStringList{"varnoli.log"});
        // Whether the call is found in the log has to agree with the bytes: a wrong yes would lose
        // the call, a wrong no would let it be logged twice.
        EXPECT_EQ(next.holdsEntry(call), now == after) << "cut " << n;
        sawOld = sawOld || now == before;
        sawNew = sawNew || now == after;
    }
    EXPECT_TRUE(sawOld && sawNew);
}

// A call end syncs the folder once: the journal's new name is made to last by the side file's
// verified write in the same folder, still before the log changes, and its removal, once the
// entry is in the log, is not synced at all.
TEST_F(JournalFiles, CallEndSyncsTheFolderOnceBeforeTheLogChanges) {
    const QString logPath = exeDir() + "/varnoli.log";
    const JournalEntry entry = cityCall();
    CallLog log;
    // The log and the first journal are written before the hook is set, so only the steps of the
    // call end are recorded.
    ASSERT_EQ(log.appendCallToLog(entry.record, [](const QString&) { return true; }),
              AppendOutcome::Logged);
    OwnJournal journal;
    ASSERT_TRUE(journal.write(logPath, entry));

    std::vector<std::string> steps;
    setWriteFaultHook([&steps](WriteStep step) {
        if (step == WriteStep::Sync || step == WriteStep::Rename || step == WriteStep::FolderSync) {
            steps.push_back(step == WriteStep::Sync     ? "sync"
                            : step == WriteStep::Rename ? "rename"
                                                        : "folder");
        }
        return 0;
    });
    log.setWriteAtForTesting(
        [&steps](int fd, const char* data, long long size, long long offset) -> long long {
            steps.emplace_back("log");
            return ::pwrite(fd, data, static_cast<std::size_t>(size), offset);
        });
    // These three calls keep the order that protects the call: the journal holds its final values
    // before the log is touched, and it goes only once the entry is logged. At every point in
    // between, at least one of the two files holds the call.
    const bool written = static_cast<bool>(journal.writeBeforeAppend(logPath, entry));
    const AppendOutcome appended = log.appendCallToLog(entry.record, {});
    journal.removeLogged();
    // Cleared before the first ASSERT, which would leave the function at once and let the hook
    // keep a reference to `steps` after it is gone.
    setWriteFaultHook({});

    ASSERT_TRUE(written);
    ASSERT_EQ(appended, AppendOutcome::Logged);
    // The first sync and rename are the journal's, which leaves out the folder sync. The second
    // pair and the folder sync belong to the side file, and that one sync covers both new names.
    // The log is written last, and removing the journal adds nothing after it.
    EXPECT_EQ(steps,
              (std::vector<std::string>{"sync", "rename", "sync", "rename", "folder", "log"}));
    EXPECT_FALSE(QFileInfo::exists(journalPathFor(logPath)));
}

// A rewrite runs on a thread of its own and takes the journal with it, lock and all: the
// caller holds nothing meanwhile, starts no second write, and gets the journal back with the
// outcome, a failure with the path and the error.
TEST_F(JournalFiles, RewriteRunsElsewhereAndBringsTheJournalBack) {
    const QString logPath = exeDir() + "/varnoli.log";
    const QString path = journalPathFor(logPath);
    JournalEntry first = cityCall();
    JournalEntry later = first;
    later.record.units = 8;
    BackgroundJournal journal;
    ASSERT_TRUE(journal.journal().write(logPath, first));

    // Holds the writing thread at its Create step until the test lets it go, so the checks in
    // between meet a write that is surely unfinished. Once the value is set the future stays
    // ready, and the second write passes without waiting.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    const std::thread::id caller = std::this_thread::get_id();
    // Atomic because the hook runs on the writing thread while the test reads and sets these from
    // its own.
    std::atomic<int> stepsHere{0};
    std::atomic<int> faultAtSync{0};
    setWriteFaultHook([&](WriteStep step) {
        if (std::this_thread::get_id() == caller) {
            ++stepsHere;
        }
        if (step == WriteStep::Create) {
            released.wait();
        }
        return step == WriteStep::Sync ? faultAtSync.load() : 0;
    });

    ASSERT_TRUE(journal.startWrite(logPath, later));
    EXPECT_TRUE(journal.writing());
    EXPECT_FALSE(journal.journal().held()) << "the journal is with the write";
    EXPECT_FALSE(journal.startWrite(logPath, later)) << "one write at a time";
    EXPECT_FALSE(journal.takeFinished().has_value()) << "never waits";
    EXPECT_EQ(readJournal(path).entry.record.units, 7U) << "the old one until the rename";
    EXPECT_EQ(lockLeftJournal(path), -1) << "still locked by its writer";
    // Has to come before settle(), which waits for the write; with the gate still closed, both
    // threads would wait without end.
    release.set_value();
    std::optional<BackgroundJournal::Outcome> outcome = journal.settle();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->written);
    EXPECT_EQ(outcome->path, path);
    EXPECT_TRUE(journal.journal().held());
    EXPECT_EQ(readJournal(path).entry.record.units, 8U);
    // The rename puts another file under the same name, and a lock belongs to the file, not to the
    // name. The new file therefore needs a lock of its own.
    EXPECT_EQ(lockLeftJournal(path), -1) << "the new file is locked too";

    // The hook's return value stands for the step's error, so the sync fails as on a full disk.
    // That comes before the rename, so the file under the journal's name stays the one with 8
    // units.
    faultAtSync = ENOSPC;
    later.record.units = 9;
    ASSERT_TRUE(journal.startWrite(logPath, later));
    // Waits for the write to end, so that takeFinished(), which does not wait, has an outcome to
    // give.
    settleBackgroundJournals();
    outcome = journal.takeFinished();
    setWriteFaultHook({});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->written.error, ENOSPC);
    EXPECT_EQ(outcome->path, path);
    EXPECT_EQ(readJournal(path).entry.record.units, 8U) << "the previous journal stays";
    EXPECT_TRUE(journal.journal().held());
    EXPECT_FALSE(journal.takeFinished().has_value()) << "an outcome is given once";
    EXPECT_EQ(stepsHere, 0) << "no step of a rewrite on the caller's thread";
}

TEST_F(JournalFiles, TemporariesARunningProgramStillWritesAreLeftToIt) {
    const QString log = exeDir() + "/varnoli.log";
    writeBytes(log, "");
    const QString journalTemp = journalPathFor(log) + ".000000000abcd~";
    const QString sideTemp = pendingAppendPathFor(log) + ".000000000abcd~";
    writeBytes(journalTemp, "halb");
    writeBytes(sideTemp, "halb");
    // The journal's writer locks its new file, an append the log.
    const int journalLock = ::open(QFile::encodeName(journalTemp).constData(), O_RDONLY);
    const int logLock = ::open(QFile::encodeName(log).constData(), O_RDONLY);
    ASSERT_EQ(::flock(journalLock, LOCK_EX), 0);
    ASSERT_EQ(::flock(logLock, LOCK_EX), 0);
    removeLeftTemporaries(exeDir());
    EXPECT_TRUE(QFileInfo::exists(journalTemp));
    EXPECT_TRUE(QFileInfo::exists(sideTemp));
    ::close(journalLock);
    ::close(logLock);
    // Closing the descriptors gave up the locks, so the same files now count as left over and are
    // removed.
    removeLeftTemporaries(exeDir());
    EXPECT_FALSE(QFileInfo::exists(journalTemp));
    EXPECT_FALSE(QFileInfo::exists(sideTemp));
}

const QByteArray kCrlf = "\r\n";

// The end of the log, its rule line and total, is what an append replaces, so the entry before it
// has to stay untouched. The total matches that one entry: 7 units and 84 cents.
QByteArray logWithEntries() {
    CallRecord earlier = cityCall().record;
    // The text has to differ from cityCall()'s. Otherwise the old log would already seem to hold
    // the call that AppendCut adds, and its holdsEntry check could not tell old from new.
    earlier.infoText = "vorher";
    return logHeaderLine() + kCrlf + logDoubleRuleLine() + kCrlf + logEntryLine(earlier) + kCrlf +
           logRuleLine() + kCrlf + logTotalLine(7, Money::fromCents(84), true) + kCrlf;
}

// Three starting logs times eight parts give 24 tests, named like "Empty_Part3", so that a failing
// part can be run on its own. Range leaves out its upper end, which gives the parts 0 to 7.
INSTANTIATE_TEST_SUITE_P(
    Logs, AppendCut,
    ::testing::Combine(::testing::Values(LogStart{"WithRuleLine", logWithEntries()},
                                         LogStart{"WithoutRuleLine", "von Hand\r\n"},
                                         LogStart{"Empty", ""}),
                       ::testing::Range(0, kParts)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).what) + "_Part" +
               std::to_string(std::get<1>(info.param));
    });

// A side file is left when a kill or a power cut comes during its append, or when its removal
// did not reach the disk after the append went through: a tail cut short is written again, a
// tail in place is kept, and a log that went on after the append is never cut back.
TEST_F(JournalFiles, LeftSideFileFinishesItsAppendButNeverUndoesALaterOne) {
    const QString path = exeDir() + "/varnoli.log";
    const QByteArray log = logWithEntries();
    PendingAppend append;
    // The append begins where the old rule line stood and overwrites it and the total with the new
    // entry, a rule line and the new total. `old` keeps the bytes that are overwritten, and the
    // guard is taken from those before the offset, which the append leaves alone.
    append.offset = log.indexOf(logRuleLine());
    append.old = log.sliced(append.offset);
    append.tail = logEntryLine(cityCall().record) + kCrlf + logRuleLine() + kCrlf +
                  logTotalLine(14, Money::fromCents(168), false) + kCrlf;
    writeBytes(path, log);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    append.guard = guardBefore(fd, append.offset).value();
    ::close(fd);
    const QByteArray kept = log.first(append.offset);
    const QByteArray appended = kept + append.tail;
    // Every second byte of the overwritten stretch is still the old one, as when a write reached
    // the disk only in parts. Such a log equals neither the old nor the new one, and it takes both
    // `old` and `tail` to recognise it as this append's work. The tail is longer than `old`, so
    // the index stays inside the text.
    QByteArray mixed = appended;
    for (qsizetype i = append.offset; i < append.offset + append.old->size(); i += 2) {
        mixed[i] = (*append.old)[i - append.offset];
    }
    // This log begins at the offset with the same entry as the tail, but a second entry follows
    // where the tail has its rule line. Writing the tail again would destroy that second entry.
    const QByteArray later = kept + logEntryLine(cityCall().record) + kCrlf +
                             logEntryLine(cityCall().record) + kCrlf + logRuleLine() + kCrlf +
                             logTotalLine(21, Money::fromCents(252), false) + kCrlf;
    const struct {
        const char* what;
        QByteArray before;
        Completion completion;
        QByteArray after;
    } cases[] = {
        {"nothing written yet", log, Completion::Applied, appended},
        {"cut short", kept + append.tail.first(30), Completion::Applied, appended},
        {"old and new bytes", mixed, Completion::Applied, appended},
        {"grown with zeros", kept + append.tail.first(90) + QByteArray(40, '\0'),
         Completion::Applied, appended},
        {"in place", appended, Completion::Applied, appended},
        {"another entry after it", later, Completion::SetAside, later},
        {"a line added by hand", appended + "bezahlt\r\n", Completion::SetAside,
         appended + "bezahlt\r\n"},
    };
    for (const auto& c : cases) {
        // Each case starts without the side file that an earlier one set aside.
        QFile::remove(pendingAppendPathFor(path) + ".defekt");
        writeBytes(path, c.before);
        writeBytes(pendingAppendPathFor(path), pendingAppendText(append));
        EXPECT_EQ(completePendingAppend(path, {}), c.completion) << c.what;
        EXPECT_EQ(readBytes(path), c.after) << c.what;
        // The side file is gone from its place after both outcomes, used up or set aside, so the
        // next start does not meet it again.
        EXPECT_FALSE(QFileInfo::exists(pendingAppendPathFor(path))) << c.what;
    }
}

TEST_F(JournalFiles, SideFileThatDoesNotFitTheLogIsSetAside) {
    const QString path = exeDir() + "/varnoli.log";
    const QByteArray log = logWithEntries();
    writeBytes(path, log);
    PendingAppend append;
    append.offset = log.indexOf(logRuleLine());
    append.guard = 42; // not the bytes before the offset
    append.tail = "neu\r\n";
    writeBytes(pendingAppendPathFor(path), pendingAppendText(append));
    EXPECT_EQ(completePendingAppend(path, {}), Completion::SetAside);
    EXPECT_EQ(readBytes(path), log);
    EXPECT_TRUE(QFileInfo::exists(pendingAppendPathFor(path) + ".defekt"));

    // The header is right but the guard and the tail are missing, so there is nothing to complete.
    // The log stays as it is, although an offset of 0 lies inside it.
    writeBytes(pendingAppendPathFor(path), "Varnoli-Anhang 1\noffset=0\n");
    EXPECT_EQ(completePendingAppend(path, {}), Completion::SetAside);
    EXPECT_EQ(readBytes(path), log);
    // The side file was moved away by the call before, so a further call finds none and reports
    // Nothing rather than the same defect again.
    EXPECT_EQ(completePendingAppend(path, {}), Completion::Nothing);
}

} // namespace
} // namespace varnoli::test
