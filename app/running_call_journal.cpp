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
    lookAfter(false);
    if (!m_meter.callRunning()) {
        return;
    }
    if (!m_state.settings.logEnabled) {
        drop();
        return;
    }
    if (m_current.writing()) {
        // The disk is slow: the write that is due follows the one still out.
        m_due = m_due || now || m_secondsSinceWrite >= kJournalSeconds;
        return;
    }
    if (!m_current.journal().held()) {
        // The first one, or one that could not be written yet: here and now, so that the
        // call has its journal before it goes on.
        write(m_meter.currentRecord(), false);
    } else if (now || m_secondsSinceWrite >= kJournalSeconds) {
        startWrite();
    }
}

JournalEntry RunningCallJournal::entryFor(const CallRecord& record) const {
    JournalEntry entry;
    entry.record = record;
    const DateTime& start = m_meter.startTime();
    entry.startDate = LogDate{start.day, start.month, start.year};
    const DateTime& now = m_meter.now();
    entry.lastSeen = Clock3{now.hour, now.minute, now.second};
    return entry;
}

void RunningCallJournal::startWrite() {
    // The journal goes with the log in force, also after "Logdatei auswählen".
    m_current.startWrite(m_state.callLog.logPath(), entryFor(m_meter.currentRecord()));
    m_secondsSinceWrite = 0;
    m_due = false;
}

void RunningCallJournal::lookAfter(bool wait) {
    const std::optional<BackgroundJournal::Outcome> outcome =
        wait ? m_current.settle() : m_current.takeFinished();
    if (outcome && !outcome->written) {
        // The previous journal, if any, stays; a kill now would lose what came since.
        tellFailure(outcome->path, outcome->written.error);
    }
}

void RunningCallJournal::tellFailure(const QString& path, int error) {
    tellWriteFailure(m_state.writeFailureSink(), FileKind::Journal, path, error);
}

void RunningCallJournal::writeBeforeAppend(const CallRecord& record) {
    write(record, true);
}

void RunningCallJournal::write(const CallRecord& record, bool beforeAppend) {
    lookAfter(true);
    OwnJournal& journal = m_current.journal();
    const QString logPath = m_state.callLog.logPath();
    if (const WriteResult written = beforeAppend
                                        ? journal.writeBeforeAppend(logPath, entryFor(record))
                                        : journal.write(logPath, entryFor(record));
        !written) {
        tellFailure(journal.held() ? journal.path() : journalPathFor(logPath), written.error);
    }
    m_secondsSinceWrite = 0;
    m_due = false;
}

void RunningCallJournal::drop() {
    lookAfter(true);
    m_current.journal().remove();
}

void RunningCallJournal::syncFolder() {
    OwnJournal& journal = m_current.journal();
    if (const int error = journal.syncPendingFolder(); error != 0) {
        tellFailure(journal.path(), error);
    }
}

void RunningCallJournal::entryLogged() {
    m_current.journal().removeLogged();
    waitingLogged();
}

void RunningCallJournal::entryWaiting() {
    syncFolder();
    if (m_current.journal().held()) {
        m_waiting.push_back(std::move(m_current.journal()));
    } else {
        ++m_waitingUnkept;
    }
}

void RunningCallJournal::entryLeft() {
    syncFolder();
    if (m_current.journal().held()) {
        m_left.push_back(std::move(m_current.journal()));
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
