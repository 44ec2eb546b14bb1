// varnoli-tarif: meters a call of given kind, begin and length on a simulated clock and
// prints the log entry it would leave, its units and costs; or compares the tariffs over the
// calls of a log.

#include "engine/calendar.h"
#include "engine/call_meter.h"
#include "engine/call_quote.h"
#include "engine/cost_alarm.h"
#include "engine/simulation.h"
#include "engine/tariff.h"
#include "res/ids.h"
#include "store/call_log.h"
#include "store/data_files.h"
#include "store/log_entries.h"
#include "store/places.h"
#include "store/tariff_comparison.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace varnoli;

// Ends every run that goes through fail, among them a refused option, a call that cannot start
// and, outside the comparison, an unreadable tariff file.
constexpr int kExitBadInput = 2;
// Used by the comparison alone, for a tariff file named on the command line or a log that cannot
// be read. A failed flush of the output ends with 1 instead.
constexpr int kExitUnreadable = 3;
// A month of calls is plenty and keeps the run short.
constexpr std::uint32_t kMaxDuration = 30U * 24U * 3600U;

// The limits stand here as plain text: 2592000 is kMaxDuration (30 * 24 * 3600), and 79 and 28
// follow from kCountryCount and kMaxPeriodStartDay. Changing a constant means changing this text
// and the messages in parseOptions too.
constexpr const char* kUsage =
    "Aufruf: varnoli-tarif (--art city|region50|region200|fern | --land LAND |\n"
    "                       --eigener N [--tarifdatei DATEI])\n"
    "                      --beginn JJJJ-MM-TTTHH:MM:SS --dauer SEKUNDEN\n"
    "                      [--feiertag] [--info TEXT] [--verlauf]\n"
    "       varnoli-tarif --vergleich LOGDATEI [--von JJJJ-MM-TT] [--bis JJJJ-MM-TT]\n"
    "                      [--abrechnungszeitraum TAG [--stichtag JJJJ-MM-TT]]\n"
    "                      [--tarifdatei DATEI]\n"
    "\n"
    "Berechnet Einheiten und Kosten eines Gesprächs und gibt die Zeile aus, die es in\n"
    "der Logdatei hinterließe. Beginn und Stunden gelten nach der Ortszeit mit ihrer\n"
    "Sommerzeit, wie die Uhr des Programms sie zeigt. Mit --vergleich berechnet es\n"
    "die Gespräche einer Logdatei neu, mit dem öffentlichen Tarif und jedem eigenen\n"
    "Tarif; ein Gespräch zählt zu dem Tag, an dem es begann.\n"
    "\n"
    "  --art ART           Inlandsgespräch: city, region50, region200 oder fern\n"
    "  --land LAND         Auslandsgespräch: Name des Landes wie in der Länderliste\n"
    "                      oder seine Nummer 0 bis 79\n"
    "  --eigener N         eigener Tarif Nummer N (ab 0) aus der Tarifdatei\n"
    "  --tarifdatei DATEI  Tarifdatei (Vorgabe: tarife.dat im aktuellen Verzeichnis,\n"
    "                      sonst im Programmverzeichnis von Varnoli)\n"
    "  --beginn ZEIT       Beginn des Gesprächs, z.B. 1996-12-21T09:05:03\n"
    "  --dauer SEKUNDEN    Dauer in Sekunden (0 bis 2592000)\n"
    "  --feiertag          das Feld \"Feiertag\" ist angekreuzt\n"
    "  --info TEXT         Infotext des Gesprächs\n"
    "  --verlauf           jede berechnete Einheit ausgeben\n"
    "  --vergleich LOGDATEI  Tarifvergleich über die Gespräche der Logdatei\n"
    "  --von DATUM         nur Gespräche, die an diesem Tag oder später begannen,\n"
    "                      z.B. 1996-12-01\n"
    "  --bis DATUM         nur Gespräche, die an diesem Tag oder früher begannen\n"
    "  --abrechnungszeitraum TAG\n"
    "                      nur Gespräche, die im Abrechnungszeitraum begannen, der\n"
    "                      heute enthält und am TAG (1 bis 28) eines Monats beginnt\n"
    "  --stichtag DATUM    der Abrechnungszeitraum, der diesen Tag statt heute enthält\n"
    "  --hilfe, --help     diese Hilfe\n"
    "  --version           die Versionsnummer\n";

