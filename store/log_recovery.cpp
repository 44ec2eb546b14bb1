#include "store/log_recovery.h"

#include "store/folder_files.h"
#include "store/places.h"
#include "store/verified_write.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <unistd.h>

namespace varnoli {

namespace {

// The temporaries of every file the program writes by the verified write.
void removeTemporaries(const QString& dir, const QString& logName) {
    removeLeftTemporaries(dir);
    QStringList targets;
    for (const char* name : {kProfileFileName, kAddressFileName, kTariffFileName}) {
        targets << QDir(dir).filePath(QLatin1String(name));
    }
    // The profile and the data files may be read and written in the current directory.
    targets << findBesideProgram(QLatin1String(kProfileFileName))
            << findDataFile(QLatin1String(kAddressFileName))
            << findDataFile(QLatin1String(kTariffFileName));
    for (const QString& log : {QString::fromLatin1(kDefaultLogFileName), logName}) {
        if (!log.isEmpty()) {
            targets << QDir(dir).filePath(log);
        }
    }
    // The profile's backups (store/profile.cpp) are written by the verified write too.
    for (const QString& profile : {QDir(dir).filePath(QLatin1String(kProfileFileName)),
                                   findBesideProgram(QLatin1String(kProfileFileName))}) {
        targets << profile + QStringLiteral(".bak");
        for (int i = 1; i < 10; ++i) {
            targets << profile + QStringLiteral(".bak") + QString::number(i);
        }
    }
    removeLeftTemporariesOf(targets);
}

auto beginOf(const JournalEntry& e) {
    return std::make_tuple(e.startDate.year, e.startDate.month, e.startDate.day,
                           e.record.startTime.hour, e.record.startTime.minute,
                           e.record.startTime.second);
}

struct Found {
    RecoveredJournal journal;
    int lock = -1; // held while the journal is handled
};

// One log per name, with its totals read once and its answer to the creation question.
struct LogOfJournals {
    CallLog log;
    std::optional<bool> create;
    bool asked = false;
};

// The journals of the folder that no other program holds, locked; the defective ones are
// moved aside and go into setAside.
std::vector<Found> lockSoundJournals(const QString& dir, std::vector<RecoveredJournal>& setAside) {
    std::vector<Found> found;
    for (const QString& path : findJournals(dir)) {
        // A journal another program still holds belongs to a call that runs.
        const int lock = lockLeftJournal(path);
        if (lock == -1) {
            continue;
        }
        const JournalRead read = readJournal(path);
        RecoveredJournal journal;
        journal.path = path;
        bool sound = read.status == JournalRead::Status::Read;
        if (read.status == JournalRead::Status::Missing) {
            sound = false;
        } else if (sound) {
            journal.entry = read.entry;
            const QString name = logNameOfJournal(path, read.entry);
            CallLog probe;
            sound = probe.setLogFileName(name) && probe.logFileName() == name;
        }
        if (read.status != JournalRead::Status::Missing && !sound) {
            journal.outcome = RecoveredJournal::Outcome::SetAside;
            journal.asidePath = moveAside(path);
            setAside.push_back(journal);
        }
        if (!sound) {
            if (lock >= 0) {
                ::close(lock);
            }
            continue;
        }
        found.push_back({journal, lock});
    }
    return found;
}

} // namespace

std::vector<RecoveredJournal> recoverLeftCalls(const QString& dir, const QString& logName,
                                               const AskCreateLog& askCreate,
                                               WriteFailureSink* failures) {
    removeTemporaries(dir, logName);
    std::vector<RecoveredJournal> setAside;
    std::vector<Found> found = lockSoundJournals(dir, setAside);
    // In the order of the calls, whatever the files are named.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return beginOf(a.journal.entry) < beginOf(b.journal.entry);
    });

    std::map<QString, std::unique_ptr<LogOfJournals>> logs;
    std::vector<RecoveredJournal> result = std::move(setAside);
    for (Found& f : found) {
        RecoveredJournal& journal = f.journal;
        const QString name = logNameOfJournal(journal.path, journal.entry);
        std::unique_ptr<LogOfJournals>& slot = logs[name];
        if (!slot) {
            slot = std::make_unique<LogOfJournals>();
            slot->log.setWriteFailureSink(failures);
            slot->log.setLogFileName(name);
            // Finishes an append that was cut short, so that its entry is seen below. The log
            // is not read whole: the append goes on from its total line.
            slot->log.completeCutAppend();
        }
        CallLog& log = slot->log;
        const CallRecord record = recoveredRecord(journal.entry);
        if (log.holdsEntry(journal.entry.record) || log.holdsEntry(record)) {
            removeSyncing(journal.path); // the entry went in before the journal could go
            journal.outcome = RecoveredJournal::Outcome::AlreadyLogged;
        } else {
            const AppendOutcome outcome = log.appendCallToLog(record, [&](const QString& path) {
                // Once per log: a second journal of a log not created is not asked about.
                if (!slot->asked) {
                    slot->create = askCreate ? askCreate(path) : std::optional<bool>(false);
                    slot->asked = slot->create.has_value();
                }
                return slot->create;
            });
            switch (outcome) {
            case AppendOutcome::Logged:
                removeSyncing(journal.path);
                journal.outcome = RecoveredJournal::Outcome::Logged;
                break;
            case AppendOutcome::Declined:
                removeSyncing(journal.path);
                journal.outcome = RecoveredJournal::Outcome::Declined;
                break;
            case AppendOutcome::Waiting:
            case AppendOutcome::Unanswered:
                // The journal stays for the next start; what waits in memory is dropped.
                slot->log = CallLog();
                slot->log.setWriteFailureSink(failures);
                slot->log.setLogFileName(name);
                journal.outcome = RecoveredJournal::Outcome::Kept;
                break;
            }
        }
        if (f.lock >= 0) {
            ::close(f.lock);
        }
        result.push_back(journal);
    }
    return result;
}

} // namespace varnoli
