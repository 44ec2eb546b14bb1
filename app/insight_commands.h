#pragma once

// "Auswertung" and "Kostenberechnung": the two windows of the insight module, opened with
// what they need of the program's state.

class QWidget;

namespace varnoli {

struct AppState;
class HelpSystem;
struct InsightModule;
struct MainWindowServices;

class InsightCommands {
public:
    // All must outlive the commands; owner owns the windows and the boxes.
    InsightCommands(QWidget& owner, AppState& state, const MainWindowServices& services);

    // nullptr or a help system whose set-up failed: the windows' help shows nothing.
    void setHelp(HelpSystem* help) { m_help = help; }

    void openStatistics();
    // The calculator's "Feiertag" box starts as the main window's is.
    void openCostCalculator(bool holidayTicked);

private:
    // The module, or nullptr after saying that it cannot be loaded.
    const InsightModule* module();

    QWidget& m_owner;
    AppState& m_state;
    const MainWindowServices& m_services;
    HelpSystem* m_help = nullptr;
};

} // namespace varnoli