// What parseOptions hands over has one of two shapes: compareLog is set, or begin, duration and
// exactly one of button, country and ownTariff are. main dereferences these without checking
// again.
struct Options {
    std::optional<int> button;
    std::optional<int> country;
    std::optional<std::uint32_t> ownTariff;
    std::string tariffFile;
    // Tells a path the user named from the default one. In the comparison, failing to read the
    // default file is tolerated, failing to read a named one is not.
    bool tariffFileGiven = false;
    std::optional<DateTime> begin;
    std::optional<std::uint32_t> duration;
    bool holiday = false;
    // Optional because an empty text given with --info is not the same as no --info at all.
    std::optional<std::string> info;
    bool history = false;
    std::optional<std::string> compareLog;
    // Both bounds are inclusive days; their time is midnight and is not used.
    std::optional<DateTime> from;
    std::optional<DateTime> until;
    std::optional<int> billingStartDay;
    // Left empty, the billing period is the one containing today.
    std::optional<DateTime> billingDate;
};

// Today by the local clock.
DateTime localToday() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    DateTime t;
    // tm_mon counts from 0 and tm_year from 1900: December 1996 arrives as 11 and 96 and becomes
    // 12 and 1996. The time of day is not filled in, so the result serves as a date only.
    t.day = static_cast<std::uint8_t>(tm.tm_mday);
    t.month = static_cast<std::uint8_t>(tm.tm_mon + 1);
    t.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
    return t;
}

// Because this never returns, callers may dereference an optional right after the check that leads
// here. The text goes to stderr, which keeps stdout for results.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "varnoli-tarif: %s\n", message.c_str());
    std::fprintf(stderr, "Hilfe mit --hilfe.\n");
    std::exit(kExitBadInput);
}

// Digits only, at most maxValue.
std::optional<std::uint64_t> parseNumber(std::string_view text, std::uint64_t maxValue) {
    // Twelve digits give at most 999999999999, so the loop below cannot overflow 64 bits. Leading
    // zeros count towards the twelve.
    if (text.empty() || text.size() > 12) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        // Also refuses signs, blanks and decimal points, so no negative value gets through.
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > maxValue) {
        return std::nullopt;
    }
    return value;
}

// JJJJ-MM-TTTHH:MM:SS, a real date between 1583 and maxYear (the calendar's range).
std::optional<DateTime> parseMoment(std::string_view text, std::uint64_t maxYear = 9998) {
    // The length is tested first, which keeps the fixed positions here and the substr calls below
    // within the text.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const auto field = [&](std::size_t at, std::size_t length, std::uint64_t maxValue) {
        return parseNumber(text.substr(at, length), maxValue);
    };
    const auto year = field(0, 4, maxYear);
    const auto month = field(5, 2, 12);
    const auto day = field(8, 2, 31);
    const auto hour = field(11, 2, 23);
    const auto minute = field(14, 2, 59);
    const auto second = field(17, 2, 59);
    // parseNumber checks only the upper limits, so a month or day of 00 is caught here. The
    // optionals are tested before the comparisons dereference them.
    if (!year || !month || !day || !hour || !minute || !second || *year < 1583 || *month < 1 ||
        *day < 1) {
        return std::nullopt;
    }
    DateTime t;
    t.year = static_cast<std::uint16_t>(*year);
    t.month = static_cast<std::uint8_t>(*month);
    t.day = static_cast<std::uint8_t>(*day);
    t.hour = static_cast<std::uint8_t>(*hour);
    t.minute = static_cast<std::uint8_t>(*minute);
    t.second = static_cast<std::uint8_t>(*second);
    // Through the day number and back: fills in the weekday, and a day the month does not
    // have (30 February) comes back as another date.
    const DateTime checked = dateTimeAt(absoluteMs(t));
    if (checked.day != t.day || checked.month != t.month || checked.year != t.year) {
        return std::nullopt;
    }
    return checked;
}

