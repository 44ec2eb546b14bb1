/*
 * Starts and stops metering on behalf of a phone line, and turns command line arguments or a
 * caller's number into a start request. A source's answered signal leads to a start in the main
 * window, and its ended signal to the Stop command. The key of the call links the two: it is
 * stored only after a successful start, and an end with another key is ignored. An empty key means
 * that the running call, if there is one, does not belong to the source. Messages go to the
 * notifier first and to a notice window if it could not show them.
 */
#include "app/line_calls.h"

#include "app/cost_alarms.h"
#include "app/main_window.h"
#include "engine/call_meter.h"
#include "engine/tariff.h"
#include "platform/call_source.h"
#include "platform/notifier.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/data_files.h"
#include "store/number_kind.h"

#include <span>

namespace varnoli {

namespace {

const QString kSummary = QStringLiteral("Varnoli: Automatisch messen");
constexpr int kMaxNameInMessage = 60;

// Longer text is cut without a sign of it: of a 75-character name the first 60 appear.
QString quoted(const QString& text) {
    return QStringLiteral("„%1“").arg(text.left(kMaxNameInMessage));
}

NumberRules rulesOf(const LineSettings& line) {
    return NumberRules{line.areaCode, line.unknownZone};
}

// A view into the state's own entries, not a copy; it is meant for immediate use and must not be
// kept across a change of the address book.
std::span<const AddressEntry> bookOf(const AppState& state) {
    return std::span<const AddressEntry>(state.addresses.data(),
                                         static_cast<std::size_t>(state.addressesInUse()));
}

OutsideStart startOfNumber(const NumberKind& kind) {
    OutsideStart start;
    if (kind.abroad) {
        start.kind = CallKind::Abroad;
        start.country = kind.countryIndex;
    } else {
        // Relies on the zone values matching those of CallKind, so a change to either enumeration
        // has to keep them in line.
        start.kind = static_cast<CallKind>(kind.zone);
    }
    start.info = kind.info;
    return start;
}

} // namespace

// Gives back either the start request or a German text saying why there is none. An explicit kind
// wins over the one derived from the number, and an explicit info over the number's: "-starten
// ort" with "-nummer" meters a city call but still takes its info from the number.
std::variant<OutsideStart, QString> outsideStartOf(const QStringList& args, const AppState& state,
                                                   const LineSettings& line) {
    std::optional<QString> kindWord;
    std::optional<QString> number;
    std::optional<QString> info;
    // A switch needs a value after it, so one in last place is ignored, and a repeated switch
    // keeps its last value. The value is taken whatever it looks like: in "-starten -nummer 030"
    // the kind becomes "-nummer", which is refused further down.
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("-starten")) {
            kindWord = args[++i];
        } else if (args[i] == QLatin1String("-nummer")) {
            number = args[++i];
        } else if (args[i] == QLatin1String("-info")) {
            info = args[++i];
        }
    }
    std::optional<NumberKind> fromNumber;
    if (number) {
        fromNumber = numberKind(*number, bookOf(state), rulesOf(line));
    }
    OutsideStart start;
    // An empty kind counts as none, so the number then decides.
    if (!kindWord || kindWord->isEmpty()) {
        if (!fromNumber) {
            return QStringLiteral("Es wurde weder eine Gesprächsart noch eine Nummer angegeben.");
        }
        start = startOfNumber(*fromNumber);
    } else if (*kindWord == QLatin1String("ort")) {
        start.kind = CallKind::City;
    } else if (*kindWord == QLatin1String("region50")) {
        start.kind = CallKind::Region50;
    } else if (*kindWord == QLatin1String("region200")) {
        start.kind = CallKind::Region200;
    } else if (*kindWord == QLatin1String("fern")) {
        start.kind = CallKind::Fern;
    } else if (kindWord->startsWith(QLatin1String("land:"))) {
        // Skips the five characters of "land:", so "land:Italien" looks for "Italien". Case does
        // not matter here, unlike with the own tariffs below.
        const QString name = kindWord->mid(5);
        start.kind = CallKind::Abroad;
        for (std::size_t k = 0; k < countryTable.size(); ++k) {
            if (QString::fromUtf8(countryTable[k].name.data(),
                                  static_cast<qsizetype>(countryTable[k].name.size()))
                    .compare(name, Qt::CaseInsensitive) == 0) {
                start.country = static_cast<int>(k);
                break;
            }
        }
        // Still negative means that no name in the table matched.
        if (start.country < 0) {
            return QStringLiteral("Es gibt kein Land namens %1.").arg(quoted(name));
        }
    } else if (kindWord->startsWith(QLatin1String("eigen:"))) {
        const QString name = kindWord->mid(6);
        start.kind = CallKind::Own;
        // Compares exactly and only among the tariffs in use; of two with the same name the first
        // is taken.
        for (int k = 0; k < state.tariffsInUse(); ++k) {
            if (recordText(state.ownTariffs.at(static_cast<std::size_t>(k)).name) == name) {
                start.ownTariff = k;
                break;
            }
        }
        if (start.ownTariff < 0) {
            return QStringLiteral("Es gibt keinen eigenen Tarif namens %1.").arg(quoted(name));
        }
    } else {
        return QStringLiteral("Unbekannte Gesprächsart %1 (ort, region50, region200, fern, "
                              "land:NAME oder eigen:NAME).")
            .arg(quoted(*kindWord));
    }
    // Tests for presence, not content: an empty "-info" value also replaces the number's info.
    if (info) {
        start.info = info;
    } else if (fromNumber) {
        start.info = fromNumber->info;
    }
    return start;
}

