#pragma once

// The secondary windows as the main window sees them. Each run* function shows its dialog
// modally, owned by context.owner, and returns when it is dismissed. A dialog changes AppState
// in memory only and says through context.accepted whether it was left so that its values
// count; the main window writes them and rebuilds its menus.

#include "engine/types.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace varnoli {

struct AppState;
class HelpSystem;
class MessageBoxes;

// What the dialogs may use of the main window.
struct DialogContext {
    explicit DialogContext(AppState& s) : state(s) {}

    AppState& state;
    // The main window; the owner of every dialog and of the compact window.
    QWidget* owner = nullptr;
    // The menu bar (platform/menus.h finds items in it); nullptr before the window is set up.
    QWidget* mainMenu = nullptr;
    MessageBoxes* messages = nullptr;
    // Not owned; nullptr or a help system whose set-up failed: the help buttons show nothing.
    HelpSystem* help = nullptr;
    // A queued command to the main window, handled like a menu command.
    std::function<void(int id)> postCommand;
    // The meter's current display text for a field ("costsText", "unitsText", ...).
    std::function<QString(DisplayField)> meterText;
    // Set by a dialog whose values the main window writes: whether it was left so that they
    // count ("OK").
    bool accepted = false;
};

// The compact window as the meter and the "-" button see it.
class CompactWindowHooks {
public:
    virtual ~CompactWindowHooks() = default;
    virtual void open() = 0;
    // Whether the strip stands in for the main window now.
    virtual bool shown() const = 0;
    virtual void showValue(DisplayField field, const QString& text) = 0;
    virtual void raise() = 0;
    // The help its F1 shows, also once it is built.
    virtual void setHelp(HelpSystem* help) = 0;
};

void runInfoDialog(DialogContext& context);    // 3014, "Info"
void runCountryDialog(DialogContext& context); // 3016, "Land auswählen"
void runToneDialog(DialogContext& context);    // 3021, "Ton"
// Changes the settings in memory; context.accepted tells whether "OK" left it.
void runDisplayOptionsDialog(DialogContext& context); // 1000, "Minimieren"
void runOwnTariffsDialog(DialogContext& context);     // 1020 and 1030, "Bearbeiten"
void runAddressBookDialog(DialogContext& context);    // 1048, "Bearbeiten"
// 3100; the main window keeps it for the run.
std::unique_ptr<CompactWindowHooks> createCompactWindow(DialogContext& context);

} // namespace varnoli