// JJJJ-MM-TT, a real date from 1583 on; a bound may name any day up to 9999.
std::optional<DateTime> parseDate(std::string_view text) {
    if (text.size() != 10) {
        return std::nullopt;
    }
    // Ten characters plus these nine make the 19 parseMoment expects: 1996-12-01 becomes
    // 1996-12-01T00:00:00 and passes the same checks as a full moment.
    return parseMoment(std::string(text) + "T00:00:00", 9999);
}

// Gives the position in countryTable. Names are compared exactly and come first; only a text that
// matches none of them is read as a number.
std::optional<int> parseCountry(const std::string& text) {
    for (int i = 0; i < kCountryCount; ++i) {
        if (countryTable[static_cast<std::size_t>(i)].name == text) {
            return i;
        }
    }
    // The last valid position is one below the count, so a number accepted here can index the
    // table.
    if (const auto position = parseNumber(text, kCountryCount - 1)) {
        return static_cast<int>(*position);
    }
    return std::nullopt;
}

// Maps the words of --art, in lower case only, to the button ids that CallQuery takes. The ids for
// calls abroad and for own tariffs are not reachable from here; main picks those.
std::optional<int> parseKind(std::string_view text) {
    if (text == "city") {
        return ids::main::City;
    }
    if (text == "region50") {
        return ids::main::Region50;
    }
    if (text == "region200") {
        return ids::main::Region200;
    }
    if (text == "fern") {
        return ids::main::Fern;
    }
    return std::nullopt;
}

