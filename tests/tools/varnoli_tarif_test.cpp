/*
 * Runs the command line tool as a child process and compares its exit code, standard output and
 * standard error with fixed expectations. Each test builds an argument list, passes it to runTarif
 * and, where the output matters, often splits it with lines. Tests of own tariffs get a fresh
 * temporary folder with a tariff file, and the comparison tests add a call log beside it, so the
 * base set-up has to run first. The tests expect exit code 0 for success, 2 for refused input and
 * 3 for a log or tariff file that a comparison cannot read.
 */
#include "engine/records.h"
#include "store/call_log.h"
#include "store/data_files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace varnoli {
namespace {

// exitCode stays -1 when the tool does not start, crashes or runs out of time. The tests expect 0,
// 2 or 3, so such a run cannot pass for an ordinary refusal.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Without a workDir the tool runs where the test runs, with the test's environment.
ToolRun runTarif(const QStringList& args, const QString& workDir = {},
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VARNOLI_TARIF_EXE), args);
    ToolRun r;
    // waitForFinished is false both after 60 seconds and when the program could not be started.
    // The exit status is asked separately because the exit code means nothing after a crash.
    // Output of such a run is dropped, so err is empty too.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        return r;
    }
    r.exitCode = process.exitCode();
    r.out = process.readAllStandardOutput().toStdString();
    r.err = process.readAllStandardError().toStdString();
    return r;
}

// Splits at line feeds and leaves them out. A final line feed adds no empty element, but a blank
// line inside the text does: "a\n\nb\n" gives "a", "" and "b". Empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        // On a last line without a line feed, end is npos and the length becomes huge; substr cuts
        // it to what is left, and the loop then stops.
        v.push_back(text.substr(from, end - from));
        if (end == std::string::npos) {
            break;
        }
        from = end + 1;
    }
    return v;
}

// Decodes the literals as UTF-8, so names with umlauts reach the tool intact. Paths known only at
// run time are appended by the caller, which is why "--tarifdatei" stands last in several lists.
QStringList args(std::initializer_list<const char*> list) {
    QStringList l;
    for (const char* a : list) {
        l << QString::fromUtf8(a);
    }
    return l;
}

