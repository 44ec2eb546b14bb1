#pragma once

#include "engine/money.h"
#include "engine/records.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

class QIODevice;

namespace varnoli {

// The zone column of a log entry: the zone's name, for a call abroad the foreign zone and
// the country, for an own tariff a single blank; on a holiday two blanks and its name.
QByteArray logZoneText(const CallRecord& call);

// One entry line of the log, UTF-8, without its line end. Control characters in the texts
// are written as blanks so that no text can break the log's lines.
QByteArray logEntryLine(const CallRecord& call);

} // namespace varnoli
