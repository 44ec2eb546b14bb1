#pragma once

// The lines of the call log as the program writes them.

#include "engine/export.h"
#include "engine/money.h"
#include "engine/records.h"

#include <QByteArray>
#include <cstdint>

namespace varnoli {

// The zone column of a log entry: the zone's name, for a call abroad the foreign zone and
// the country, for an own tariff a single blank; on a holiday two blanks and its name.
QByteArray logZoneText(const CallRecord& call);

// One entry line of the log, UTF-8, without its line end. Control characters in the texts
// are written as blanks so that no text can break the log's lines.
VARNOLI_CORE_EXPORT QByteArray logEntryLine(const CallRecord& call);

// The fixed lines of the log, without line ends.
VARNOLI_CORE_EXPORT QByteArray logHeaderLine();
VARNOLI_CORE_EXPORT QByteArray logDoubleRuleLine(); // 80 "="
VARNOLI_CORE_EXPORT QByteArray logRuleLine();       // 80 "_"
// "SUMME", 41 blanks, the units, then 5 blanks when the log was just created, 6 when an
// entry was added to an existing log, then the costs zero-padded to 7 characters.
VARNOLI_CORE_EXPORT QByteArray logTotalLine(std::uint32_t units, Money costs, bool justCreated);

} // namespace varnoli
