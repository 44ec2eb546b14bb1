#include "app/program_end.h"

#include "app/call_session.h"
#include "app/window_placement.h"
#include "platform/services.h"
#include "store/app_state.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QWidget>
#include <chrono>
#include <utility>

namespace varnoli {

namespace {

// How long the end waits for a count of the log's totals under way, so that the entries it
// keeps out still go in; an end from outside must be over within two seconds.
constexpr std::chrono::milliseconds kCountWaitAtEnd{1500};

void closeModalWindows() {
    // Each one closed uncovers the one it was opened from; a bound keeps a window that
    // refuses to close from holding the end up.
    for (int i = 0; i < 32; ++i) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            continue;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
}

} // namespace

ProgramEnd::ProgramEnd(QWidget& window, AppState& state, CallSession& session,
                       WindowPlacement& placement, MessageBoxes& boxes, EndingFlag& ending,
                       std::function<void()> quitLoop)
    : m_window(window), m_state(state), m_session(session), m_placement(placement), m_boxes(boxes),
      m_ending(ending), m_quitLoop(std::move(quitLoop)) {}

void ProgramEnd::endFromOutside() {
    if (m_ending.ending) {
        return;
    }
    m_ending.ending = true;
    closeModalWindows();
    if (m_session.callRunning()) {
        m_session.stop();
    }
    quit();
}

void ProgramEnd::endFromRemote() {
    if (m_ending.ending) {
        return;
    }
    if (!m_session.callRunning()) {
        m_ending.ending = true;
    }
    quit();
}

void ProgramEnd::quit() {
    if (m_session.callRunning()) {
        m_boxes.warning(&m_window, QString::fromUtf8(kCallStillRunningMessage));
        return;
    }
    // Entries that could not be written get one more try; what is still left is said.
    if (!m_session.writeWaitingEntries(kCountWaitAtEnd)) {
        const std::size_t count = m_state.callLog.pendingEntries();
        const bool one = count == 1;
        const bool kept = m_session.waitingJournals() >= count;
        const QString entries = one ? QStringLiteral("1 Eintrag konnte")
                                    : QStringLiteral("%1 Einträge konnten").arg(count);
        const QString fate =
            kept ? (one ? QStringLiteral(". Er wird beim nächsten Start nachgetragen.")
                        : QStringLiteral(". Sie werden beim nächsten Start nachgetragen."))
                 : (one ? QStringLiteral(" und geht verloren.")
                        : QStringLiteral(" und gehen verloren."));
        m_boxes.warning(
            &m_window,
            QStringLiteral("%1 nicht in die Logdatei %2 geschrieben werden%3")
                .arg(entries, QFileInfo(m_state.callLog.logPath()).absoluteFilePath(), fate));
    }
    m_state.saveAtEnd(m_placement.placeToSave());
    m_endedInOrder = true;
    m_quitLoop();
}

} // namespace varnoli