TEST(VarnoliTarif, CityCallGivesTheLogEntry) {
    const ToolRun r = runTarif(
        args({"--art", "city", "--beginn", "1996-06-12T10:15:00", "--dauer", "91", "--info", "M"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(lines(r.out),
              (std::vector<std::string>{
                  "12.06.1996     10:15:00     00:01:31         002         0.24       City     M",
                  "Einheiten: 2", "Kosten: 0.24 DM"}));
}

// The hour changes 60 s into the call. The third unit began at 43 s and keeps its 21.5 s up to
// 64.5 s; only the fourth, begun after 09:00, takes the new length of 12 s. The fifth starts at
// 76.5 s and covers the end at 80 s, so 5 x 0.12 DM = 0.60 DM.
TEST(VarnoliTarif, HistoryAcrossAnHourChange) {
    const ToolRun r = runTarif(
        args({"--art", "fern", "--beginn", "1996-06-12T08:59:00", "--dauer", "80", "--verlauf"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> l = lines(r.out);
    // Three fixed lines (entry, units, costs) come first, then one line for each unit.
    ASSERT_EQ(l.size(), 3U + 5U);
    EXPECT_EQ(l[1], "Einheiten: 5");
    EXPECT_EQ(l[2], "Kosten: 0.60 DM");
    EXPECT_EQ(l[3], "1  00:00:00.000  21.500 s  0.1200 DM");
    EXPECT_EQ(l[5], "3  00:00:43.000  21.500 s  0.1200 DM");
    EXPECT_EQ(l[6], "4  00:01:04.500  12.000 s  0.1200 DM");
    EXPECT_EQ(l[7], "5  00:01:16.500  12.000 s  0.1200 DM");
}

// The tool meters by the local clock as the program does: across the spring change the
// hour after 01:59:59 is 3 o'clock, and "Kanada" runs at 5.46 s from the 03:00 tick on.
TEST(VarnoliTarif, MetersByTheLocalClockWithItsSummerTime) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const struct {
        const char* zone;
        const char* units;
        const char* costs;
    } cases[] = {{"Europe/Berlin", "Einheiten: 34", "Kosten: 4.08 DM"},
                 {"UTC", "Einheiten: 36", "Kosten: 4.32 DM"}};
    // The zone reaches the tool through the child's environment alone; the test process keeps its
    // own. The same call costs 34 x 0.12 DM = 4.08 DM in Berlin and 36 x 0.12 DM = 4.32 DM in UTC,
    // where 02:00 follows 01:59:59.
    for (const auto& c : cases) {
        env.insert(QStringLiteral("TZ"), QString::fromLatin1(c.zone));
        const ToolRun r = runTarif(args({"--land", "Kanada", "--beginn", "2025-03-30T01:59:30",
                                         "--dauer", "179", "--verlauf"}),
                                   {}, env);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> l = lines(r.out);
        ASSERT_GE(l.size(), 3U);
        EXPECT_EQ(l[1], c.units) << c.zone;
        EXPECT_EQ(l[2], c.costs) << c.zone;
    }
}

// The number 79 picks the last country entry; BadInputExitsWithTwoAndPrintsNothing has 80 refused.
// Umlauts are written as UTF-8 bytes, and a literal is split where the next letter is a hex digit,
// since "\xBCb" would be read as one longer escape.
TEST(VarnoliTarif, CountriesHolidaysAndTheBox) {
    struct Case {
        std::vector<const char*> args;
        std::string entryEnd; // the zone text and info at the end of the entry line
        std::string units;
    };
    // The blanks at the end count. Five separate the zone text from the info, which is empty here.
    // A holiday adds two blanks and its name to the zone text, so the ticked box, having no name,
    // leaves seven blanks after "City" and an ordinary day five.
    const Case cases[] = {
        {{"--land", "\xC3\x96sterreich", "--beginn", "1996-06-12T10:00:00", "--dauer", "15"},
         "Euro 1  \xC3\x96sterreich     ",
         "Einheiten: 3"},
        {{"--land", "79", "--beginn", "1996-06-12T10:00:00", "--dauer", "5"},
         "Welt 4  Alle \xC3\xBC"
         "brigen L\xC3\xA4nder     ",
         "Einheiten: 3"},
        {{"--art", "city", "--beginn", "1996-12-24T10:00:00", "--dauer", "10"},
         "City  Heiligabend     ",
         "Einheiten: 1"},
        // 2 May with the box ticked: weekend bands (150 s) and no name.
        {{"--art", "city", "--beginn", "1996-05-02T10:00:00", "--dauer", "100", "--feiertag"},
         "City       ",
         "Einheiten: 1"},
        {{"--art", "city", "--beginn", "1996-05-02T10:00:00", "--dauer", "100"},
         "City     ",
         "Einheiten: 2"},
    };
    for (const Case& c : cases) {
        QStringList a;
        for (const char* s : c.args) {
            a << QString::fromUtf8(s);
        }
        const ToolRun r = runTarif(a);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> l = lines(r.out);
        ASSERT_EQ(l.size(), 3U);
        // Only the end of the entry is compared, because date, time, units and costs before it
        // differ from case to case.
        EXPECT_TRUE(l[0].ends_with(c.entryEnd)) << l[0];
        EXPECT_EQ(l[1], c.units) << l[0];
    }
}

// A temporary folder with a tarife.dat of two own tariffs. Their order in the file is their number
// for --eigener: "Erster" is 0 and "Abendtarif" is 1. Each test gets its own folder, so a test may
// overwrite the file.
class OwnTariffFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        OwnTariff first;
        OwnTariff evening;
        for (std::size_t h = 0; h < 24; ++h) {
            // Each hour holds the unit length in seconds and the price of a unit in DM.
            first.hours[h] = {60.0F, 0.10F};
            evening.hours[h] = {60.0F, 0.10F};
        }
        evening.hours[17] = {60.0F, 0.10F};
        // From 18:00 the evening tariff has shorter and dearer units. The tests with numbers 0 and
        // 1 tell the tariffs apart by name and by this hour.
        evening.hours[18] = {30.0F, 0.30F};
        evening.hours[20] = {0.0F, 0.10F}; // a slot left empty
        setRecordText(first.name, QStringLiteral("Erster"), kTariffNameMax);
        setRecordText(evening.name, QStringLiteral("Abendtarif"), kTariffNameMax);
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The two records are joined without anything between them. The file is closed when SetUp
        // returns, so the bytes are on disk before a test starts the tool.
        file.write(toDiskLineEnds(encodeOwnTariff(first) + encodeOwnTariff(evening)));
    }
    // The name matters: DefaultFileIsWhereTheProgramFindsIt gives no path and relies on the tool
    // looking for tarife.dat.
    QString path() const { return m_dir.filePath(QStringLiteral("tarife.dat")); }

    QTemporaryDir m_dir;
};

// Units begin at 0, 60, 90 and 120 s. The second begins at 18:00:30 and already has the new length
// of 30 s, but still costs 0.10 DM; the price of 0.30 DM starts with the third. That makes 0.10 +
// 0.10 + 0.30 + 0.30 = 0.80 DM.
TEST_F(OwnTariffFile, InfoTextIsTheTariffNameUnlessGiven) {
    QStringList a = args({"--eigener", "1", "--beginn", "1996-06-12T17:59:30", "--dauer", "125",
                          "--verlauf", "--tarifdatei"});
    a << path();
    ToolRun r = runTarif(a);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> l = lines(r.out);
    // Three fixed lines and four units; l[3] is the first unit, so l[4] and l[5] are the two on
    // either side of the price change.
    ASSERT_EQ(l.size(), 7U);
    EXPECT_EQ(l[0], "12.06.1996     17:59:30     00:02:05         004         0.80"
                    "       " /* 7 blanks */ " " /* zone */ "     "
                    "Abendtarif");
    EXPECT_EQ(l[2], "Kosten: 0.80 DM");
    EXPECT_EQ(l[4], "2  00:01:00.000  30.000 s  0.1000 DM");
    EXPECT_EQ(l[5], "3  00:01:30.000  30.000 s  0.3000 DM");

    // The same call again, with the info text now given, which has to take the place of the
    // tariff's name.
    a << QStringLiteral("--info") << QStringLiteral("Oma");
    r = runTarif(a);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(lines(r.out)[0].ends_with("     Oma")) << r.out;
}

TEST_F(OwnTariffFile, RefusedTariffs) {
    // The file holds numbers 0 and 1, so 2 is the first one past the end.
    for (const char* number : {"2", "99"}) {
        QStringList a = args({"--eigener", number, "--beginn", "1996-06-12T10:00:00", "--dauer",
                              "10", "--tarifdatei"});
        a << path();
        const ToolRun r = runTarif(a);
        EXPECT_EQ(r.exitCode, 2) << number;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("keinen Tarif Nummer"), std::string::npos) << r.err;
    }
    // Tariff 1 exists, but its slot for 20 o'clock has a unit length of 0, and a call at 20:30
    // cannot be metered with it.
    QStringList a = args(
        {"--eigener", "1", "--beginn", "1996-06-12T20:30:00", "--dauer", "10", "--tarifdatei"});
    a << path();
    const ToolRun r = runTarif(a);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("keine g\xC3\xBCltige Einheitenl\xC3\xA4nge"), std::string::npos) << r.err;
}

// Without --tarifdatei the tool reads the file the program would: the current directory's,
// else the program directory's.
TEST_F(OwnTariffFile, DefaultFileIsWhereTheProgramFindsIt) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString empty = elsewhere.filePath(QStringLiteral("leer"));
    ASSERT_TRUE(QDir().mkpath(empty));
    const QStringList a =
        args({"--eigener", "1", "--beginn", "1996-06-12T17:59:30", "--dauer", "10"});
    // Starts from the test's own environment and changes one variable, so that whatever the tool
    // needs to start, such as a library path, is still there.
    const auto withProgramDir = [](const QString& dir) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VARNOLI_PROGRAM_DIR"), dir);
        return env;
    };
    // The first two cases put the file in just one of the two places. The third has it in neither,
    // and the message must name the full path of the file that was looked for.
    const struct {
        QString workDir;
        QString programDir;
        bool found;
    } cases[] = {
        {m_dir.path(), empty, true},
        {empty, m_dir.path(), true},
        {empty, empty, false},
    };
    for (const auto& c : cases) {
        const ToolRun r = runTarif(a, c.workDir, withProgramDir(c.programDir));
        if (c.found) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_TRUE(lines(r.out)[0].ends_with("Abendtarif")) << r.out;
        } else {
            EXPECT_EQ(r.exitCode, 2);
            const std::string named = "\"" + (empty + "/tarife.dat").toStdString() + "\"";
            EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
        }
    }
}

