/*
 * Reads the program's arguments and display variables and decides what a start does with them.
 * Help and version are answered before a display is needed, a missing display gets its own
 * message, and requests meant for a running instance are picked out separately from the options
 * for a new window. No object is shared between these steps, but the environment is:
 * preferX11WhereBoth may set QT_QPA_PLATFORM, which noDisplayAnswer and displayFailureMessage read
 * when they run later.
 */
#include "app/command_line.h"

#include "store/call_log.h"
#include "store/numbers.h"
#include "store/text_codec.h"

#include <cstdio>

namespace varnoli {

namespace {

// Only the name behind the last slash: the log always lives beside the program. None for a
// name the log refuses: no file name, or that of another of the program's files.
std::optional<QString> logNameOf(const QString& value) {
    // Cutting comes before the checks, so they judge the name that will really be used.
    // "/tmp/a.log" gives "a.log", and "logs/" gives an empty name, which is refused below.
    const QString name =
        QString::fromUtf8(cutUtf8(value.section(QLatin1Char('/'), -1), maxLogFileNameBytes));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return std::nullopt;
    }
    // A throwaway CallLog is asked, so that the rule for allowed names stays in setLogFileName and
    // is not repeated here.
    if (CallLog probe; !probe.setLogFileName(name)) {
        return std::nullopt;
    }
    return name;
}

// A variable that is set but empty counts as not set.
bool isSet(const char* name) {
    return !qEnvironmentVariableIsEmpty(name);
}

// Writes in the locale's encoding. An empty text writes nothing, so callers may pass either half
// of an answer unchecked.
void print(std::FILE* stream, const QString& text) {
    if (!text.isEmpty()) {
        const QByteArray bytes = text.toLocal8Bit();
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
        std::fflush(stream);
    }
}

} // namespace

// The option names stand here as plain text. A change to the options in earlyAnswer,
// clientRequest, parseOptions or remoteStartArguments has to be made here by hand too.
QString usageText() {
    return QString::fromUtf8(
        "Aufruf: varnoli [Option …]\n"
        "Zeigt Dauer, Einheiten und Kosten eines Telefongesprächs.\n"
        "\n"
        "Optionen:\n"
        "  -info TEXT          TEXT steht im Info-Feld\n"
        "  -feiertag           „Feiertag“ ist angekreuzt\n"
        "  -ton SEKUNDEN       der Warnton kommt so viele Sekunden vor dem Ende einer\n"
        "                      Einheit (0: der Ton bleibt, wie er eingestellt ist)\n"
        "  -klein              in diesem Lauf bei jedem Gesprächsbeginn das kleine Fenster\n"
        "  -logdatei NAME      in diesem Lauf die Logdatei NAME im Programmordner\n"
        "  -starten ZONE       beginnt gleich ein Gespräch; ZONE ist ort, region50,\n"
        "                      region200 oder fern\n"
        "\n"
        "Läuft Varnoli schon, startet es dort ein Gespräch (für den Ereignis-Aufruf eines\n"
        "Softphones oder ein Skript; Rückgabewert 0, sonst 1 mit dem Grund):\n"
        "  -starten ART        ort, region50, region200, fern, land:NAME oder eigen:NAME\n"
        "  -nummer NUMMER      die gewählte Nummer; ohne ART bestimmt sie die Art\n"
        "                      (Adressbuch, Landesvorwahl, eigene Vorwahl)\n"
        "  -info TEXT          der Infotext des Gesprächs\n"
        "\n"
        "  -stoppen            beendet das Gespräch der laufenden Varnoli\n"
        "  -stoppen -ende      beendet das Gespräch und dann die laufende Varnoli\n"
        "  --help, --hilfe     diese Hilfe\n"
        "  --version           die Versionsnummer\n"
        "\n"
        "Andere Argumente übergeht Varnoli ohne Meldung.\n"
        "\n"
        "Gibt es X11 (DISPLAY) und Wayland (WAYLAND_DISPLAY) zugleich, läuft Varnoli unter\n"
        "X11 (Xwayland). QT_QPA_PLATFORM=wayland wählt Wayland, QT_QPA_PLATFORM=xcb X11.\n");
}

std::optional<EarlyAnswer> earlyAnswer(const QStringList& args) {
    // Only the first argument is looked at, so "-info --help" is not a call for help: "--help" is
    // then the info text.
    if (!args.isEmpty() &&
        (args.front() == QLatin1String("--help") || args.front() == QLatin1String("--hilfe"))) {
        return EarlyAnswer{0, usageText(), {}};
    }
    if (!args.isEmpty() && args.front() == QLatin1String("--version")) {
        return EarlyAnswer{
            0, QStringLiteral("varnoli %1\n").arg(QLatin1String(VARNOLI_VERSION)), {}};
    }
    return std::nullopt;
}

std::optional<EarlyAnswer> noDisplayAnswer() {
    // A platform chosen by the user is the user's to answer for; Qt says what is wrong with it.
    if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        return EarlyAnswer{
            1,
            {},
            QString::fromUtf8("varnoli: Es ist keine grafische Oberfläche erreichbar (weder "
                              "DISPLAY noch WAYLAND_DISPLAY ist gesetzt). Varnoli braucht ein "
                              "Fenster und startet daher nicht.\n")};
    }
    return std::nullopt;
}