// Reads the arguments one by one, then checks which of them go together. Contradictions are found
// only after the loop, so the order of the options does not matter.
Options parseOptions(int argc, char** argv) {
    Options o;
    bool beginGiven = false;
    bool durationGiven = false;
    bool infoGiven = false;
    bool compareGiven = false;
    bool fromGiven = false;
    bool untilGiven = false;
    bool billingGiven = false;
    bool billingDateGiven = false;
    int kinds = 0;
    // A pass of its own, so that help and version win over errors anywhere else on the line. It
    // looks at every argument, even one standing where another option expects its value.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--hilfe" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (arg == "--version") {
            std::printf("varnoli-tarif %s\n", VARNOLI_VERSION);
            std::exit(0);
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as it is, even if it starts with dashes, and moves i past it so
        // that the loop does not read it as an option. Each branch must therefore call this just
        // once.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                fail("Zu " + arg + " fehlt der Wert.");
            }
            return argv[++i];
        };
        // For options where a second value would silently replace the first. The plain switches
        // --feiertag and --verlauf do without it, since repeating them changes nothing.
        const auto once = [&](bool& given) {
            if (given) {
                fail(arg + " ist mehrfach angegeben.");
            }
            given = true;
        };
        if (arg == "--art") {
            // Counted across --art, --land and --eigener, so that both a mixture and a repetition
            // such as --art city --art fern give 2 and are refused below.
            ++kinds;
            const std::string v = value();
            o.button = parseKind(v);
            if (!o.button) {
                fail("Unbekannte Gesprächsart \"" + v +
                     "\" (erlaubt: city, region50, region200, fern).");
            }
        } else if (arg == "--land") {
            ++kinds;
            const std::string v = value();
            o.country = parseCountry(v);
            if (!o.country) {
                fail("Unbekanntes Land \"" + v + "\" (Name wie in der Länderliste oder 0 bis 79).");
            }
        } else if (arg == "--eigener") {
            ++kinds;
            const std::string v = value();
            // The limit is the largest 32-bit value, so the cast below loses nothing. Whether the
            // file has such a tariff is known only once main has read it.
            const auto n = parseNumber(v, 0xFFFFFFFFU);
            if (!n) {
                fail("Ungültige Tarifnummer \"" + v + "\".");
            }
            o.ownTariff = static_cast<std::uint32_t>(*n);
        } else if (arg == "--tarifdatei") {
            once(o.tariffFileGiven);
            o.tariffFile = value();
        } else if (arg == "--beginn") {
            once(beginGiven);
            const std::string v = value();
            o.begin = parseMoment(v);
            if (!o.begin) {
                fail("Ungültiger Beginn \"" + v +
                     "\" (erwartet JJJJ-MM-TTTHH:MM:SS, Jahr 1583 bis 9998).");
            }
        } else if (arg == "--dauer") {
            once(durationGiven);
            const std::string v = value();
            const auto n = parseNumber(v, kMaxDuration);
            if (!n) {
                fail("Ungültige Dauer \"" + v + "\" (ganze Sekunden, 0 bis 2592000).");
            }
            o.duration = static_cast<std::uint32_t>(*n);
        } else if (arg == "--feiertag") {
            o.holiday = true;
        } else if (arg == "--info") {
            once(infoGiven);
            o.info = value();
        } else if (arg == "--verlauf") {
            o.history = true;
        } else if (arg == "--vergleich") {
            once(compareGiven);
            o.compareLog = value();
        } else if (arg == "--von" || arg == "--bis") {
            // The conditional yields a reference to one of the two flags, so once sets the right
            // one; the assignment below chooses its target the same way.
            once(arg == "--von" ? fromGiven : untilGiven);
            const std::string v = value();
            const auto date = parseDate(v);
            if (!date) {
                fail("Ungültiges Datum \"" + v + "\" (erwartet JJJJ-MM-TT, Jahr 1583 bis 9999).");
            }
            (arg == "--von" ? o.from : o.until) = date;
        } else if (arg == "--abrechnungszeitraum") {
            once(billingGiven);
            const std::string v = value();
            const auto day = parseNumber(v, static_cast<std::uint64_t>(kMaxPeriodStartDay));
            // parseNumber lets 0 through, hence the lower limit here. Every month has the days up
            // to 28, so a period can start in each of them.
            if (!day || *day < 1) {
                fail("Ungültiger Tag \"" + v + "\" (1 bis 28).");
            }
            o.billingStartDay = static_cast<int>(*day);
        } else if (arg == "--stichtag") {
            once(billingDateGiven);
            const std::string v = value();
            const auto date = parseDate(v);
            // One year less than parseDate allows, because the period can reach into the next
            // year: with start day 15, the period around 9998-12-20 ends on 9999-01-14.
            if (!date || date->year > 9998) {
                fail("Ungültiges Datum \"" + v + "\" (erwartet JJJJ-MM-TT, Jahr 1583 bis 9998).");
            }
            o.billingDate = date;
        } else {
            fail("Unbekannte Angabe \"" + arg + "\".");
        }
    }
    // The comparison takes its calls from the log, so options describing a single call are refused
    // rather than ignored. Returning here skips the demands for a kind, a begin and a duration.
    if (o.compareLog) {
        if (kinds != 0 || beginGiven || durationGiven || infoGiven || o.holiday || o.history) {
            fail("--vergleich gilt ohne Gesprächsart, Beginn, Dauer, --feiertag, --info und "
                 "--verlauf.");
        }
        if (billingDateGiven && !billingGiven) {
            fail("--stichtag gilt nur zusammen mit --abrechnungszeitraum.");
        }
        if (!o.tariffFileGiven) {
            // Local 8-bit is the encoding in which both modes turn the path back into a QString,
            // so a found path and a typed one are treated alike.
            o.tariffFile =
                findDataFile(QString::fromLatin1(kTariffFileName)).toLocal8Bit().toStdString();
        }
        return o;
    }
    if (fromGiven || untilGiven || billingGiven || billingDateGiven) {
        fail("--von, --bis, --abrechnungszeitraum und --stichtag gelten nur zusammen mit "
             "--vergleich.");
    }
    // From here on exactly one kind is set, which main relies on when it chooses the button.
    if (kinds != 1) {
        fail(kinds == 0 ? "Es fehlt die Gesprächsart (--art, --land oder --eigener)."
                        : "Nur eine Gesprächsart (--art, --land oder --eigener) ist erlaubt.");
    }
    if (o.tariffFileGiven && !o.ownTariff) {
        fail("--tarifdatei gilt nur zusammen mit --eigener oder --vergleich.");
    }
    // Other kinds need no tariff file, and tariffFile stays empty for them.
    if (o.ownTariff && !o.tariffFileGiven) {
        // The file the program itself would read.
        o.tariffFile =
            findDataFile(QString::fromLatin1(kTariffFileName)).toLocal8Bit().toStdString();
    }
    if (!o.begin) {
        fail("Es fehlt der Beginn (--beginn).");
    }
    if (!o.duration) {
        fail("Es fehlt die Dauer (--dauer).");
    }
    return o;
}