// A log as the program writes it: two city calls, a call under the own tariff "Erster"
// that ends in the second its third unit begins, and a line with a zone no tariff knows.
class ComparedLog : public OwnTariffFile {
protected:
    // The base set-up comes first because the log goes into the folder it checks, next to the
    // tariffs it writes.
    void SetUp() override {
        OwnTariffFile::SetUp();
        CallRecord city;
        city.date = {12, 6, 1996};
        city.startTime = {10, 15, 0};
        city.duration = {0, 1, 31};
        city.units = 2;
        city.costs = Money::fromCents(24);
        // Copies the city call for its date and its 2 units. Units of "Erster" last 60 s, so after
        // 120 s the call is at the border between 2 and 3 units, which makes its recalculation
        // uncertain.
        CallRecord own = city;
        own.startTime = {11, 0, 0};
        own.duration = {0, 2, 0};
        own.costs = Money::fromCents(20);
        own.callKind = CallKind::Own;
        own.infoText = "Erster";
        CallRecord july = city;
        july.date = {2, 7, 1996};
        july.startTime = {10, 0, 0};
        july.duration = {0, 0, 10};
        july.units = 1;
        july.costs = Money::fromCents(12);
        // "Mond" is as long as "City", so the columns of the line stay where they are and only the
        // zone is unknown.
        QByteArray moon = logEntryLine(city);
        moon.replace("City", "Mond");
        QFile file(logPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(logHeaderLine() + "\r\n" + logDoubleRuleLine() + "\r\n" + logEntryLine(city) +
                   "\r\n" + logEntryLine(own) + "\r\n" + logEntryLine(july) + "\r\n" + moon +
                   "\r\n" + logRuleLine() + "\r\n" + logTotalLine(7, Money::fromCents(80), false) +
                   "\r\n");
    }
    QString logPath() const { return m_dir.filePath(QStringLiteral("varnoli.log")); }
    // The arguments of a valid comparison of the fixture's log and tariffs, with more appended. A
    // test that adds a bad option therefore knows what caused the refusal.
    QStringList compare(const std::vector<const char*>& more = {}) const {
        QStringList a{QStringLiteral("--vergleich"), logPath(), QStringLiteral("--tarifdatei"),
                      path()};
        for (const char* m : more) {
            a << QString::fromUtf8(m);
        }
        return a;
    }
};

// "Nachgerechnet" leaves out the unknown zone: 0.24 + 0.20 + 0.12 = 0.56 DM, or 0.66 DM if the
// call at the unit border had a third unit. The public tariff also leaves out the own-tariff call:
// 0.24 + 0.12 = 0.36 DM. The difference is taken against the measured costs of the same calls, so
// both rows show 0.00.
TEST_F(ComparedLog, PrintsTheComparison) {
    // Both own tariffs price all four calls at 7 x 0.10 = 0.70 DM, since they differ only from 18
    // o'clock on. Of the two equals, the first gets the "ja". By month, "Erster" has 6 units in
    // June (0.60 DM) and 1 in July (0.10 DM).
    const ToolRun r = runTarif(compare());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // "Wie gemessen" is the log's own sum (7 units, 0.80 DM); the unknown zone is priced by
    // the own tariffs only.
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                                "Gespr\xC3\xA4"
                                "che: 4",
                                "",
                                "Tarif\tGespr\xC3\xA4"
                                "che\tEinheiten\tKosten\tUnterschied\tUnsicher\tNicht "
                                "berechnet\tG\xC3\xBCnstigster\tEinheiten mindestens\tEinheiten "
                                "h\xC3\xB6"
                                "chstens\tKosten mindestens\tKosten h\xC3\xB6"
                                "chstens",
                                "Wie gemessen\t4\t7\t0.80\t0.00\t0\t0\t\t7\t7\t0.80\t0.80",
                                "Nachgerechnet\t3\t5\t0.56\t0.00\t1\t1\t\t5\t6\t0.56\t0.66",
                                "\xC3\x96"
                                "ffentlicher Tarif\t2\t3\t0.36\t0.00\t0\t2\t\t3\t3\t0.36\t0.36",
                                "Erster\t4\t7\t0.70\t-0.10\t1\t0\tja\t7\t8\t0.70\t0.80",
                                "Abendtarif\t4\t7\t0.70\t-0.10\t1\t0\t\t7\t8\t0.70\t0.80",
                                "",
                                "Nachgerechnet: 3 passen zum Log, 0 weichen ab",
                                "",
                                "Monat\tWie gemessen\tNachgerechnet\t\xC3\x96"
                                "ffentlicher Tarif\tErster\tAbendtarif",
                                "06.1996\t0.68\t0.44\t0.24\t0.60\t0.60",
                                "07.1996\t0.12\t0.12\t0.12\t0.10\t0.10",
                                "",
                                "Nicht neu berechnet: 0",
                                "Nicht nachgerechnet, nur mit den eigenen Tarifen: 1",
                                "Zeile 6: Zone unbekannt",
                            }));
}

