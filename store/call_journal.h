#pragma once

// The journal of a running call: a small file beside the log, named like the log with
// ".lauf" added, rewritten whole while a logged call runs, so that a kill or a power cut
// still leaves what the log entry needs. A journal found at the next start becomes an
// entry that ends at the journal's last moment.

#include "engine/records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace varnoli {

inline constexpr const char* kJournalSuffix = ".lauf";
inline constexpr const char* kDefectSuffix = ".defekt";
// Marks the info text of an entry made from a journal.
inline constexpr const char* kRecoveredMark = " (nachgetragen)";

struct JournalEntry {
    // What a stop at the last moment would log: its date is the last moment's.
    CallRecord record;
    LogDate startDate;
    Clock3 lastSeen; // the time of day the call was last seen running
};

// The journal's text: a version line, then one "key=value" line per field.
QByteArray journalText(const JournalEntry& entry);
// nullopt unless the text is a whole journal of this version with sound values.
std::optional<JournalEntry> parseJournal(QByteArrayView text);

// The entry a journal turns into: its info text carries the mark, cut so that it still fits
// the info text's 200 bytes.
CallRecord recoveredRecord(const JournalEntry& entry);

// "<logPath>.lauf".
QString journalPathFor(const QString& logPath);
// The log a journal belongs to: its name without ".lauf".
QString logNameOfJournal(const QString& journalPath);
// Every "*.lauf" in the folder, by name.
QStringList findJournals(const QString& dir);

// Removes what a kill during a verified write of a journal or a side file left in the
// folder: "<name>.lauf.<random>~" and "<name>.neu.<random>~", never renamed into place.
void removeLeftTemporaries(const QString& dir);

// Writes the journal whole or leaves the previous one; false when it could not be written.
bool writeJournal(const QString& path, const JournalEntry& entry);

struct JournalRead {
    enum class Status { Missing, Read, Defective };
    Status status = Status::Missing;
    JournalEntry entry;
};
// Reads at most a few KiB of a file the program may open (store/safe_file.h); anything
// else counts as defective.
JournalRead readJournal(const QString& path);

// Removes the file and syncs its folder; true when it is gone.
bool removeSyncing(const QString& path);
// Renames the file to "<path>.defekt" (or "<path>.defekt.1", ... when that is taken), never
// over another file. The new path, or an empty string when it stayed where it was.
QString moveAside(const QString& path);

} // namespace varnoli
