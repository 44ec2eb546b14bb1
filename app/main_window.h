#pragma once

// The main window: the frame "Varnoli" with menu bar 3000 and dialog 3000 inside, and its
// window procedure. Every command of the program, from the menus, the popup menu, the
// buttons, the remote control and the compact window, arrives at command(int id). The call
// meter runs behind it with this window as its host.
//
// Life cycle, as start-up drives it:
//   1. construction = the creation step: sets up clock, date, holiday box, zone buttons
//      (City), disables "Stoppen" and posts postInit() (queued); the frame stays hidden;
//   2. start-up loads settings into the AppState and applies the command-line options
//      through setInfoText(), tickHolidayBox(), selectZoneButton() and postCommand(3001);
//   3. startSecondTicker() starts the one-second tick (false: it could not be started);
//   4. the event loop runs postInit() first: window position, dynamic menu items, check
//      marks of "Logdatei" and "Ton", log totals, show;
//   5. "Beenden" (2001) saves and calls services.quitLoop; closing the window posts 2001.
//
// Everything outside the window that tests replace comes in through MainWindowServices
// (the platform's fakes in platform/fakes.h fit); an empty member means the real one.
//
// Beside it in app/: the meter's host (main_window_host), the log commands (log_commands),
// the menu items that follow the data (dynamic_menus), the running call's journal
// (running_call_journal) and the messages on files that could not be written
// (write_failure_messages).

#include "dialogs/dialogs.h"
#include "engine/types.h"

#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QMenuBar;

namespace varnoli {

struct AppState;
struct CallRecord;
class Beeper;
class MenuHighlight;
class CallMeter;
class CostAlarms;
class FileChooser;
class HelpSystem;
struct InsightModule;
class LogCommands;
class MessageBoxes;
class Notifier;
class RunningCallJournal;
class WriteFailureMessages;
class TemplateWidget;
class TimerSource;
class Viewer;

// Texts of the window's messages.
inline constexpr const char* kCallStillRunningMessage = "Zur Zeit wird noch ein Gespräch geführt!";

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
    // Shows the modal dialog of a command (2002, 2005, 2010, 2011, 2012, 2045, 2082). Empty: the
    // dialogs of dialogs/dialogs.h; tests put their own answer in place of a modal loop.
    std::function<void(int command, DialogContext& context)> runDialog;
    // The statistics window and the cost calculator. Empty: the module loaded on first use;
    // null when it cannot be loaded.
    std::function<const InsightModule*()> insight;
    // The desktop's notifications for the cost alarms. Empty: the session bus's service.
    std::shared_ptr<Notifier> notifier;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The creation step. The state must outlive the window.
    explicit MainWindow(AppState& state, MainWindowServices services = {},
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    CallMeter& meter() { return *m_meter; }
    const CallMeter& meter() const { return *m_meter; }
    CostAlarms& costAlarms() { return *m_alarms; }
    bool callRunning() const;

    // The completion of the start-up (runs once; the posted call after a direct one does
    // nothing).
    void postInit();

    // The online help; nullptr or a help system whose set-up failed: help commands do
    // nothing. Not owned; set after construction, since the help window needs this one.
    void setHelp(HelpSystem* help);

    // The window procedure's command entry; unknown ids do nothing.
    void command(int id);
    // The same, queued behind what is already waiting in the event loop.
    void postCommand(int id);

    // Timer entries: the one-second tick and the unit timer's expiry.
    void secondTick();
    void unitEnd();
    bool startSecondTicker();
    void stopSecondTicker();

    // For the option loop of the start-up.
    // Sets the info text of the meter (200 bytes) and of the info field (100 characters).
    void setInfoText(const QString& text);
    void tickHolidayBox();
    // Selects one of the six call-kind buttons 3008, 3009, 3010, 3011, 3020, 3027.
    void selectZoneButton(int id);
    // Selects the button of a domestic zone.
    void selectZone(TariffZone zone);

    // An end asked for from outside (a signal, the session's end): closes open modal windows
    // as if they were cancelled, stops a running call as "Stoppen" does, saves what "Beenden"
    // saves and ends the loop, without a message box. Only the first request acts.
    void endFromOutside();
    // "-ende" from another instance: "Beenden", but as nobody need be at the screen, a save
    // that fails is told on standard error instead of in a box the end would wait on. During
    // a call it is refused with its box, as "Beenden" is.
    void endFromRemote();
    // A warning in the window's box (told on standard error once the program ends).
    void warn(const QString& text);
    // Whether "Beenden" or an end from outside has saved and ended the loop.
    bool endedInOrder() const { return m_endedInOrder; }

    // Whether a remote stop may act now: armed by each call start, disarmed by its stop.
    bool remoteStopArmed() const { return m_remoteStopArmed; }

    // Opens a fresh copy of popup menu 1065 at a global position (a right click does this);
    // the copy is released once it has been used.
    void showPopupMenu(const QPoint& globalPos);

    QMenuBar* mainMenu() const { return m_mainMenu; }
    // The copy of the last right click; nullptr before the first and after it was released.
    QMenu* popupMenu() const { return m_popupMenu; }
    TemplateWidget* dialog() const { return m_dialog; }

signals:
    void remoteStopArmChanged(bool armed);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Host;
    friend class Host;

    void quit();
    void closeModalWindows();
    // Whether the log may be created; nullopt while ending, when nobody can answer.
    std::optional<bool> askCreateLog(const QString& fullPath);
    void appendCall(const CallRecord& record);
    void setInfoField(const QString& text);
    void setRemoteStopArmed(bool armed);
    void showMenuHelp(int itemId);
    void openStatistics();
    void openCostCalculator();
    const InsightModule* insight();
    std::function<void(int panel)> helpPanelShower();
    void chooseTariff(int id);
    void chooseAddress(int id);
    void applyAddress(int index);
    void setUpServices();
    DialogContext dialogContext();
    void runDialog(int command);

    AppState& m_state;
    MainWindowServices m_services;
    HelpSystem* m_help = nullptr;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<CallMeter> m_meter;
    std::unique_ptr<LogCommands> m_log;
    std::unique_ptr<RunningCallJournal> m_journal;
    std::unique_ptr<CostAlarms> m_alarms;
    TemplateWidget* m_dialog = nullptr;
    QMenuBar* m_mainMenu = nullptr;
    QPointer<QMenu> m_popupMenu;
    std::unique_ptr<CompactWindowHooks> m_compact; // nullptr when the dialogs layer has none
    MenuHighlight* m_menuHighlight = nullptr;
    bool m_postInitDone = false;
    bool m_remoteStopArmed = false;
    std::unique_ptr<WriteFailureMessages> m_writeFailures;
    // The frame as it was when the compact window hid it: a hidden window reports only its
    // client area, so an end while the strip is shown saves this.
    std::optional<QRect> m_frameWhenHidden;
    bool m_ending = false;
    bool m_endedInOrder = false;
    bool m_inPostInit = false;
    bool m_startDeferred = false;
    // The bottom-left corner the frame was placed at, with the frame height that placing
    // assumed; the window system tells the real height (title bar included) only after the
    // first show, and the corner is then set right once.
    std::optional<QPoint> m_placedCorner;
    QSize m_placedFrame;
    // The frame to save: until the window system has told the frame's height, the one the
    // window was placed with.
    QRect frameToKeep() const;
};

} // namespace varnoli
