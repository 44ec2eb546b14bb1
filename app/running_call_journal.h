#pragma once

// The running call's journal, so that a kill or a power cut loses no call: written when a
// call starts, at unit ends (at most once a second) and every few seconds while logging is
// on; removed once the entry is in the log, or as soon as logging is off.

#include <QString>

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
    // Holds exactly `record`, the entry about to go into the log.
    void write(const CallRecord& record);
    void drop();

private:
    void keep(bool now);

    CallMeter& m_meter;
    const AppState& m_state;
    QString m_path; // empty while no journal is kept
    int m_secondsSinceWrite = 0;
    bool m_due = false;
};

} // namespace varnoli
