#include "app/running_call_journal.h"

#include "engine/call_meter.h"
#include "store/app_state.h"

#include <utility>

namespace varnoli {

namespace {

// A journal is rewritten at least this often during a call, so a recovered entry ends at
// most this many seconds short.
constexpr int kJournalSeconds = 15;

} // namespace

RunningCallJournal::RunningCallJournal(CallMeter& meter, const AppState& state)
    : m_meter(meter), m_state(state) {}

void RunningCallJournal::callStarted() {
    keep(true);
}

void RunningCallJournal::secondTicked() {
    ++m_secondsSinceWrite;
    keep(m_due);
}

void RunningCallJournal::unitEnded() {
    // At most one write a second, whatever an own tariff's unit length.
    if (m_secondsSinceWrite == 0) {
        m_due = true;
    } else {
        keep(true);
    }
}

void RunningCallJournal::keep(bool now) {
    if (!m_meter.callRunning()) {
        return;
    }
    if (!m_state.settings.logEnabled) {
        drop();
        return;
    }
    if (now || m_secondsSinceWrite >= kJournalSeconds || !m_current.held()) {
        write(m_meter.currentRecord(), false);
    }
}

void RunningCallJournal::writeBeforeAppend(const CallRecord& record) {
    write(record, true);
}

void RunningCallJournal::write(const CallRecord& record, bool beforeAppend) {
    JournalEntry entry;
    entry.record = record;
    const DateTime& start = m_meter.startTime();
    entry.startDate = LogDate{start.day, start.month, start.year};
    const DateTime& now = m_meter.now();
    entry.lastSeen = Clock3{now.hour, now.minute, now.second};
    // The journal goes with the log in force, also after "Logdatei auswählen".
    const QString logPath = m_state.callLog.logPath();
    if (const WriteResult written = beforeAppend ? m_current.writeBeforeAppend(logPath, entry)
                                                 : m_current.write(logPath, entry);
        !written) {
        // The previous journal, if any, stays; a kill now would lose what came since.
        tellWriteFailure(m_state.writeFailureSink(), FileKind::Journal,
                         m_current.held() ? m_current.path() : journalPathFor(logPath),
                         written.error);
    }
    m_secondsSinceWrite = 0;
    m_due = false;
}

void RunningCallJournal::drop() {
    m_current.remove();
}

void RunningCallJournal::syncFolder() {
    if (const int error = m_current.syncPendingFolder(); error != 0) {
        tellWriteFailure(m_state.writeFailureSink(), FileKind::Journal, m_current.path(), error);
    }
}

void RunningCallJournal::entryLogged() {
    m_current.removeLogged();
    waitingLogged();
}

void RunningCallJournal::entryWaiting() {
    syncFolder();
    if (m_current.held()) {
        m_waiting.push_back(std::move(m_current));
    } else {
        ++m_waitingUnkept;
    }
}

void RunningCallJournal::entryLeft() {
    syncFolder();
    if (m_current.held()) {
        m_left.push_back(std::move(m_current));
    }
}

void RunningCallJournal::waitingLogged() {
    for (OwnJournal& journal : m_waiting) {
        journal.remove();
    }
    m_waiting.clear();
    m_waitingUnkept = 0;
}

} // namespace varnoli
