/*
 * Checks how start arguments turn into options and how those options reach a running window. A
 * table of argument lists goes through parseOptions and is compared field by field, while
 * clientRequest gets a table of its own. The last tests pass parsed options to applyOptions with a
 * real MainWindow, fake services and temporary folders, then turn the event loop by hand, because
 * the call start and the refusal message only come with it. They share the process-wide places,
 * which each sets before building its state and resets at the end.
 */
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "engine/call_meter.h"
#include "platform/template_window.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/places.h"
#include "store/profile.h"
#include "testing/fakes.h"
#include "testing/window_fixtures.h"
#include "tests/support/ini_snapshot.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

using namespace varnoli;

namespace {

// The list holds the arguments alone, without a program name in front, so the first element is
// already an option.
QStringList toArgs(const std::vector<const char*>& args) {
    QStringList list;
    for (const char* a : args) {
        list << QString::fromUtf8(a);
    }
    return list;
}

// Fields a case leaves alone are expected at their StartOptions defaults, so each row also checks
// that its arguments change nothing else.
struct OptionCase {
    const char* name;
    std::vector<const char*> args;
    StartOptions expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OptionCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

// Starts from default options and lets the lambda change only what the case is about.
StartOptions with(auto change) {
    StartOptions o;
    change(o);
    return o;
}

// A row whose last member is {} expects untouched defaults: its arguments are unknown, differ in
// case or lack their value.
std::vector<OptionCase> optionCases() {
    return {
        {"none", {}, {}},
        {"unknownIgnored", {"-Info", "x", "-ende", "--klein", "feiertag"}, {}},
        {"info", {"-info", "Herr Meier"}, with([](StartOptions& o) {
             o.infoText = QStringLiteral("Herr Meier");
         })},
        {"infoValueIsAlsoAnOption", {"-info", "-klein"}, with([](StartOptions& o) {
             // A consumed value is still looked at as an option itself: "-klein" becomes the info
             // text and also switches minimizeDuringCall on.
             o.infoText = QStringLiteral("-klein");
             o.minimizeDuringCall = true;
         })},
        {"infoLastWins", {"-info", "a", "-info", "b"}, with([](StartOptions& o) {
             o.infoText = QStringLiteral("b");
         })},
        {"valueMissingAtEnd", {"-feiertag", "-info"}, with([](StartOptions& o) {
             o.holiday = true;
         })},
        {"lastOptionsWithoutValue", {"-ton"}, {}},
        {"logdateiWithoutValue", {"-logdatei"}, {}},
        {"startenWithoutValue", {"-starten"}, {}},
        {"tonZeroKeepsSwitch", {"-ton", "0"}, with([](StartOptions& o) {
             // Zero sets the seconds but does not touch toneOn; a value such as 5 sets both.
             o.toneSeconds = std::int16_t{0};
         })},
        {"tonFive", {"-ton", "5"}, with([](StartOptions& o) {
             o.toneSeconds = std::int16_t{5};
             o.toneOn = true;
         })},
        {"tonFiveThenZeroStaysOn", {"-ton", "5", "-ton", "0"}, with([](StartOptions& o) {
             // The 5 turns the tone on, then the 0 replaces the seconds without turning it off
             // again, which leaves 0 seconds with toneOn true.
             o.toneSeconds = std::int16_t{0};
             o.toneOn = true;
         })},
        {"tonNoDigits", {"-ton", "abc"}, with([](StartOptions& o) {
             // Text without digits counts as 0 and is not ignored, so the result equals that of
             // "-ton 0".
             o.toneSeconds = std::int16_t{0};
         })},
        {"klein", {"-klein"}, with([](StartOptions& o) { o.minimizeDuringCall = true; })},
        {"logdateiKeepsFileName", {"-logdatei", "/etc/passwd"}, with([](StartOptions& o) {
             // Only the last path component is kept, so the option can choose a file name but no
             // folder.
             o.logFileName = QStringLiteral("passwd");
         })},
        {"logdateiRelativeDir", {"-logdatei", "../x/anruf.log"}, with([](StartOptions& o) {
             o.logFileName = QStringLiteral("anruf.log");
         })},
        {"logdateiNoFileName", {"-logdatei", "dir/", "-logdatei", ".."}, with([](StartOptions& o) {
             // "dir/" has nothing after its slash and ".." names a directory. Both are recorded as
             // typed, in order, and logFileName stays unset.
             o.refusedLogFileNames = QStringList{"dir/", ".."};
         })},
        // The program's other files are never taken for the log; an earlier good name stays.
        {"logdateiOwnFiles",
         {"-logdatei", "b.log", "-logdatei", "varnoli.ini", "-logdatei", "x/tarife.dat",
          "-logdatei", "adressen.dat"},
         with([](StartOptions& o) {
             o.logFileName = QStringLiteral("b.log");
             // The directory does not hide a reserved name: "x/tarife.dat" is refused too, and is
             // listed with the path as it was typed.
             o.refusedLogFileNames = QStringList{"varnoli.ini", "x/tarife.dat", "adressen.dat"};
         })},
        {"startenOrt", {"-starten", "ort"}, with([](StartOptions& o) { o.start = true; })},
        {"startenRegion50", {"-starten", "region50"}, with([](StartOptions& o) {
             o.zone = TariffZone::Region50;
             o.start = true;
         })},
        {"startenRegion200", {"-starten", "region200"}, with([](StartOptions& o) {
             o.zone = TariffZone::Region200;
             o.start = true;
         })},
        {"startenFern", {"-starten", "fern"}, with([](StartOptions& o) {
             o.zone = TariffZone::Fern;
             o.start = true;
         })},
        {"startenCaseSensitive", {"-starten", "Fern", "-starten", "ORT"}, {}},
        {"startenOrtKeepsEarlierZone",
         {"-starten", "fern", "-starten", "ort"},
         with([](StartOptions& o) {
             // "ort" requests the start but writes no zone, so the Fern set by the earlier pair
             // survives.
             o.zone = TariffZone::Fern;
             o.start = true;
         })},
        {"startenLastZoneWins",
         {"-starten", "region50", "-starten", "region200"},
         with([](StartOptions& o) {
             o.zone = TariffZone::Region200;
             o.start = true;
         })},
        {"stoppenIsNoOption", {"-info", "x", "-stoppen"}, with([](StartOptions& o) {
             // The option parser passes over "-stoppen"; it has a meaning only for clientRequest,
             // and only as the first argument.
             o.infoText = QStringLiteral("x");
         })},
        {"logdateiThenStarten",
         {"-logdatei", "b.log", "-starten", "region50", "-feiertag"},
         with([](StartOptions& o) {
             o.logFileName = QStringLiteral("b.log");
             o.zone = TariffZone::Region50;
             o.start = true;
             o.holiday = true;
         })},
    };
}

class OptionLoop : public ::testing::TestWithParam<OptionCase> {};

// Each field is compared by itself so that a failure names it. A field added to StartOptions goes
// unchecked until it gets a line here.
TEST_P(OptionLoop, SetsWhatTheArgumentsSay) {
    const OptionCase& c = GetParam();
    const StartOptions got = parseOptions(toArgs(c.args));
    EXPECT_EQ(got.infoText, c.expected.infoText);
    EXPECT_EQ(got.holiday, c.expected.holiday);
    EXPECT_EQ(got.toneSeconds, c.expected.toneSeconds);
    EXPECT_EQ(got.toneOn, c.expected.toneOn);
    EXPECT_EQ(got.minimizeDuringCall, c.expected.minimizeDuringCall);
    EXPECT_EQ(got.logFileName, c.expected.logFileName);
    EXPECT_EQ(got.refusedLogFileNames, c.expected.refusedLogFileNames);
    EXPECT_EQ(got.zone, c.expected.zone);
    EXPECT_EQ(got.start, c.expected.start);
}

// The case name becomes the test's suffix, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, OptionLoop, ::testing::ValuesIn(optionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OptionValues, LongValuesAreCut) {
    // The letter takes one byte in UTF-8, so this is 300 bytes, which has to exceed both limits
    // for the cut to show.
    const QString longText(300, QLatin1Char('i'));
    const StartOptions o =
        parseOptions({QStringLiteral("-info"), longText, QStringLiteral("-logdatei"), longText});
    EXPECT_EQ(o.infoText->toUtf8().size(), maxInfoBytes);
    EXPECT_EQ(o.logFileName->toUtf8().size(), maxLogFileNameBytes);
}

// "-stoppen" must come first and match in case. alsoEnd further needs "-ende" as the second and
// last argument: a trailing "x" still gives a client, but with alsoEnd false.
TEST(ClientStart, OnlyAFirstStoppenIsAClient) {
    const struct {
        std::vector<const char*> args;
        bool client;
        bool alsoEnd;
    } cases[] = {
        {{}, false, false},
        {{"-stoppen"}, true, false},
        {{"-stoppen", "-ende"}, true, true},
        {{"-stoppen", "-ende", "x"}, true, false},
        {{"-stoppen", "x"}, true, false},
        {{"-stoppen", "-Ende"}, true, false},
        {{"-ende"}, false, false},
        {{"-Stoppen", "-ende"}, false, false},
        {{"-info", "-stoppen"}, false, false},
    };
    for (const auto& c : cases) {
        const auto request = clientRequest(toArgs(c.args));
        // Stops at the first mismatch, with the number of arguments as the only hint to the row.
        ASSERT_EQ(request.has_value(), c.client) << c.args.size();
        if (request) {
            EXPECT_EQ(request->alsoEnd, c.alsoEnd) << c.args.size();
        }
    }
}

// The options over loaded settings, onto a real window with fake clock and timers.
TEST(ApplyOptions, ReachTheWindowAndHoldForTheRunOnly) {
    // Removes the variable for the whole test process, so a value inherited from the shell cannot
    // steer this run.
    qunsetenv("VARNOLI_PROGRAM_DIR");
    QTemporaryDir programDir;
    QTemporaryDir currentDir;
    setPlaces(Places{programDir.path(), programDir.path(), currentDir.path()});
    const QString ini = QDir(programDir.path()).filePath(QStringLiteral("varnoli.ini"));
    AppState state;
    state.profile = Profile(ini);
    state.dataFiles = DataFiles(currentDir.path());

    MainWindowServices services = test::fakeServices(test::wednesdayMorning);
    int quits = 0;
    // The counter is captured by reference and therefore declared outside the window's scope,
    // where it is read after the window is gone.
    services.quitLoop = [&quits] { ++quits; };
    {
        // The inner scope destroys the window before the ini file is read below, so whatever
        // closing it writes is covered as well.
        MainWindow window(state, services);
        applyOptions(parseOptions({QStringLiteral("-ton"), QStringLiteral("7"),
                                   QStringLiteral("-klein"), QStringLiteral("-feiertag"),
                                   QStringLiteral("-info"), QStringLiteral("Frau Schulz"),
                                   QStringLiteral("-logdatei"), QStringLiteral("x/anruf.log"),
                                   QStringLiteral("-starten"), QStringLiteral("region200"),
                                   QStringLiteral("-starten"), QStringLiteral("fern")}),
                     state, window);
        // The settings, the log name and the controls change within applyOptions itself, before
        // any event is processed; only the call start is deferred.
        EXPECT_EQ(state.settings.toneSeconds, 7);
        EXPECT_TRUE(state.settings.toneEnabled);
        EXPECT_TRUE(state.settings.minimizeDuringCall);
        EXPECT_EQ(state.callLog.logFileName(), QStringLiteral("anruf.log"));
        TemplateWidget* dialog = window.dialog();
        EXPECT_TRUE(dialog->control<QCheckBox>(ids::main::Holiday)->isChecked());
        EXPECT_TRUE(dialog->control<QRadioButton>(ids::main::Fern)->isChecked());
        EXPECT_EQ(dialog->control<QLineEdit>(ids::main::Info)->text(),
                  QStringLiteral("Frau Schulz"));
        EXPECT_FALSE(window.callRunning()) << "the Start waits behind the post-init";

        // Events posted during one pass may be left for the next, so the queued start gets several
        // turns.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        // "-klein": the started call puts the compact window in the main window's place.
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(window.callRunning());
        // Of the two "-starten" pairs the later one counts: fern replaces region200.
        EXPECT_EQ(window.meter().callKind(), CallKind::Fern);
        EXPECT_EQ(window.meter().infoText(), "Frau Schulz");
    }
    EXPECT_EQ(quits, 0);
    const test::IniSnapshot written(ini);
    // The 7 seconds lived in state.settings during the run, yet none of the three overridden
    // settings may appear in the file.
    EXPECT_FALSE(written.contains(QStringLiteral("Varnoli/ton")));
    EXPECT_FALSE(written.contains(QStringLiteral("Varnoli/tonan")));
    EXPECT_FALSE(written.contains(QStringLiteral("Varnoli/minimieren")));
    setPlaces(Places{});
}

// A refused "-logdatei" is said once the window runs, with the log the calls go into.
TEST(ApplyOptions, ARefusedLogNameIsSaid) {
    qunsetenv("VARNOLI_PROGRAM_DIR");
    QTemporaryDir programDir;
    QTemporaryDir currentDir;
    setPlaces(Places{programDir.path(), programDir.path(), currentDir.path()});
    AppState state;
    state.profile = Profile(QDir(programDir.path()).filePath(QStringLiteral("varnoli.ini")));
    // Kept as a named object, declared before the window, because the recorded message boxes are
    // read from it afterwards.
    test::Fakes fakes;
    {
        MainWindow window(state, fakes.services(test::wednesdayMorning));
        applyOptions(parseOptions({QStringLiteral("-logdatei"), QStringLiteral("varnoli.ini")}),
                     state, window);
        EXPECT_TRUE(fakes.boxes->shown().empty()) << "not before the window runs";
        QCoreApplication::processEvents();
        // Must be an ASSERT, since the next check indexes the first element.
        ASSERT_EQ(fakes.boxes->shown().size(), 1U);
        EXPECT_EQ(fakes.boxes->shown()[0].text,
                  QString::fromUtf8("Der Name „varnoli.ini“ aus -logdatei wird nicht als Logdatei "
                                    "verwendet: Er nennt keine Datei oder eine andere Datei von "
                                    "Varnoli (Einstellungen, Adressbuch, eigene Tarife oder das "
                                    "Programm selbst). Die Gespräche werden in ") +
                      QFileInfo(state.callLog.logPath()).absoluteFilePath() +
                      QStringLiteral(" eingetragen."));
        // With its only name refused, the log keeps the name varnoli.log.
        EXPECT_EQ(state.callLog.logFileName(), QStringLiteral("varnoli.log"));
    }
    setPlaces(Places{});
}

} // namespace
