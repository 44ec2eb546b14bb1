// gallery <outdir>: renders every window of the program to PNG, offscreen, with sample data,
// so that layouts can be looked at without a desktop.
// gallery --beispieldaten <folder>: writes a tarife.dat of five own tariffs with long names and
// a varnoli.log of 3600 calls over 34 months and a varnoli.ini that counts the tariffs there, for
// looking at the real program with VARNOLI_PROGRAM_DIR pointing at the folder.
#include "app/dialog_commands.h"
#include "app/main_window.h"
#include "dialogs/address_book_dialog.h"
#include "dialogs/compact_window.h"
#include "dialogs/cost_calculator_window.h"
#include "dialogs/country_dialog.h"
#include "dialogs/display_options_dialog.h"
#include "dialogs/info_dialog.h"
#include "dialogs/own_tariffs_dialog.h"
#include "dialogs/statistics_window.h"
#include "dialogs/tariff_editor_dialog.h"
#include "dialogs/tone_dialog.h"
#include "engine/call_meter.h"
#include "engine/simulation.h"
#include "platform/help.h"
#include "platform/help_window.h"
#include "platform/menus.h"
#include "platform/template_window.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/call_log.h"
#include "store/data_files.h"
#include "store/log_entries.h"
#include "store/places.h"
#include "store/profile.h"
#include "store/verified_write.h"
#include "testing/fakes.h"
#include "testing/sample_data.h"
#include "testing/window_fixtures.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

using namespace varnoli;