// Tariff names come from a file anyone may have written: a control character in one would
// reach the terminal (an escape sequence sets its title or clears the screen), a tab or a line
// end would break the columns. Each is printed as \xHH, and a backslash as \\, so that the
// name can still be told.
std::string cell(const QString& text) {
    QString shown;
    for (const QChar c : text) {
        // Without doubling, a name containing the four characters \x1B could not be told from one
        // containing a real escape character.
        if (c == u'\\') {
            shown += QStringLiteral("\\\\");
        } else if (c.category() == QChar::Other_Control) {
            // Control characters end at U+009F, so two digits are enough: a tab gives 9, padded to
            // \x09, and an escape gives 1b, shown as \x1B. toUpper applies to the digits alone,
            // the x stays small.
            shown += QStringLiteral("\\x") +
                     QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper();
        } else {
            shown += c;
        }
    }
    return shown.toStdString();
}

// Turns a date into a running day number, so that bounds can be compared and shifted as plain
// integers. The time of day plays no part.
std::int32_t dayOf(const DateTime& d) {
    return julianDay(d.day, d.month, d.year);
}

// The day the entry's call began, as the cost alarms count it; nullopt for a date or time the
// calendar does not have.
std::optional<std::int32_t> beginDayOf(const LogRow& e) {
    // A very large number in the log could turn into some other value when narrowed to int. It
    // becomes -1 instead, which is no day, month or year of the calendar.
    const auto asInt = [](std::uint32_t v) { return v > 100000U ? -1 : static_cast<int>(v); };
    const CivilDate end{asInt(e.day), asInt(e.month), asInt(e.year)};
    // With these limits the seconds passed below stay within one day, at most 23 * 3600 + 59 * 60
    // + 59 = 86399.
    if (!isCalendarDate(end) || e.startHour > 23 || e.startMinute > 59 || e.startSecond > 59) {
        return std::nullopt;
    }
    // The entry's date is passed as the day the call ended, its time as the time it began. A call
    // from 23:50:00 (85800) lasting 1200 seconds passes 86400, so it began the day before the
    // entry's date.
    return callBeginDay(end, e.startHour * 3600U + e.startMinute * 60U + e.startSecond,
                        e.durationSeconds);
}