QString displayFailureMessage() {
    // Which display was asked for, so that a stale DISPLAY of an ssh or su shows at once.
    QStringList asked;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (isSet(name)) {
            // Both values are filled in by one arg call, so a percent sign in a variable's value
            // is left as it is.
            asked << QStringLiteral("%1=%2").arg(QLatin1String(name), qEnvironmentVariable(name));
        }
    }
    // The space before the bracket belongs to this piece, so the sentence has no double space when
    // no variable is set.
    const QString which =
        asked.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(asked.join(QLatin1String(", ")));
    return QString::fromUtf8("varnoli: Die grafische Oberfläche%1 ist nicht erreichbar. Varnoli "
                             "braucht ein Fenster und startet daher nicht.\n")
        .arg(which);
}

void preferX11WhereBoth() {
    // A platform the user named is left alone, and with only one of the two displays the choice
    // stays with Qt. Qt reads the variable when the application object is created, so setting it
    // after that would have no effect.
    if (!isSet("QT_QPA_PLATFORM") && isSet("DISPLAY") && isSet("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

std::optional<int> answerBeforeDisplay(const QStringList& args) {
    if (const std::optional<EarlyAnswer> answer = earlyAnswer(args)) {
        print(stdout, answer->out);
        print(stderr, answer->err);
        return answer->exitCode;
    }
    // Reached only when the start goes on; help and version leave the environment untouched.
    preferX11WhereBoth();
    return std::nullopt;
}

std::optional<int> answerWithoutDisplay() {
    if (const std::optional<EarlyAnswer> answer = noDisplayAnswer()) {
        print(stderr, answer->err);
        return answer->exitCode;
    }
    return std::nullopt;
}

std::optional<ClientRequest> clientRequest(const QStringList& args) {
    if (args.isEmpty() || args.front() != QLatin1String("-stoppen")) {
        return std::nullopt;
    }
    // nullopt above means this start is no client at all, while alsoEnd false is still a request
    // to stop the call. "-stoppen -ende x" has three arguments and therefore only stops the call.
    return ClientRequest{args.size() == 2 && args.at(1) == QLatin1String("-ende")};
}

StartOptions parseOptions(const QStringList& args) {
    StartOptions options;
    const qsizetype count = args.size();
    // The index moves on by one even after an option took its value, and the tests below are
    // separate ifs. So "-info -klein" sets the info text to "-klein" and also turns on the small
    // window.
    for (qsizetype i = 0; i < count; ++i) {
        const QString& arg = args.at(i);
        // The last argument has no value. The options that need one test this flag, because an
        // empty value alone could also be an empty argument the user gave.
        const bool hasValue = i + 1 < count;
        const QString value = hasValue ? args.at(i + 1) : QString();
        if (arg == QLatin1String("-info") && hasValue) {
            // The limit counts UTF-8 bytes, not characters: 150 times "ä" is 300 bytes and is cut.
            options.infoText = QString::fromUtf8(cutUtf8(value, maxInfoBytes));
        }
        if (arg == QLatin1String("-feiertag")) {
            options.holiday = true;
        }
        if (arg == QLatin1String("-ton") && hasValue) {
            const std::int16_t seconds = atoiShort(value);
            options.toneSeconds = seconds;
            // 0 is recorded in toneSeconds but does not switch the tone on. Nor does it take back
            // an earlier value: "-ton 5 -ton 0" leaves toneSeconds 0 and toneOn true.
            if (seconds != 0) {
                options.toneOn = true;
            }
        }
        if (arg == QLatin1String("-klein")) {
            options.minimizeDuringCall = true;
        }
        if (arg == QLatin1String("-logdatei") && hasValue) {
            if (auto name = logNameOf(value)) {
                options.logFileName = std::move(name);
            } else {
                // The value is kept as typed, with its folders, not as the shortened name. A name
                // accepted earlier stays in force.
                options.refusedLogFileNames << value;
            }
        }
        if (arg == QLatin1String("-starten") && hasValue) {
            // Any other value, such as "land:NAME", changes neither zone nor start;
            // remoteStartArguments passes such values on unchecked.
            if (value == QLatin1String("ort")) {
                options.start = true;
            } else if (value == QLatin1String("region50")) {
                options.zone = TariffZone::Region50;
                options.start = true;
            } else if (value == QLatin1String("region200")) {
                options.zone = TariffZone::Region200;
                options.start = true;
            } else if (value == QLatin1String("fern")) {
                options.zone = TariffZone::Fern;
                options.start = true;
            }
        }
    }
    return options;
}

QStringList remoteStartArguments(const QStringList& args) {
    QStringList picked;
    bool start = false;
    // The bound leaves out an option that stands last without a value.
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        const QString& option = args[i];
        if (option == QLatin1String("-starten") || option == QLatin1String("-nummer") ||
            option == QLatin1String("-info")) {
            // "-info" is passed along but is no reason to start a call, so on its own it leads to
            // an empty result.
            start = start || option != QLatin1String("-info");
            picked << option << args[i + 1];
            // Steps over the value, unlike parseOptions, so that it is not read as an option.
            // "-info -nummer 5" is an info text "-nummer" followed by a stray "5", and the result
            // is empty.
            ++i;
        }
    }
    // A first "-stoppen" makes the start a client of its own.
    if (!start || (!args.isEmpty() && args.first() == QLatin1String("-stoppen"))) {
        return {};
    }
    return picked;
}

} // namespace varnoli