namespace {

// Reports a failure and returns false instead of ending the program. The callers collect the
// result with &=, which, unlike &&, still makes the call after an earlier failure, so the
// remaining pictures are rendered.
bool save(const QPixmap& pixmap, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    if (!pixmap.save(path, "PNG")) {
        std::fprintf(stderr, "gallery: %s konnte nicht geschrieben werden\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Handling an event can post further ones, such as layout and paint requests after a show, so
// several rounds are run before a picture is taken. It does not wait for work that finishes later;
// waitFor does that.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

// The order of the samples matters: main uses the first address for the call, loads the third into
// the address book and edits the first tariff.
void fillSamples(AppState& state) {
    for (const char* name : {"Mobilfunk D1", "Firmennetz", "Call-by-Call 01019"}) {
        test::addTariff(state, QString::fromUtf8(name));
    }
    struct Sample {
        const char* name;
        const char* number;
        std::int16_t zone;
    };
    const Sample addresses[] = {{"Müller, Hans", "0211 471108", 1},
                                {"Büro Köln", "0221 998877", 2},
                                {"Tante Grete", "089 123456", 3},
                                {"Pizzadienst", "54321", 0}};
    for (const Sample& a : addresses) {
        test::addAddress(state, QString::fromUtf8(a.name), QString::fromUtf8(a.number), a.zone);
    }
    state.settings.logEnabled = true;
    state.settings.toneEnabled = true;
    state.settings.toneSeconds = 5;
}

// Going through milliseconds carries the second into minute, hour and day: 10:59:59 becomes
// 11:00:00.
void advance(DateTime& dt) {
    dt = dateTimeAt(absoluteMs(dt) + 1000);
}

// Opens `menu` at the window's centre and renders it.
QPixmap grabMenu(QMenu* menu, const QWidget* over) {
    // popup returns at once, where exec would block until a choice is made. The menu is still open
    // afterwards, and the caller has to hide it.
    menu->popup(over->mapToGlobal(over->rect().center()));
    settle();
    QPixmap pixmap = menu->grab();
    return pixmap;
}

} // namespace

// Waits until sender emits signal (or a few seconds pass).
template <typename Sender, typename Signal>
void waitFor(Sender* sender, Signal signal) {
    // The signal has to come while the loop runs; one emitted earlier is missed and costs the full
    // five seconds. Both connections belong to the loop, so a timer or signal that comes after the
    // return has no effect. The caller is not told which of the two ended the wait.
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Half a year of calls as a log would hold them, with one note written by hand.
std::shared_ptr<const LogEntries> sampleLog() {
    // The calls are written as log text and read back by LogEntriesReader, so the window gets
    // entries as they come from a file, including the line that is no call.
    QByteArray text = logHeaderLine() + "\r\n" + logDoubleRuleLine() + "\r\n";
    const char* infos[] = {"Müller, Hans 0211 471108", "Büro Köln 0221 998877",
                           "Tante Grete 089 123456", "Pizzadienst 54321"};
    const CallKind kinds[] = {CallKind::Region50, CallKind::Region200, CallKind::Fern,
                              CallKind::City};
    for (int i = 0; i < 180; ++i) {
        CallRecord call;
        // Days run from 1 to 28, which exist in any month, and 180 calls at 30 a month give the
        // months 7 to 12.
        const int day = i % 28 + 1;
        const int month = 7 + i / 30;
        call.date = {static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month), 1996};
        // Spreads the calls over 7 to 19 o'clock and moves each ninth by ten hours into the
        // evening or night. The remainder keeps the hour valid: i = 63 gives 7 + 12 + 10 = 29, so
        // 5 o'clock.
        call.startTime = {
            static_cast<std::uint8_t>((7 + (i * 7) % 13 + (i % 9 == 0 ? 10 : 0)) % 24),
            static_cast<std::uint8_t>(i * 13 % 60), 0};
        const int minutes = 1 + (i * 11) % 25;
        call.duration = {0, static_cast<std::uint8_t>(minutes), static_cast<std::uint8_t>(i % 60)};
        call.callKind = kinds[i % 4];
        // Integer arithmetic, with a factor that falls from 4 to 1 along the kinds. For i = 1 the
        // call lasts 12 minutes and has 1 + 12 * 3 / 2 = 19 units, or 2.28 DM.
        call.units = static_cast<std::uint32_t>(1 + minutes * (4 - i % 4) / 2);
        // Turns 8 of the 180 calls into calls abroad. This has to come before the costs are set,
        // as it replaces the units they are computed from.
        if (i % 23 == 0) {
            call.callKind = CallKind::Abroad;
            call.countryZone = ForeignZone::Euro1;
            call.countryName = "Frankreich";
            call.units = static_cast<std::uint32_t>(minutes * 3);
        }
        call.costs = Money::fromCents(12 * call.units);
        call.infoText = infos[i % 4];
        text += logEntryLine(call) + "\r\n";
        // The call with i = 40 is in August, so the note about that month's bill stands among its
        // calls.
        if (i == 40) {
            text += "Rechnung August geprüft\r\n";
        }
    }
    LogEntriesReader reader;
    reader.feed(text.constData(), static_cast<std::size_t>(text.size()));
    return std::make_shared<LogEntries>(reader.finish());
}

// Five own tariffs with names as long as a real file holds, and a log priced by the meter.
bool writeSampleData(const QDir& dir) {
    QByteArray records;
    const std::vector<OwnTariff> tariffs = test::longNamedTariffs();
    for (const OwnTariff& tariff : tariffs) {
        records += encodeOwnTariff(tariff);
    }
    const QByteArray log = test::longLogText();
    bool ok = true;
    // A failure with the first file does not keep the second from being written; ok remembers it
    // for the return value.
    for (const auto& [name, bytes] :
         {std::pair{QStringLiteral("tarife.dat"), toDiskLineEnds(records)},
          std::pair{QStringLiteral("varnoli.log"), log}}) {
        const WriteResult result = writeFileVerified(dir.filePath(name), bytes);
        if (!result.ok) {
            std::fprintf(stderr, "gallery: %s konnte nicht geschrieben werden\n",
                         qPrintable(dir.filePath(name)));
            ok = false;
        }
    }
    // The profile counts the tariffs that are read.
    Profile profile(dir.filePath(QStringLiteral("varnoli.ini")));
    // The count comes from the same list as the records, so the profile and tarife.dat agree.
    // Problems with the profile show up in the return value, through isOpen and hasUnsavedValues.
    profile.writeTariffCount(static_cast<std::int16_t>(tariffs.size()));
    profile.writeLogEnabled(true);
    return ok && profile.isOpen() && !profile.hasUnsavedValues();
}

int main(int argc, char** argv) {
    // Handled before QApplication is created, since this mode only writes files and needs no
    // display. It exits with 0 or 1; 2 is kept for wrong usage and an output folder that cannot be
    // made.
    if (argc == 3 && std::strcmp(argv[1], "--beispieldaten") == 0) {
        const QDir dir(QString::fromLocal8Bit(argv[2]));
        return QDir().mkpath(dir.path()) && writeSampleData(dir) ? 0 : 1;
    }
    // Has to be set before QApplication is created, which picks the platform plugin then. A
    // platform that is already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Checked only now because QApplication removes the options it knows, such as -platform, from
    // argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: gallery <Ausgabeordner>\n"
                             "       gallery --beispieldaten <Ordner>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "gallery: Ordner %s fehlt\n", argv[1]);
        return 2;
    }

    // Nothing of a real installation is read or written.
    QTemporaryDir scratch;
    // Has to be done before the state and the windows exist. The scratch folder is declared ahead
    // of them, so it is deleted after they are gone.
    setPlaces(Places{scratch.path(), scratch.path(), scratch.path()});
    qunsetenv("VARNOLI_PROGRAM_DIR");

    AppState state;
    fillSamples(state);
    DateTime now = test::wednesdayMorning();
    test::Fakes fakes;
    // The clock is captured by reference: when advance changes now, the window sees the new time
    // at its next look.
    const MainWindowServices services = fakes.services([&now] { return now; });
    FakeTimerSource* unit = fakes.unit;

    bool ok = true;
    MainWindow window(state, services);
    // The first picture needs the window set up and one tick of the clock, and has to be taken
    // before the call below starts.
    window.postInit();
    window.secondTick();
    settle();
    ok &= save(window.grab(), out, QStringLiteral("main-window-idle.png"));

    // A call in "Region <50km" after 3 minutes 25 seconds.
    window.command(ids::cmd::FirstAddress); // Müller: info text and zone
    window.command(ids::cmd::Start);
    // The unit ends fall where the meter's timer period puts them (26 s here).
    std::int64_t nextUnitEndMs = unit->period();
    // Plays 205 seconds without waiting. The clock moves first, then the tick, then the unit ends
    // that are due, so the meter sees the current time. With a period of 26 s the timer fires 7
    // times, last at 182 s; the next end, at 208 s, lies past the picture.
    for (std::int64_t ms = 1000; ms <= 205'000; ms += 1000) {
        advance(now);
        window.secondTick();
        // The period is read anew after each firing, because the meter may set another one. A
        // stopped timer has period 0, which would never move the next end forward; the first
        // condition keeps that from looping for good.
        while (unit->period() > 0 && nextUnitEndMs <= ms) {
            unit->fire();
            nextUnitEndMs += unit->period();
        }
    }
    settle();
    ok &= save(window.grab(), out, QStringLiteral("main-window-call.png"));
    // The same call in the compact window, with the default fields.
    window.command(ids::cmd::Compact);
    // Another second passes so that the compact window is shown after a tick of its own.
    advance(now);
    window.secondTick();
    settle();
    // The compact window is looked for among the top-level widgets by its type and has to be
    // visible. The click on Restore leaves it again before the call is stopped and the menus are
    // shown.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* strip = qobject_cast<CompactWindow*>(top); strip && strip->isVisible()) {
            ok &= save(strip->grab(), out, QStringLiteral("compact-window.png"));
            strip->control<QPushButton>(ids::compact::Restore)->click();
        }
    }
    settle();
    window.command(ids::cmd::Stop);

