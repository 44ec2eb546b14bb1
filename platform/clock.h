#pragma once

#include "engine/export.h"
#include "engine/types.h"

class QDateTime;

namespace varnoli {

// The system clock's record of a moment as the meter reads it: hundredths cut, not rounded;
// weekday 0 is Sunday; the zone in minutes east of UTC.
DateTime dateTimeOf(const QDateTime& moment);

// The local date and time now.
VARNOLI_CORE_EXPORT DateTime localNow();

} // namespace varnoli
