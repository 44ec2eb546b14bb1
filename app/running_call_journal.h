#pragma once

// The running call's journal, so that a kill or a power cut loses no call: written when a
// call starts, at unit ends (at most once a second) and every few seconds while logging is
// on; removed once the entry is in the log, or as soon as logging is off. The rewrites during
// the call run on a thread of their own and are looked after at the next second; the first
// write and everything around the append happen here, in order.

#include "store/call_journal.h"

#include <cstddef>
#include <vector>

namespace varnoli {

struct AppState;
struct CallRecord;
class CallMeter;

class RunningCallJournal {
public:
    // Both must outlive the journal.
    RunningCallJournal(CallMeter& meter, const AppState& state);

    // After the meter's start, its second tick and its unit end.
    void callStarted();
    void secondTicked();
    void unitEnded();
    // Holds exactly `record`, the entry about to go into the log. Its folder is synced by the
    // append's own write, or by entryWaiting() or entryLeft() when the append stops earlier.
    void writeBeforeAppend(const CallRecord& record);
    void drop();
    // After the append: the entry and every one that waited went in, so their journals go.
    void entryLogged();
    // The entry waits in memory for a log that can be written: its journal stays, under its
    // own name, until then, and a kill meanwhile still leaves the call to the next start.
    void entryWaiting();
    // No entry was made (nobody could answer whether to create the log): the journal stays
    // for the next start.
    void entryLeft();
    // The entries that waited in memory went in.
    void waitingLogged();
    // The waiting entries whose journals keep them for the next start, and those whose journal
    // could never be written.
    std::size_t waitingJournals() const { return m_waiting.size(); }
    std::size_t waitingWithoutJournal() const { return m_waitingUnkept; }

private:
    void keep(bool now);
    JournalEntry entryFor(const CallRecord& record) const;
    void write(const CallRecord& record, bool beforeAppend);
    void startWrite();
    // Takes back the journal of a rewrite that has finished, or waits for it, and tells a
    // failure.
    void lookAfter(bool wait);
    void tellFailure(const QString& path, int error);
    void syncFolder();

    CallMeter& m_meter;
    const AppState& m_state;
    BackgroundJournal m_current;
    std::vector<OwnJournal> m_waiting;
    std::vector<OwnJournal> m_left;
    std::size_t m_waitingUnkept = 0;
    int m_secondsSinceWrite = 0;
    bool m_due = false;
};

} // namespace varnoli
