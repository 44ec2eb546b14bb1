#pragma once

// "Auswertung" and "Kostenberechnung": the two windows of the insight module, opened with
// what they need of the program's state.

#include "dialogs/insight_sources.h"

class QWidget;

namespace varnoli {

struct AppState;
class CallSession;
class CostAlarms;
class HelpSystem;
struct InsightModule;
struct MainWindowServices;

class InsightCommands {
public:
    // All must outlive the commands; owner owns the windows and the boxes; the session holds
    // the meter's choices that the calculator starts with.
    InsightCommands(QWidget& owner, AppState& state, const CallSession& session,
                    const MainWindowServices& services);

    // nullptr or a help system whose set-up failed: the windows' help shows nothing.
    void setHelp(HelpSystem* help) { m_help = help; }
    // The logged costs of the billing period for the windows; nullptr: they are not known.
    void setCostAlarms(const CostAlarms* alarms) { m_alarms = alarms; }

    void openStatistics();
    // The calculator's "Feiertag" box starts as the main window's is.
    void openCostCalculator(bool holidayTicked);

private:
    // The module, or nullptr after saying that it cannot be loaded.
    const InsightModule* module();
    // What the windows ask of the program's state while they are open.
    InsightSources sources();

    QWidget& m_owner;
    AppState& m_state;
    const CallSession& m_session;
    const MainWindowServices& m_services;
    HelpSystem* m_help = nullptr;
    const CostAlarms* m_alarms = nullptr;
};

} // namespace varnoli