// Control characters in a tariff's name (an escape sequence that sets the terminal's title or
// clears the screen, a C1 CSI, a tab) never reach the terminal: they are printed escaped.
TEST_F(ComparedLog, ControlCharactersInNamesArePrintedEscaped) {
    // Replaces the fixture's two tariffs by this one, which therefore has number 0. The log still
    // has a call under "Erster", a name the file no longer holds, and the comparison must succeed
    // all the same.
    OwnTariff nasty;
    for (std::size_t h = 0; h < 24; ++h) {
        nasty.hours[h] = {60.0F, 0.10F};
    }
    setRecordText(nasty.name, QString::fromUtf8("A\x1b]0;Titel\x07\x1b[2J\xc2\x9b\t\\Z"),
                  kTariffNameMax);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(toDiskLineEnds(encodeOwnTariff(nasty)));
    // The tool runs while this object is still in scope, so the file has to be closed by hand for
    // its content to be on disk.
    file.close();
    // Escapes have two upper-case hex digits. The backslash is doubled, so a name that contains
    // the text "\x07" cannot be mistaken for an escaped control character.
    const std::string shown = "A\\x1B]0;Titel\\x07\\x1B[2J\\x9B\\x09\\\\Z";

    const ToolRun compared = runTarif(compare());
    ASSERT_EQ(compared.exitCode, 0) << compared.err;
    // A single call has the tariff's name as its info text, which is the second way a name gets
    // into the output.
    QStringList quote = args(
        {"--eigener", "0", "--beginn", "1996-06-12T10:00:00", "--dauer", "10", "--tarifdatei"});
    quote << path();
    const ToolRun quoted = runTarif(quote);
    ASSERT_EQ(quoted.exitCode, 0) << quoted.err;
    EXPECT_NE(compared.out.find(shown + "\t"), std::string::npos) << compared.out;
    for (const std::string& out : {compared.out, quoted.out}) {
        for (const char c : out) {
            // Where char is signed, the bytes of an umlaut are negative and would fail the
            // comparison with 0x20; the cast makes them 0x80 and above.
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte >= 0x20 || c == '\t' || c == '\n' || c == '\r') << int{byte};
            EXPECT_NE(byte, 0x7F);
        }
        // In UTF-8 the C1 character is two bytes, both above 0x7F, which pass the loop, so it is
        // searched for as a pair.
        EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos);
    }
}

