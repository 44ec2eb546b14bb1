#pragma once

// What the main window uses outside itself, completed before the window is built: an empty
// member becomes the real one, and the message boxes learn to stay shut while the program
// ends from outside.

#include "dialogs/dialogs.h"
#include "engine/types.h"

#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace varnoli {

class Beeper;
class EndingFlag;
class FileChooser;
struct InsightModule;
class MessageBoxes;
class Notifier;
class TimerSource;
class Viewer;

struct MainWindowServices {
    // The local date and time (weekday 0 = Sunday).
    std::function<DateTime()> clock;
    // Message boxes owned by the window (exclamation for its own messages, information for
    // the meter's refusals, the question for creating the log).
    std::shared_ptr<MessageBoxes> messages;
    std::shared_ptr<Beeper> beeper;
    std::shared_ptr<Viewer> viewer;
    std::shared_ptr<FileChooser> files;
    // The one-second tick and the unit timer. The window takes those without a parent as its
    // children. Empty: the platform's drift-free SecondTicker and UnitTimer.
    TimerSource* secondTicker = nullptr;
    TimerSource* unitTimer = nullptr;
    // Deletes a file: 0 on success, else the errno value.
    std::function<int(const QString& path)> removeFile;
    // Ends the event loop after "Beenden" has saved everything. Empty: QCoreApplication::exit.
    std::function<void()> quitLoop;
    // The modal dialogs of the commands. An empty member: the dialog of dialogs/dialogs.h;
    // tests put their own answer in place of a modal loop.
    DialogRunners dialogs;
    // The statistics window and the cost calculator. Empty: the module loaded on first use;
    // null when it cannot be loaded.
    std::function<const InsightModule*()> insight;
    // The desktop's notifications for the cost alarms. Empty: the session bus's service.
    std::shared_ptr<Notifier> notifier;
};

// Fills in the empty members; the timers without a parent become children of owner. The
// message boxes are wrapped so that, while `ending` is set, a box is told on standard error
// instead of shown and a question counts as not answered. ending must outlive the services.
MainWindowServices completeServices(MainWindowServices services, QObject& owner,
                                    const EndingFlag& ending);

} // namespace varnoli
