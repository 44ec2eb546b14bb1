#pragma once

#include "store/call_journal.h"
#include "store/write_failures.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace varnoli {

// Asked, with the log's full path, whether a missing log is to be created; nullopt when
// nobody can answer now (the program is ending), so the question comes another time.
using AskCreateLog = std::function<std::optional<bool>(const QString& fullPath)>;

// What the user is told about a call that a journal brought back.
QString recoveredCallMessage(const JournalEntry& entry);

// Turns every journal in the folder into an entry of the log it belongs to, ending at its
// last moment, and removes it once the entry is in (or the log was not wanted). A journal
// whose entry a log already holds is only removed; one that cannot be read is set aside.
// Gives the texts to tell the user, one per journal handled; a log that cannot be written is
// told to failures.
QStringList recoverCalls(const QString& dir, const AskCreateLog& askCreate,
                         WriteFailureSink* failures = nullptr);

} // namespace varnoli