// Both end days belong to the period: "--bis 1996-06-12" still counts the three calls of that day,
// the one with the unknown zone among them. A --von given with a billing period narrows it, as in
// the last case, where 13.6. to 30.6. holds no call.
TEST_F(ComparedLog, PeriodTakesTheDaysGiven) {
    const struct {
        std::vector<const char*> period;
        const char* calls;
    } cases[] = {
        {{"--von", "1996-07-01"},
         "Gespr\xC3\xA4"
         "che: 1"},
        {{"--bis", "1996-06-12"},
         "Gespr\xC3\xA4"
         "che: 3"},
        {{"--von", "1996-06-12", "--bis", "1996-06-12"},
         "Gespr\xC3\xA4"
         "che: 3"},
        {{"--von", "1996-06-13", "--bis", "1996-07-01"},
         "Gespr\xC3\xA4"
         "che: 0"},
        {{"--bis", "9999-12-31"},
         "Gespr\xC3\xA4"
         "che: 4"},
        // The billing period from the 15th that holds 1.7.1996: 15.6. to 14.7.
        {{"--abrechnungszeitraum", "15", "--stichtag", "1996-07-01"},
         "Gespr\xC3\xA4"
         "che: 1"},
        {{"--abrechnungszeitraum", "1", "--stichtag", "1996-06-30"},
         "Gespr\xC3\xA4"
         "che: 3"},
        {{"--abrechnungszeitraum", "1", "--stichtag", "1996-06-30", "--von", "1996-06-13"},
         "Gespr\xC3\xA4"
         "che: 0"},
    };
    for (const auto& c : cases) {
        const ToolRun r = runTarif(compare(c.period));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(lines(r.out)[0], c.calls);
    }
}