    window.showPopupMenu(window.mapToGlobal(QPoint(60, 80)));
    settle();
    if (QMenu* popup = window.popupMenu()) {
        ok &= save(popup->grab(), out, QStringLiteral("popup-menu.png"));
        // The submenu is opened on its own over the window and hidden before its parent.
        if (QMenu* sub = findSubmenu(popup, ids::menu::Addresses)) {
            ok &= save(grabMenu(sub, &window), out, QStringLiteral("popup-menu-adressen.png"));
            sub->hide();
        }
        popup->hide();
    }
    settle();

    // The menus of the menu bar, one picture each.
    const struct {
        int id;
        const char* file;
    } menus[] = {{ids::menu::File, "menu-datei.png"},
                 {ids::menu::Options, "menu-optionen.png"},
                 {ids::menu::Tariffs, "menu-gespraechsart.png"},
                 {ids::menu::Addresses, "menu-adressen.png"},
                 {ids::menu::Help, "menu-hilfe.png"}};
    // A menu that is not found is passed over without a picture and without changing the exit
    // code.
    for (const auto& m : menus) {
        if (QMenu* sub = findSubmenu(window.mainMenu(), m.id)) {
            ok &= save(grabMenu(sub, &window), out, QString::fromLatin1(m.file));
            sub->hide();
            settle();
        }
    }

    HelpSystem help;
    if (help.setUp(&window)) {
        help.showHelpPanel(extendedHelpPanel);
        settle();
        if (HelpWindow* hw = help.window()) {
            ok &= save(hw->grab(), out, QStringLiteral("help-window.png"));
        }
        help.close();
    }

