#pragma once

#include "engine/types.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace varnoli {

// What the option loop leaves behind, applied to the main window once the settings are loaded.
// Options act in the order they stand, so for a repeated option the last value is what stays.
struct StartOptions {
    std::optional<QString> infoText;         // "-info", at most maxInfoBytes of UTF-8
    bool holiday = false;                    // "-feiertag"
    std::optional<std::int16_t> toneSeconds; // "-ton"
    bool toneOn = false;                     // some "-ton" gave a value other than 0
    bool minimizeDuringCall = false;         // "-klein"
    std::optional<QString> logFileName;      // "-logdatei", file-name part only
    std::optional<TariffZone> zone;          // zone button the last "-starten" checked
    bool start = false;                      // some "-starten" with a known value; one Start acts

    // "-logdatei" values that give no usable log name ("..", "varnoli.ini"), as they stood.
    QStringList refusedLogFileNames;

    friend bool operator==(const StartOptions&, const StartOptions&) = default;
};

inline constexpr int maxInfoBytes = 200;
inline constexpr int maxLogFileNameBytes = 99;

// A remote-control client start: the first argument is "-stoppen". alsoEnd holds for exactly the
// two arguments "-stoppen" "-ende". args leave out the program name.
struct ClientRequest {
    bool alsoEnd = false;
};
std::optional<ClientRequest> clientRequest(const QStringList& args);

// What a start answers before Qt is set up, so that it needs no display: "--help" (or
// "--hilfe") or "--version" as the first argument print their text and give exit code 0.
// Otherwise nothing, and the start goes on.
struct EarlyAnswer {
    int exitCode = 0;
    QString out; // for standard output
    QString err; // for standard error
    friend bool operator==(const EarlyAnswer&, const EarlyAnswer&) = default;
};
std::optional<EarlyAnswer> earlyAnswer(const QStringList& args);
// A start that would open a window where there is no display: a message and 1. Asked only after
// the single-instance check, so that a second start without a display ends silently.
std::optional<EarlyAnswer> noDisplayAnswer();
QString usageText();

// The message of a start whose display Qt cannot open (a DISPLAY that does not answer, a
// platform whose plugin is missing); it names the variables that chose the display.
QString displayFailureMessage();

// With both an X server and a Wayland compositor and no choice made in QT_QPA_PLATFORM, the
// program runs on X11 (Xwayland), where placing windows and keeping one on top work.
void preferX11WhereBoth();

// Prints the early answer, if there is one, and gives its exit code; else prefers X11 where
// both platforms are there and gives nothing. Called before anything of Qt starts.
std::optional<int> answerBeforeDisplay(const QStringList& args);
// Prints the answer to a start without a display and gives its exit code; else nothing.
std::optional<int> answerWithoutDisplay();

// The "-starten", "-nummer" and "-info" options with their values, for a running instance;
// empty when there is neither a "-starten" nor a "-nummer" (args leave out the program name).
QStringList remoteStartArguments(const QStringList& args);

// The option loop; args leave out the program name. Every argument is compared with each option
// name, a value argument too; an option that needs a value but stands last is ignored.
StartOptions parseOptions(const QStringList& args);

} // namespace varnoli
