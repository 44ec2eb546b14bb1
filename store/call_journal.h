#pragma once

// The journal of a running call: a small file beside the log, named like the log with
// ".lauf" added, rewritten whole while a logged call runs, so that a kill or a power cut
// still leaves what the log entry needs. A journal found at the next start becomes an
// entry that ends at the journal's last moment.

#include "engine/export.h"
#include "engine/records.h"
#include "store/verified_write.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <future>
#include <optional>
#include <string>

namespace varnoli {

inline constexpr const char* kJournalSuffix = ".lauf";
// Marks the info text of an entry made from a journal.
inline constexpr const char* kRecoveredMark = " (nachgetragen)";

struct JournalEntry {
    // What a stop at the last moment would log: its date is the last moment's.
    CallRecord record;
    LogDate startDate;
    Clock3 lastSeen; // the time of day the call was last seen running
    // The file name of the log the entry goes into; empty in a journal that names its log
    // only by its own name.
    std::string logName;
};

// The journal's text: a version line, then one "key=value" line per field.
QByteArray journalText(const JournalEntry& entry);
// nullopt unless the text is a whole journal of this version with sound values: counts and
// amounts in the ranges the log reads, costs not negative, dates of the calendar, the begin
// not after the last moment by the local clock (which may run back an hour when summer time
// ends), and a duration that fits the time between them, which is less than a year.
std::optional<JournalEntry> parseJournal(QByteArrayView text);

// The entry a journal turns into: its info text carries the mark, cut so that it still fits
// the info text's 200 bytes.
CallRecord recoveredRecord(const JournalEntry& entry);

// "<logPath>.lauf".
VARNOLI_CORE_EXPORT QString journalPathFor(const QString& logPath);
// The log a journal belongs to: the log it names, else its own name without ".lauf".
QString logNameOfJournal(const QString& journalPath, const JournalEntry& entry);
// Every "*.lauf" in the folder, by name.
VARNOLI_CORE_EXPORT QStringList findJournals(const QString& dir);

// Writes the journal whole or leaves the previous one; false when it could not be written.
VARNOLI_CORE_EXPORT bool writeJournal(const QString& path, const JournalEntry& entry);

// A journal this program writes. Its file is flocked for as long as this object holds it,
// so that another program's recovery leaves a live journal alone; a kill drops the lock and
// leaves the file for the next start.
class VARNOLI_CORE_EXPORT OwnJournal {
public:
    OwnJournal() = default;
    ~OwnJournal();
    OwnJournal(OwnJournal&& other) noexcept;
    OwnJournal& operator=(OwnJournal&& other) noexcept;
    OwnJournal(const OwnJournal&) = delete;
    OwnJournal& operator=(const OwnJournal&) = delete;

    // Writes the journal whole, for the log at logPath, or keeps the previous one. A first
    // write (or one for another log) takes a free name: "<log>.lauf", else "<log>.2.lauf"
    // and so on, never one of another journal.
    [[nodiscard]] WriteResult write(const QString& logPath, JournalEntry entry);
    // The same, but the folder is left unsynced, for the write just before the entry goes
    // into the log: the append's own verified write in that folder syncs it before the log
    // changes. When the append does not get that far, syncPendingFolder() must follow.
    [[nodiscard]] WriteResult writeBeforeAppend(const QString& logPath, JournalEntry entry);
    // Syncs the folder after writeBeforeAppend(); 0, or the errno.
    int syncPendingFolder();
    // Removes the file once its entry is in the log (or no longer wanted).
    void remove();
    // Removes the file of an entry now in the log without syncing its folder: a journal that
    // a power cut brings back is found in the log's tail by the recovery and only removed,
    // and the next verified write in the folder makes the removal last.
    void removeLogged();
    bool held() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }

private:
    WriteResult write(const QString& logPath, JournalEntry entry, bool syncFolder);
    void release();

    QString m_path;
    QString m_logPath;
    int m_fd = -1;
    bool m_folderUnsynced = false;
};

// An OwnJournal whose rewrites run on a thread of their own, so that the owner's thread
// neither waits for the disk nor wakes for it: the journal goes with the write and comes back
// with its outcome when the owner next looks. While a write is out the owner holds nothing;
// everything but takeFinished() waits for it first.
// Test seam: waits for every write a BackgroundJournal of this thread has out, so that a test
// sees the file as the next look would; the outcomes are still given by takeFinished().
VARNOLI_CORE_EXPORT void settleBackgroundJournals();

class VARNOLI_CORE_EXPORT BackgroundJournal {
public:
    struct Outcome {
        WriteResult written;
        QString path; // the journal's path, or the one a first write tried
    };

    BackgroundJournal();
    ~BackgroundJournal();
    BackgroundJournal(const BackgroundJournal&) = delete;
    BackgroundJournal& operator=(const BackgroundJournal&) = delete;

    // OwnJournal::write() on a thread of its own, with a copy of what it needs; false (and
    // nothing started) while the previous write is still out.
    bool startWrite(const QString& logPath, JournalEntry entry);
    bool writing() const { return m_out.valid(); }
    // The outcome of a write that has finished, the journal back in hand; nullopt while it
    // runs or when none was out. Never waits.
    std::optional<Outcome> takeFinished();
    // Waits for the write that is out, if any, and gives its outcome.
    std::optional<Outcome> settle();
    // The journal itself, for what must happen in order on the owner's thread; settle()
    // first.
    OwnJournal& journal() { return m_journal; }

private:
    struct Job {
        OwnJournal journal;
        Outcome outcome;
        QString logPath;
        JournalEntry entry;
    };
    std::optional<Outcome> takeBack();
    friend void settleBackgroundJournals();

    OwnJournal m_journal;
    std::future<Job> m_out;
};

// Takes the lock of a journal found in the folder, for as long as the descriptor given back
// is open; -1 when another program holds it (its call is running) or the file went.
// Otherwise a file that cannot be opened gives -2, and is looked at as before.
int lockLeftJournal(const QString& path);

struct JournalRead {
    enum class Status { Missing, Read, Defective };
    Status status = Status::Missing;
    JournalEntry entry;
};
// Reads at most a few KiB of a file the program may open (store/safe_file.h); anything
// else counts as defective.
VARNOLI_CORE_EXPORT JournalRead readJournal(const QString& path);

} // namespace varnoli