    // Own tariffs: the list, and the editor changing the first tariff with hour 8 taken back.
    {
        DialogContext context;
        context.owner = &window;
        OwnTariffsDialog list(context, ownTariffListOf(state));
        // The dialogs here are opened with show, not exec, so main goes on and can take the
        // picture.
        list.show();
        settle();
        ok &= save(list.grab(), out, QStringLiteral("own-tariffs.png"));
        // A reference into the state, changed after the list's picture was taken. Hours 8 to 17
        // get 22.5 s and 0.12 DM, so that the editor has values that stand out from the rest.
        OwnTariff& tariff = state.ownTariffs.at(0);
        for (int h = 8; h < 18; ++h) {
            tariff.hours.at(static_cast<std::size_t>(h)) = {22.5F, 0.12F};
        }
        TariffEditorDialog editor(TariffEditorDialog::Mode::Change, tariff, nullptr, &list);
        // The row has to be selected before the command, which works on the current hour.
        editor.control<QListWidget>(ids::editor::HourList)->setCurrentRow(8);
        editor.onCommand(ids::editor::TakeBack);
        editor.control<QLineEdit>(ids::editor::To)->setText(QStringLiteral("17"));
        editor.show();
        settle();
        ok &= save(editor.grab(), out, QStringLiteral("tariff-editor.png"));
        editor.hide();
        list.hide();
    }
    {
        ToneDialog tone(toneOf(state.settings), nullptr, &window);
        tone.show();
        settle();
        ok &= save(tone.grab(), out, QStringLiteral("tone.png"));
        tone.hide();
        InfoDialog info(&window);
        info.show();
        settle();
        ok &= save(info.grab(), out, QStringLiteral("info.png"));
        info.hide();
    }

    {
        DisplayOptionsDialog options(displayOptionsOf(state.settings), nullptr, &window);
        options.show();
        settle();
        ok &= save(options.grab(), out, QStringLiteral("display-options.png"));
        options.hide();
    }

    // The address book with its third entry taken into the fields, and the country dialog
    // with a country chosen. Neither is confirmed, so nothing is written.
    {
        DialogContext context;
        context.owner = &window;
        AddressBookDialog book(context, addressBookOf(state));
        // Row 2 is "Tante Grete". It is selected first because the Load command acts on the
        // selected row.
        book.control<QListWidget>(ids::addresses::List)->setCurrentRow(2);
        book.onCommand(ids::addresses::Load);
        book.show();
        settle();
        ok &= save(book.grab(), out, QStringLiteral("address-book.png"));
        book.hide();

        CountryDialog country(context);
        auto* countries = country.control<QListWidget>(ids::country::List);
        countries->setCurrentRow(5); // Frankreich
        country.show();
        settle();
        // Scrolling waits until the dialog is shown and laid out, since only then does the list
        // have its final height.
        countries->scrollToItem(countries->currentItem());
        settle();
        ok &= save(country.grab(), out, QStringLiteral("country.png"));
        country.hide();
    }

    {
        StatisticsWindow statistics(nullptr, {}, nullptr, nullptr);
        statistics.resize(940, 620);
        // The entries are handed over directly, so this picture does not depend on a log file.
        statistics.showEntries(sampleLog());
        statistics.show();
        settle();
        auto* tabs = statistics.findChild<QTabWidget*>();
        const char* names[] = {"statistics-entries.png", "statistics-summary.png",
                               "statistics-charts.png"};
        // The names follow the order of the tabs, so a tab that is moved needs its name moved too.
        for (int tab = 0; tab < 3 && tabs != nullptr; ++tab) {
            tabs->setCurrentIndex(tab);
            settle();
            ok &= save(statistics.grab(), out, QString::fromLatin1(names[tab]));
        }
    }
    {
        CostCalculatorWindow calculator(nullptr, nullptr);
        calculator.resize(1000, 700);
        CallQuery query;
        query.button = ids::main::Fern;
        query.begin = test::wednesdayMorning();
        query.durationSeconds = 10 * 60;
        calculator.setQuery(query);
        calculator.show();
        // The table is announced by a signal, which the short rounds of settle might miss. If it
        // does not come within five seconds, the picture is taken as things stand.
        waitFor(&calculator, &CostCalculatorWindow::gridShown);
        settle();
        ok &= save(calculator.grab(), out, QStringLiteral("cost-calculator.png"));
        if (auto* tabs = calculator.findChild<QTabWidget*>()) {
            tabs->setCurrentIndex(1);
            settle();
            ok &= save(calculator.grab(), out, QStringLiteral("cost-calculator-cheapest.png"));
        }
    }
    // One picture that could not be written is enough for exit code 1, even though the others are
    // there.
    return ok ? 0 : 1;
}
