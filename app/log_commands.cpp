/*
 * Carries out the menu commands that open, delete, choose and switch the call log. Viewing and
 * deleting ask the shared AppState for the log's path at each call, so they follow a name chosen
 * in between. Deleting or choosing anew changes the call log first and then tells the session
 * through logChanged(). Failures come back as an errno value or a refused name and end as a German
 * message box.
 */
#include "app/log_commands.h"

#include "app/call_session.h"
#include "app/main_window.h"
#include "platform/menus.h"
#include "platform/services.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/profile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <unistd.h>

namespace varnoli {

namespace {

// EINVAL and ENAMETOOLONG count as a missing file, since no file can have such a name. Anything
// unlisted gets the general text, such as EISDIR when the path is a directory on Linux.
QString deleteFailureMessage(int error, const QString& path) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EINVAL:
    case ENAMETOOLONG:
        return QStringLiteral("Das Logfile %1 existiert nicht!").arg(path);
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
        return QStringLiteral("Auf das Logfile %1 kann nicht zugegriffen werden!").arg(path);
    default:
        return QStringLiteral("Das Logfile %1 konnte nicht gelöscht werden!").arg(path);
    }
}

} // namespace

QString refusedLogNamesMessage(const QStringList& names, const QString& logPath,
                               bool fromCommandLine) {
    QStringList quoted;
    for (const QString& name : names) {
        quoted << QStringLiteral("„%1“").arg(name);
    }
    // One name gives "Der Name „a.log“", two give "Die Namen „a.log“, „b.log“"; the same flag
    // picks the matching verb below.
    const bool one = quoted.size() == 1;
    QString text = one ? QStringLiteral("Der Name %1") : QStringLiteral("Die Namen %1");
    if (fromCommandLine) {
        text += QStringLiteral(" aus -logdatei");
    }
    text += one ? QStringLiteral(" wird nicht als Logdatei verwendet: Er nennt keine Datei oder "
                                 "eine andere Datei von Varnoli (Einstellungen, Adressbuch, "
                                 "eigene Tarife oder das Programm selbst).")
                : QStringLiteral(" werden nicht als Logdatei verwendet: Sie nennen keine Datei "
                                 "oder eine andere Datei von Varnoli (Einstellungen, Adressbuch, "
                                 "eigene Tarife oder das Programm selbst).");
    // The path is filled in before this sentence is appended; otherwise the closing arg() would
    // put the names into both %1 places.
    text += QStringLiteral(" Die Gespräche werden in %1 eingetragen.")
                .arg(QFileInfo(logPath).absoluteFilePath());
    return text.arg(quoted.join(QStringLiteral(", ")));
}

int unlinkFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // An empty name is reported as a missing file without a system call.
    if (native.isEmpty()) {
        return ENOENT;
    }
    // errno is read only after a failed unlink, directly behind it, before another call can
    // overwrite it.
    return ::unlink(native.constData()) == 0 ? 0 : errno;
}

LogCommands::LogCommands(AppState& state, CallSession& session, const MainWindowServices& services,
                         QWidget* owner, QWidget* menu)
    : m_state(state), m_session(session), m_services(services), m_owner(owner), m_menu(menu) {}

// Both act on the log that the calls go into and the totals count, never on a file of that
// name in the current directory: deleting that one would keep the real log and zero the
// totals.
void LogCommands::view() {
    m_services.viewer->openInViewer(QFileInfo(m_state.callLog.logPath()).absoluteFilePath());
}

void LogCommands::remove() {
    const QString path = QFileInfo(m_state.callLog.logPath()).absoluteFilePath();
    const int error = m_services.removeFile(path);
    if (error == 0) {
        // Only a successful deletion zeroes the totals; after a failure they still match the file
        // that remains.
        m_state.callLog.resetTotals();
        m_session.logChanged();
        m_services.messages->warning(
            m_owner, QStringLiteral("Die Logdatei %1 wurde erfolgreich gelöscht.").arg(path));
        return;
    }
    m_services.messages->warning(m_owner, deleteFailureMessage(error, path));
}

void LogCommands::choose() {
    // It opens where the log is, the one folder where the chosen name is used.
    const std::optional<QString> chosen = m_services.files->chooseOpenFile(
        m_owner, QFileInfo(m_state.callLog.logPath()).absoluteFilePath());
    if (!chosen) {
        return;
    }
    // Only the name counts: the log is always written beside the program.
    const QString name = QFileInfo(*chosen).fileName();
    // Choosing /tmp/old/calls.log passes on just "calls.log". A refused name starts no new count
    // and leaves the session untold.
    if (m_state.callLog.setLogFileName(name)) {
        m_state.callLog.readLogTotalsOnNeed();
        m_state.callLog.countTotalsInBackground();
        m_session.logChanged();
    } else {
        m_services.messages->warning(
            m_owner, refusedLogNamesMessage({name}, m_state.callLog.logPath(), false));
    }
}

void LogCommands::toggle() {
    // The check mark, not the stored setting, decides the new state, so both agree after each
    // toggle.
    const bool wasOn = isItemChecked(m_menu, ids::cmd::LogSwitch);
    setItemChecked(m_menu, ids::cmd::LogSwitch, !wasOn);
    m_state.settings.logEnabled = !wasOn;
    m_state.saveLogEnabled();
}

} // namespace varnoli
