#pragma once

// The start's recovery of calls that a kill or a power cut left in running-call journals
// (store/call_journal.h): each becomes an entry of its log, ending at its last moment.

#include "engine/export.h"
#include "store/call_journal.h"
#include "store/call_log.h"
#include "store/write_failures.h"

#include <QString>
#include <vector>

namespace varnoli {

struct RecoveredJournal {
    enum class Outcome {
        Logged,        // its entry went into the log; the journal is gone
        AlreadyLogged, // the log held its entry already; the journal is gone
        Declined,      // its log is missing and was not to be created; the journal is gone
        Kept,          // not now (no answer, or the log could not be written): it stays
        SetAside,      // unreadable or unsound: renamed to asidePath (empty: it stayed)
    };
    Outcome outcome = Outcome::Kept;
    QString path;
    QString asidePath;
    JournalEntry entry; // as read, unless set aside
};

// Turns every journal in the folder that no running program holds into an entry of the log
// it belongs to, in the order of the calls' begin, asking at most once per missing log
// whether to create it; first removes the temporaries that killed writes left (journals,
// side files, the profile, the data files and the log named logName). Gives every journal
// looked at, set-aside ones first, then in the order their entries were handled. Failed writes
// of the logs are told to failures (nullptr: to nobody).
VARNOLI_CORE_EXPORT std::vector<RecoveredJournal>
recoverLeftCalls(const QString& dir, const QString& logName, const AskCreateLog& askCreate,
                 WriteFailureSink* failures = nullptr);

} // namespace varnoli
