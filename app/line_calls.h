#pragma once

// Calls that start and stop without a key pressed: a call source (the router's call monitor,
// the modem) or a "-starten" sent to the running program names a call, and the window meters
// it as if the user had chosen its kind and pressed "Starten". The sources can only start and
// stop the meter:
//   - a call the user started by hand is never stopped by a source; the user's "Stoppen"
//     stops a source's call as any call;
//   - a second call while one is metered is told, not metered;
//   - a lost line never ends or invents a call: the meter goes on and the window says that
//     the end may not be seen;
//   - the source's own count of the seconds is told when it differs by more than 2 s; the
//     log keeps the metered duration.

#include "engine/types.h"
#include "store/line_settings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

namespace varnoli {

struct AppState;
class AlarmNotice;
class CallSource;
class MainWindow;
class Notifier;

// A call to start from outside the window.
struct OutsideStart {
    CallKind kind = CallKind::City;
    int country = -1;   // Abroad: index into countryTable
    int ownTariff = -1; // Own: index into the own tariffs
    // Put into the info field unless the user typed one there.
    std::optional<QString> info;
};

// The arguments of a "-starten" sent to a running program ("-starten" KIND, "-nummer" N,
// "-info" T, in any order): the call to start, or why it is refused (German). KIND is "ort",
// "region50", "region200", "fern", "land:NAME" or "eigen:NAME"; without one, the number
// gives the kind, read with the line's area code and rule for unknown numbers.
std::variant<OutsideStart, QString> outsideStartOf(const QStringList& args, const AppState& state,
                                                   const LineSettings& line);

inline constexpr int kSourceSecondsTolerance = 2;

class LineCalls : public QObject {
    Q_OBJECT
public:
    // settings: as the profile holds them; no source runs before apply(). All but the settings
    // must outlive this.
    LineCalls(MainWindow& window, const AppState& state, const LineSettings& settings,
              Notifier& notifier);
    ~LineCalls() override;

    // Takes the settings, as the profile holds them, and switches to the source they name (none
    // when off), dropping the old one.
    void apply(const LineSettings& settings);
    const LineSettings& settings() const { return m_settings; }
    CallSource* source() const { return m_source.get(); }
    // The source's state for the window; empty when none is chosen.
    QString status() const;
    // The window's call ended, whoever stopped it.
    void callStopped();
    // The source's call being metered; empty when none.
    QString meteredCall() const { return m_callKey; }
    // The last text told in the window.
    QString lastNotice() const { return m_lastNotice; }

    // A source of the caller's making (tests); nullptr: none.
    void useSource(std::unique_ptr<CallSource> source);

signals:
    void statusChanged();

private:
    void answered(const QString& callKey, const QString& number);
    void ended(const QString& callKey, std::optional<int> seconds);
    void lineLost();
    void tell(const QString& text);

    MainWindow& m_window;
    const AppState& m_state;
    Notifier& m_notifier;
    LineSettings m_settings;
    std::unique_ptr<CallSource> m_source;
    QString m_callKey;
    QString m_lastNotice;
    QPointer<AlarmNotice> m_notice;
};

} // namespace varnoli
