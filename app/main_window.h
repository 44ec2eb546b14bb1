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
//      marks of "Logdatei" and "Ton", log totals, show; calls left in journals are logged
//      after the first paint, and startUpDone() follows;
//   5. "Beenden" (2001) saves and calls services.quitLoop; closing the window posts 2001.
//
// Everything outside the window that tests replace comes in through MainWindowServices
// (app/window_services.h; the platform's fakes in testing/fakes.h fit); an empty member
// means the real one.
//
// The window shows; beside it in app/ the roles it hands on: the call without widgets
// (call_session) and its view (meter_view), the program's end (program_end), the window's
// place (window_placement), the insight windows (insight_commands), the modal dialogs
// (dialog_commands), the services it completes (window_services), the log commands
// (log_commands), the menu items that follow the data (dynamic_menus), the running call's
// journal (running_call_journal) and the messages on files that could not be written
// (write_failure_messages).

#include "app/program_end.h"
#include "app/window_services.h"
#include "dialogs/dialogs.h"
#include "engine/types.h"

#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QMenuBar;

namespace varnoli {

struct AppState;
struct DialogTemplate;
struct OutsideStart;
class CallMeter;
class CallSession;
class DialogCommands;
class CostAlarms;
class HelpSystem;
class InsightCommands;
class LineCalls;
class LogCommands;
class MenuHighlight;
class MeterView;
class TemplateWidget;
class WindowPlacement;
class WriteFailureMessages;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The creation step. The state must outlive the window.
    explicit MainWindow(AppState& state, MainWindowServices services = {},
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    CallMeter& meter();
    const CallMeter& meter() const;
    const CallSession& session() const { return *m_session; }
    CostAlarms& costAlarms() { return *m_alarms; }
    bool callRunning() const;

    // The completion of the start-up (runs once; the posted call after a direct one does
    // nothing). Calls left in journals are logged, and told, only after the first paint;
    // startUpDone() says when all is done.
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

    // An end asked for from outside (a signal, the session's end) and "-ende" from another
    // instance, also during a call: one path (ProgramEnd::end). Closes every box and dialog
    // (a dialog as if cancelled, a question unanswered), stops a running call as "Stoppen"
    // does, writes what can be written, keeps in its journal what cannot, saves what
    // "Beenden" saves and ends the loop, without a box. Only the first request acts.
    void endFromOutside();
    void endFromRemote();
    // "-ende" taken before the start-up is done: it closes the boxes that hold the start-up
    // up, and acts in its turn (ProgramEnd::endWaiting).
    void endWaiting();
    // A warning in the window's box (told on standard error once the program ends).
    void warn(const QString& text);
    // Whether "Beenden" or an end from outside has saved and ended the loop.
    bool endedInOrder() const;
    // Whether an end is under way or done, so that no further command will be carried out.
    bool ending() const;

    // Whether a remote stop may act now: armed by each call start, disarmed by its stop.
    bool remoteStopArmed() const;

    // A call named from outside the window (a call source, a "-starten" sent to the running
    // program): its kind chosen and its info text set as if by hand (the info only when the
    // user typed none for it), then "Starten". Empty when the call runs now, else why not.
    QString startFromOutside(const OutsideStart& start);
    // The same for the arguments of a "-starten" sent by another program (app/line_calls.h).
    QString startFromRemote(const QStringList& args);
    // The call sources that the settings of "Automatisch messen" name.
    LineCalls& lineCalls() { return *m_line; }

    // Opens a fresh copy of popup menu 1065 at a global position (a right click does this);
    // the copy is released once it has been used.
    void showPopupMenu(const QPoint& globalPos);

    QMenuBar* mainMenu() const { return m_mainMenu; }
    // The copy of the last right click; nullptr before the first and after it was released.
    QMenu* popupMenu() const { return m_popupMenu; }
    TemplateWidget* dialog() const { return m_dialog; }

signals:
    // The start-up is done: the window is shown, the calls left in journals logged, its boxes
    // answered, a start it held back has run. Without such calls it comes as postInit()
    // returns, and the commands posted before it (the start's options) come next in the queue;
    // with them, after the first paint, and a posted start is the one held back.
    void startUpDone();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpDialog(const DialogTemplate& tmpl);
    // Logs the calls left in journals; what the user is to be told of them.
    QString recoverLeftCallsNow();
    // Tells that, lets a held-back start go and says the start-up is done.
    void completeStartUp(const QString& told);
    void setUpMenuBar();
    // "Hilfe": the index, the extended help, help on help.
    void helpCommand(int id);
    void setInfoField(const QString& text);
    void showMenuHelp(int itemId);
    void chooseTariff(int id);
    void chooseAddress(int id);
    void applyAddress(int index);

    AppState& m_state;
    // Before the services, whose boxes read it.
    EndingFlag m_ending;
    MainWindowServices m_services;
    HelpSystem* m_help = nullptr;
    std::unique_ptr<CostAlarms> m_alarms;
    TemplateWidget* m_dialog = nullptr;
    QMenuBar* m_mainMenu = nullptr;
    QPointer<QMenu> m_popupMenu;
    MenuHighlight* m_menuHighlight = nullptr;
    std::unique_ptr<LogCommands> m_log;
    std::unique_ptr<WindowPlacement> m_placement;
    std::unique_ptr<MeterView> m_view;
    std::unique_ptr<CallSession> m_session;
    std::unique_ptr<ProgramEnd> m_end;
    std::unique_ptr<InsightCommands> m_insight;
    std::unique_ptr<DialogCommands> m_dialogs;
    // Gone before the session, whose meter it shows; nullptr when the dialogs layer has none.
    std::unique_ptr<CompactWindowHooks> m_compact;
    std::unique_ptr<WriteFailureMessages> m_writeFailures;
    std::unique_ptr<LineCalls> m_line;
    // The user typed into the info field (or chose an address) since the last call.
    bool m_infoTyped = false;
    bool m_postInitDone = false;
    bool m_inPostInit = false;
    bool m_startDeferred = false;
};

} // namespace varnoli
