#include "app/program_end.h"

#include "app/call_session.h"
#include "app/window_placement.h"
#include "platform/services.h"
#include "store/app_state.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QWidget>
#include <QtGlobal>
#include <chrono>
#include <utility>

namespace varnoli {

namespace {

// An append reads the sums it continues from the log's own total line, so only a log whose
// end holds none (made by hand, or no log at all) needs the count of its entries first. The
// end waits this long for such a count; an end must be over within two seconds.
constexpr std::chrono::milliseconds kCountWaitAtEnd{1500};

// VARNOLI_COUNT_WAIT_MS shortens the wait for the tests whose count never ends.
std::chrono::milliseconds countWaitAtEnd() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VARNOLI_COUNT_WAIT_MS", &ok);
    return ok && ms > 0 && ms < kCountWaitAtEnd.count() ? std::chrono::milliseconds(ms)
                                                        : kCountWaitAtEnd;
}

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

void ProgramEnd::end() {
    if (m_ending.ending || m_endedInOrder) {
        return;
    }
    m_ending.ending = true;
    closeModalWindows();
    if (m_session.stopping()) {
        // The stop's box is closed now; its answer, or its lack, decides the entry first.
        m_session.whenStopped([this] { finish(); });
        return;
    }
    if (m_session.callRunning()) {
        m_session.stop();
    }
    finish();
}

void ProgramEnd::endWaiting() {
    if (m_ending.boxesShut() || m_endedInOrder) {
        return;
    }
    m_ending.endWaiting = true;
    closeModalWindows();
}

void ProgramEnd::quit() {
    if (m_endedInOrder) {
        return;
    }
    if (m_session.stopping()) {
        // Posted while a stop's box was open (the window closed): after that stop.
        m_session.whenStopped([this] { quit(); });
        return;
    }
    if (m_session.callRunning()) {
        m_boxes.warning(&m_window, QString::fromUtf8(kCallStillRunningMessage));
        return;
    }
    finish();
}

void ProgramEnd::finish() {
    if (m_endedInOrder) {
        return;
    }
    // Entries that could not be written get one more try; what is still left stays in its
    // journal for the next start, which logs it and says so.
    if (const CallSession::LeftEntries waiting = m_session.writeWaitingEntries(countWaitAtEnd());
        !waiting.none()) {
        const std::size_t left = waiting.kept + waiting.lost;
        const QString log = QFileInfo(m_state.callLog.logPath()).absoluteFilePath();
        QString text = left == 1
                           ? QStringLiteral("1 Eintrag konnte nicht in die Logdatei %1 geschrieben "
                                            "werden.")
                                 .arg(log)
                           : QStringLiteral("%1 Einträge konnten nicht in die Logdatei %2 "
                                            "geschrieben werden.")
                                 .arg(left)
                                 .arg(log);
        if (waiting.lost == 0) {
            text += left == 1 ? QStringLiteral(" Er wird beim nächsten Start nachgetragen.")
                              : QStringLiteral(" Sie werden beim nächsten Start nachgetragen.");
        } else {
            // Only an entry whose journal could never be written.
            text += QStringLiteral(" Davon werden %1 beim nächsten Start nachgetragen; die "
                                   "übrigen gehen verloren, da ihre Sicherung nicht angelegt "
                                   "werden konnte.")
                        .arg(waiting.kept);
        }
        m_boxes.warning(&m_window, text);
    }
    m_state.saveAtEnd(m_placement.placeToSave());
    m_endedInOrder = true;
    m_quitLoop();
}

} // namespace varnoli