// Covers a log that is missing, a folder given as the log, and a missing tariff file. For a single
// call a missing tariff file gives 2 instead, as BadInputExitsWithTwoAndPrintsNothing expects.
TEST_F(ComparedLog, UnreadableLogOrTariffFileExitsWithThree) {
    QStringList missing{QStringLiteral("--vergleich"), m_dir.filePath(QStringLiteral("fehlt.log"))};
    ToolRun r = runTarif(missing);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("existiert nicht"), std::string::npos) << r.err;

    r = runTarif({QStringLiteral("--vergleich"), m_dir.path()});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("keine Datei"), std::string::npos) << r.err;

    r = runTarif({QStringLiteral("--vergleich"), logPath(), QStringLiteral("--tarifdatei"),
                  m_dir.filePath(QStringLiteral("fehlt.dat"))});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "");
}

TEST_F(ComparedLog, BadOptionsExitWithTwo) {
    // In order: a day that does not exist, a date in the wrong form, an option given twice, two
    // billing days out of range, a key date without a billing period, and three options that
    // belong to a single call.
    const std::vector<std::vector<const char*>> cases = {
        {"--von", "1996-06-31"},
        {"--bis", "12.06.1996"},
        {"--von", "1996-06-01", "--von", "1996-06-02"},
        {"--abrechnungszeitraum", "29"},
        {"--abrechnungszeitraum", "0"},
        {"--stichtag", "1996-06-01"},
        {"--art", "city"},
        {"--dauer", "10"},
        {"--verlauf"},
    };
    for (const auto& c : cases) {
        const ToolRun r = runTarif(compare(c));
        EXPECT_EQ(r.exitCode, 2) << c.front();
        EXPECT_EQ(r.out, "");
    }
    // The reverse mix: a valid single call with an option of the comparison.
    const ToolRun r = runTarif(args({"--art", "city", "--beginn", "1996-06-12T10:00:00", "--dauer",
                                     "1", "--von", "1996-06-01"}));
    EXPECT_EQ(r.exitCode, 2);
}

