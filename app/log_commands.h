#pragma once

// The log's commands: "Logdatei betrachten", "Logdatei löschen" with its three outcomes,
// "Logdatei auswählen" and the "Logdatei" switch.

#include <QString>
#include <QStringList>

class QWidget;

namespace varnoli {

struct AppState;
class CallSession;
struct MainWindowServices;

// Deletes a file: 0 on success, else the errno value.
int unlinkFile(const QString& path);

// What the user is told when names given for the log are refused (no file name, or another of
// the program's files); logPath: the log the calls go into instead. fromCommandLine: the names
// came with "-logdatei", else from "Logdatei auswählen".
QString refusedLogNamesMessage(const QStringList& names, const QString& logPath,
                               bool fromCommandLine);

class LogCommands {
public:
    // `owner` owns the boxes and the file dialog; `menu` holds the switch's check mark; the
    // session is told when the log was deleted or chosen anew. All must outlive the commands.
    LogCommands(AppState& state, CallSession& session, const MainWindowServices& services,
                QWidget* owner, QWidget* menu);

    void view();
    void remove();
    void choose();
    void toggle();

private:
    AppState& m_state;
    CallSession& m_session;
    const MainWindowServices& m_services;
    QWidget* m_owner;
    QWidget* m_menu;
};

} // namespace varnoli