// The comparison as tab-separated text: the table, the costs per month, the unpriced calls.
int compareLog(const Options& o) {
    // Stays empty if the default tariff file cannot be read; the comparison then runs without own
    // tariffs.
    std::vector<OwnTariff> own;
    const QString tariffPath = QString::fromLocal8Bit(o.tariffFile.c_str());
    if (const auto tariffs = readAllOwnTariffs(tariffPath)) {
        for (const OwnTariff& t : *tariffs) {
            own.push_back(withUtf8Name(t));
        }
    } else if (o.tariffFileGiven) {
        std::fprintf(stderr, "varnoli-tarif: Die Tarifdatei \"%s\" kann nicht gelesen werden.\n",
                     o.tariffFile.c_str());
        return kExitUnreadable;
    }
    const QString logPath = QString::fromLocal8Bit(o.compareLog->c_str());
    // One rule for every period: the day the call began.
    std::int32_t first = std::numeric_limits<std::int32_t>::min();
    // Starting from the two extremes, a bound that is not given excludes nothing, and max and min
    // below need no special case.
    std::int32_t last = std::numeric_limits<std::int32_t>::max();
    if (o.from) {
        first = dayOf(*o.from);
    }
    if (o.until) {
        last = dayOf(*o.until);
    }
    if (o.billingStartDay) {
        const DateTime today = o.billingDate ? *o.billingDate : localToday();
        const std::int32_t start =
            periodStartDay({today.day, today.month, today.year}, *o.billingStartDay);
        // The billing period and --von/--bis are intersected. Start day 15 around 1996-12-20 gives
        // 15 December to 14 January; --von 1996-12-18 moves the start to the 18th. If they do not
        // overlap, first exceeds last and no call is selected.
        first = std::max(first, start);
        last = std::min(last, nextPeriodStartDay(start, *o.billingStartDay) - 1);
    }
    const bool bounded = o.from || o.until || o.billingStartDay;
    const auto select = [&](const LogRow& e) {
        const std::optional<std::int32_t> day = bounded ? beginDayOf(e) : 0;
        return day && *day >= first && *day <= last;
    };
    // The log is read in pieces and priced as it comes: memory does not grow with its length.
    TariffComparison cmp;
    const LogReadStatus status = compareLogFile(logPath, select, own, cmp);
    // Checked before anything goes to stdout, so a log that cannot be read leaves no partial table
    // there.
    if (status != LogReadStatus::Ok) {
        std::fprintf(stderr, "varnoli-tarif: %s\n",
                     logReadMessage(status, logPath).toUtf8().constData());
        return kExitUnreadable;
    }

    std::printf("Gespräche: %llu\n\n", static_cast<unsigned long long>(cmp.calls));
    std::printf("Tarif\tGespräche\tEinheiten\tKosten\tUnterschied\tUnsicher\tNicht berechnet\t"
                "Günstigster\tEinheiten mindestens\tEinheiten höchstens\tKosten mindestens\t"
                "Kosten höchstens\n");
    for (const TariffComparisonRow& row : cmp.tariffs) {
        // The twelve fields must keep the order of the headings above. The casts match %llu
        // whatever the width of the counters, and the temporary strings behind c_str() live until
        // printf returns.
        std::printf("%s\t%llu\t%llu\t%s\t%s\t%llu\t%llu\t%s\t%llu\t%llu\t%s\t%s\n",
                    cell(row.name).c_str(), static_cast<unsigned long long>(row.calls),
                    static_cast<unsigned long long>(row.units), row.costs.toText().c_str(),
                    row.difference().toText().c_str(),
                    static_cast<unsigned long long>(row.uncertain),
                    static_cast<unsigned long long>(row.unpriced), row.cheapest ? "ja" : "",
                    static_cast<unsigned long long>(row.fewestUnits),
                    static_cast<unsigned long long>(row.mostUnits), row.leastCosts.toText().c_str(),
                    row.mostCosts.toText().c_str());
    }
    for (const TariffComparisonRow& row : cmp.tariffs) {
        // Only the recomputed tariff gets this line, which says how many calls agree with what the
        // log recorded.
        if (row.kind == ComparedTariff::Recomputed) {
            std::printf("\nNachgerechnet: %llu passen zum Log, %llu weichen ab\n",
                        static_cast<unsigned long long>(row.agreeing),
                        static_cast<unsigned long long>(row.disagreeing));
        }
    }
    std::printf("\nMonat");
    // Headings and cells both run through cmp.tariffs in the same order, which keeps each cost
    // under its tariff.
    for (const TariffComparisonRow& row : cmp.tariffs) {
        std::printf("\t%s", cell(row.name).c_str());
    }
    std::printf("\n");
    for (std::size_t m = 0; m < cmp.months.size(); ++m) {
        std::printf("%s", comparisonMonthLabel(cmp.months[m]).toStdString().c_str());
        for (const TariffComparisonRow& row : cmp.tariffs) {
            // monthCosts is read with the index of cmp.months, so each row must hold an entry for
            // every month listed there.
            std::printf("\t%s", row.monthCosts[m].toText().c_str());
        }
        std::printf("\n");
    }
    // The total is a counter of its own and does not depend on how many calls the list below
    // names.
    std::printf("\nNicht neu berechnet: %llu\n",
                static_cast<unsigned long long>(cmp.unpricedCalls));
    for (const UnpricedCall& u : cmp.namedUnpriced) {
        std::printf("Zeile %u: %s\n", u.lineNumber,
                    unpricedReasonText(u.reason).toStdString().c_str());
    }
    std::printf("Nicht nachgerechnet, nur mit den eigenen Tarifen: %llu\n",
                static_cast<unsigned long long>(cmp.unrecomputedCalls));
    for (const UnpricedCall& u : cmp.namedUnrecomputed) {
        std::printf("Zeile %u: %s\n", u.lineNumber,
                    unpricedReasonText(u.reason).toStdString().c_str());
    }
    // Output is buffered, so a write error such as a full disk may show only at this flush. It
    // then ends the run with 1 instead of reporting success.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    // Must come before the code below, which dereferences begin and duration; in a comparison both
    // are empty.
    if (o.compareLog) {
        return compareLog(o);
    }

    std::optional<OwnTariff> tariff;
    if (o.ownTariff) {
        const auto tariffs = readAllOwnTariffs(QString::fromLocal8Bit(o.tariffFile.c_str()));
        // Unlike in the comparison, the default file has to be readable too, since the call cannot
        // be priced without the chosen tariff.
        if (!tariffs) {
            fail("Die Tarifdatei \"" + o.tariffFile + "\" kann nicht gelesen werden.");
        }
        // Numbers count from 0: a file with three tariffs accepts 0 to 2, and 3 is refused before
        // it can index past the end.
        if (*o.ownTariff >= tariffs->size()) {
            fail("Die Tarifdatei \"" + o.tariffFile + "\" enthält keinen Tarif Nummer " +
                 std::to_string(*o.ownTariff) + " (sie enthält " + std::to_string(tariffs->size()) +
                 ").");
        }
        tariff = withUtf8Name((*tariffs)[*o.ownTariff]);
    }

    CallQuery query;
    // Tests whether a country was given, not its value, so country 0 also counts as a call abroad.
    // What remains after button and country is the own tariff.
    query.button = o.button ? *o.button : o.country ? ids::main::Abroad : ids::main::Own;
    // -1 stands for no country, as 0 is a valid position in the table.
    query.country = o.country.value_or(-1);
    query.ownTariff = tariff;
    query.begin = *o.begin;
    query.durationSeconds = *o.duration;
    query.holidayBox = o.holiday;
    query.info = o.info;
    // The single units are asked for only with --verlauf, where the loop at the end prints them.
    query.wantUnits = o.history;
    const CallQuote quote = walkedQuote(query);
    // A call that does not start has no entry to print. The refusal can be empty, hence the
    // general message in its place.
    if (!quote.started) {
        fail(quote.refusal.empty() ? "Das Gespräch lässt sich nicht beginnen." : quote.refusal);
    }

    const CallRecord& record = quote.record;
    const QByteArray line = logEntryLine(record);
    // Written by length rather than through a format, so the entry's bytes go out unchanged,
    // including any percent sign in the info text.
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::printf("\nEinheiten: %u\nKosten: %s DM\n", record.units, record.costs.toText().c_str());
    if (o.history) {
        for (const SimulatedUnit& u : quote.units) {
            std::printf("%u  %s  %s  %s DM\n", u.number, elapsedText(u.beginMs).c_str(),
                        unitLengthText(u.periodMs).c_str(), priceText(u.price).c_str());
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
