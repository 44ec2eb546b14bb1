#pragma once

#include "engine/simulation.h"
#include "engine/types.h"

#include <cstdint>

namespace varnoli::test {

// A moment of the local clock with its weekday filled in.
inline DateTime momentAt(int day, int month, int year, int hour, int minute, int second) {
    DateTime t;
    t.day = static_cast<std::uint8_t>(day);
    t.month = static_cast<std::uint8_t>(month);
    t.year = static_cast<std::uint16_t>(year);
    t.hour = static_cast<std::uint8_t>(hour);
    t.minute = static_cast<std::uint8_t>(minute);
    t.second = static_cast<std::uint8_t>(second);
    return dateTimeAt(absoluteMs(t));
}

} // namespace varnoli::test