// --version takes effect although the call given with it is incomplete, without --beginn and
// --dauer.
TEST(VarnoliTarif, VersionIsTheProjectVersion) {
    const ToolRun r = runTarif(args({"--art", "city", "--version"}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string("varnoli-tarif ") + VARNOLI_VERSION + "\n");
}

// Each case spoils a valid call in one respect, such as an hour of 24, a blank in place of the
// "T", or both --art and --land. The user must get a message on standard error, while standard
// output stays empty for scripts that read it.
TEST(VarnoliTarif, BadInputExitsWithTwoAndPrintsNothing) {
    const std::vector<std::vector<const char*>> cases = {
        {"--art", "ort", "--beginn", "1996-06-12T10:00:00", "--dauer", "10"},
        {"--land", "Atlantis", "--beginn", "1996-06-12T10:00:00", "--dauer", "10"},
        {"--land", "80", "--beginn", "1996-06-12T10:00:00", "--dauer", "10"},
        {"--art", "city", "--beginn", "1996-02-30T10:00:00", "--dauer", "10"},
        {"--art", "city", "--beginn", "1996-06-12 10:00:00", "--dauer", "10"},
        {"--art", "city", "--beginn", "1996-06-12T24:00:00", "--dauer", "10"},
        {"--art", "city", "--beginn", "1996-06-12T10:00:00"},
        {"--art", "city", "--beginn", "1996-06-12T10:00:00", "--dauer"},
        {"--art", "city", "--beginn", "1996-06-12T10:00:00", "--dauer", "-5"},
        {"--art", "city", "--beginn", "1996-06-12T10:00:00", "--dauer", "99999999"},
        {"--art", "city", "--land", "0", "--beginn", "1996-06-12T10:00:00", "--dauer", "1"},
        {"--beginn", "1996-06-12T10:00:00", "--dauer", "1"},
        {"--art", "city", "--beginn", "1996-06-12T10:00:00", "--dauer", "1", "--laut"},
        {"--eigener", "0", "--tarifdatei", "/nonexistent/tarife.dat", "--beginn",
         "1996-06-12T10:00:00", "--dauer", "1"},
    };
    for (const auto& c : cases) {
        QStringList a;
        for (const char* s : c) {
            a << QString::fromUtf8(s);
        }
        const ToolRun r = runTarif(a);
        EXPECT_EQ(r.exitCode, 2) << a.join(' ').toStdString();
        EXPECT_EQ(r.out, "") << a.join(' ').toStdString();
        EXPECT_FALSE(r.err.empty()) << a.join(' ').toStdString();
    }
}

// Help asked for is a success: it goes to standard output with exit code 0 and needs no other
// option.
TEST(VarnoliTarif, Help) {
    for (const char* flag : {"--hilfe", "--help"}) {
        const ToolRun r = runTarif(args({flag}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.starts_with("Aufruf: varnoli-tarif")) << r.out;
    }
}

} // namespace
} // namespace varnoli
