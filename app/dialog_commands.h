#pragma once

// The commands that open a modal dialog ("Info", "Land auswählen", "Minimieren", "Ton", the
// own tariffs, the address book, the cost limits and the line), and what the dialogs may use of
// the main window. Each dialog is given the values it shows and gives back what was chosen;
// they are taken into the state and written here.

#include "dialogs/dialogs.h"

#include <functional>
#include <optional>

class QWidget;

namespace varnoli {

struct AppState;
class CallSession;
class HelpSystem;
struct MainWindowServices;
struct Settings;

// The values the dialogs show, as the state holds them.
ToneChoice toneOf(const Settings& settings);
DisplayOptions displayOptionsOf(const Settings& settings);
void applyDisplayOptions(Settings& settings, const DisplayOptions& options);
OwnTariffList ownTariffListOf(const AppState& state);
AddressBook addressBookOf(const AppState& state);

class DialogCommands {
public:
    // All must outlive the commands; owner owns the dialogs, menu holds their items.
    DialogCommands(QWidget& owner, AppState& state, const MainWindowServices& services,
                   QWidget& menu, CallSession& session, std::function<void(int id)> postCommand);

    // nullptr or a help system whose set-up failed: the help buttons show nothing.
    void setHelp(HelpSystem* help) { m_help = help; }

    DialogContext context();
    // The dialog of the command, then its writes.
    void run(int command);
    // "Kostengrenzen…" showing the limits in force: the new limits, written, or nullopt.
    std::optional<CostLimits> runCostLimits(const CostLimits& current);
    // "Automatisch messen" showing the settings in force: the new settings, saved, or nullopt.
    // status: the source's state for the dialog.
    std::optional<LineSettings> runLineMeter(const LineSettings& current,
                                             std::function<QString()> status);

    // What the compact window shows at its opening.
    CompactValues compactValues() const;

private:
    QWidget& m_owner;
    AppState& m_state;
    const MainWindowServices& m_services;
    QWidget& m_menu;
    CallSession& m_session;
    std::function<void(int id)> m_postCommand;
    HelpSystem* m_help = nullptr;
};

} // namespace varnoli