// Only stores the settings; no source runs until apply() or useSource() is called.
LineCalls::LineCalls(MainWindow& window, const AppState& state, const LineSettings& settings,
                     Notifier& notifier)
    : m_window(window), m_state(state), m_notifier(notifier), m_settings(settings) {}

LineCalls::~LineCalls() = default;

// Off leaves the pointer empty, and useSource() then removes the old source without setting up
// another.
void LineCalls::apply(const LineSettings& settings) {
    m_settings = settings;
    std::unique_ptr<CallSource> source;
    switch (settings.source) {
    case LineSource::CallMonitor:
        source = startCallMonitor(settings.host, settings.port, ownNumberList(settings.ownNumbers));
        break;
    case LineSource::Modem:
        source = startModemCalls();
        break;
    case LineSource::Off:
        break;
    }
    useSource(std::move(source));
}

void LineCalls::useSource(std::unique_ptr<CallSource> source) {
    // The running call stays metered; only "Stoppen" ends it now.
    m_callKey.clear();
    // Replacing the pointer destroys the former source, and Qt drops its connections with it, so
    // its signals cannot reach this object any more.
    m_source = std::move(source);
    if (m_source) {
        connect(m_source.get(), &CallSource::answered, this, &LineCalls::answered);
        connect(m_source.get(), &CallSource::ended, this, &LineCalls::ended);
        connect(m_source.get(), &CallSource::lineLost, this, &LineCalls::lineLost);
        connect(m_source.get(), &CallSource::statusChanged, this, &LineCalls::statusChanged);
    }
    emit statusChanged();
}

QString LineCalls::status() const {
    return m_source ? m_source->status() : QString();
}

// Forgets the key, so that a late end of the stopped call cannot stop another one started since.
void LineCalls::callStopped() {
    m_callKey.clear();
}

// A call that arrives during a running one gets a message and no key, so the stored key stays with
// the metered call.
void LineCalls::answered(const QString& callKey, const QString& number) {
    if (m_window.callRunning()) {
        tell(QStringLiteral("Ein zweites Gespräch mit %1 wird nicht gemessen.")
                 .arg(number.isEmpty() ? QStringLiteral("unbekannter Nummer") : number));
        return;
    }
    const OutsideStart start =
        startOfNumber(numberKind(number, bookOf(m_state), rulesOf(m_settings)));
    // An empty text means that the call was started; otherwise it is the reason to show, and no
    // key is stored.
    const QString refused = m_window.startFromOutside(start);
    if (!refused.isEmpty()) {
        tell(refused);
        return;
    }
    m_callKey = callKey;
}

void LineCalls::ended(const QString& callKey, std::optional<int> seconds) {
    if (callKey.isEmpty() || callKey != m_callKey || !m_window.callRunning()) {
        return;
    }
    // Read before the Stop command, so that the comparison uses the duration of the call that is
    // just ending.
    const auto metered = static_cast<int>(m_window.meter().durationTotal());
    m_window.command(ids::cmd::Stop);
    m_callKey.clear();
    // Sources that give no duration skip the comparison. A difference of exactly the tolerance is
    // still accepted silently.
    if (seconds && std::abs(*seconds - metered) > kSourceSecondsTolerance) {
        tell(QStringLiteral("Die Leitung meldet %1 s, gemessen wurden %2 s; die Logdatei "
                            "führt die gemessene Dauer.")
                 .arg(*seconds)
                 .arg(metered));
    }
}

// Warns only about a running call that the source started. The key is kept, so an end reported
// later can still stop it.
void LineCalls::lineLost() {
    if (m_callKey.isEmpty() || !m_window.callRunning()) {
        return;
    }
    tell(QStringLiteral("Verbindung zur Leitung verloren: das Ende des Gesprächs wird vielleicht "
                        "nicht gesehen. Das Gespräch wird weiter gemessen; bitte bei Bedarf "
                        "„Stoppen“ drücken."));
}

void LineCalls::tell(const QString& text) {
    m_lastNotice = text;
    // The answer may come after this object is gone, hence the guarded pointer and the text
    // captured by value. The notice window is created at the first failure and used again for
    // later ones.
    m_notifier.notify(kSummary, text, [self = QPointer<LineCalls>(this), text](bool shown) {
        if (self == nullptr || shown) {
            return;
        }
        if (self->m_notice == nullptr) {
            self->m_notice = new AlarmNotice(&self->m_window);
        }
        self->m_notice->tell(text);
    });
}

} // namespace varnoli
