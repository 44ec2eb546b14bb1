#pragma once

#include "store/log_recovery.h"

#include <QString>
#include <vector>

namespace varnoli {

// What the user is told about a call that a journal brought back.
QString recoveredCallMessage(const JournalEntry& entry);

// The one box's text about what the start's recovery did: the calls it logged, those it had to
// leave to the next start and the journals it set aside, a list when there are several; empty
// when there is nothing to say.
QString recoveryMessage(const std::vector<RecoveredJournal>& journals);

} // namespace varnoli
