/*
 * Builds the text lines of the call log as byte arrays: the header, the rules, the total and one
 * line per call. logEntryLine prints the numeric columns first and then appends what logZoneText
 * makes of zone and holiday, so that texts of varying length stand behind the numbers. The
 * functions share no state and need no order of calls.
 */
#include "store/log_lines.h"

#include "store/text_codec.h"

#include <cstdio>
#include <string>

namespace varnoli {

namespace {

const char* zoneName(CallKind kind) {
    switch (kind) {
    case CallKind::City:
        return "City";
    case CallKind::Region50:
        return "Region <50km";
    case CallKind::Region200:
        return "Region <200km";
    case CallKind::Fern:
        return "Fern";
    case CallKind::Abroad:
    case CallKind::Own:
        break;
    }
    // No fixed name: logZoneText tests for nullptr and then builds the text from the call itself.
    return nullptr;
}

const char* foreignZoneName(ForeignZone zone) {
    switch (zone) {
    case ForeignZone::Euro1:
        return "Euro 1  ";
    case ForeignZone::Euro2:
        return "Euro 2  ";
    case ForeignZone::World1:
        return "Welt 1  ";
    case ForeignZone::World2:
        return "Welt 2  ";
    case ForeignZone::World3:
        return "Welt 3  ";
    case ForeignZone::World4:
        return "Welt 4  ";
    }
    return "";
}

} // namespace

QByteArray logHeaderLine() {
    return "Datum           Startzeit       Dauer       Einheiten    Kosten     Tarifzone und "
           "weitere Informationen";
}

QByteArray logDoubleRuleLine() {
    return QByteArray(80, '=');
}

QByteArray logRuleLine() {
    return QByteArray(80, '_');
}

QByteArray logTotalLine(std::uint32_t units, Money costs, bool justCreated) {
    // "%07.02f": zero-padded to 7 characters, a minus sign before the zeros.
    std::string amount = costs.toText();
    // The sign comes off before padding, so that the zeros land behind it: "-3.50" becomes "3.50",
    // then "003.50" at width 6, then "-003.50".
    const bool negative = !amount.empty() && amount.front() == '-';
    if (negative) {
        amount.erase(0, 1);
    }
    const std::size_t width = negative ? 6 : 7;
    // A longer amount stays whole; the test also keeps the unsigned subtraction below from
    // wrapping.
    if (amount.size() < width) {
        amount.insert(0, width - amount.size(), '0');
    }
    if (negative) {
        amount.insert(0, 1, '-');
    }
    char line[128];
    // The empty argument padded by "%41s" gives the blanks; "%04u" is a minimum, so units above
    // 9999 widen the line.
    std::snprintf(line, sizeof line, "SUMME%41s%04u%s%s", "", unsigned{units},
                  justCreated ? "     " : "      ", amount.c_str());
    return line;
}

QByteArray logZoneText(const CallRecord& call) {
    QByteArray text;
    if (const char* name = zoneName(call.callKind)) {
        text = name;
    } else if (call.callKind == CallKind::Abroad) {
        text = foreignZoneName(call.countryZone);
        text += blankControls(call.countryName);
    } else {
        // An own tariff (or a kind we do not know): its name is in the info text.
        text = " ";
    }
    if (call.isHoliday) {
        text += "  ";
        text += blankControls(call.holidayName);
    }
    return text;
}

QByteArray logEntryLine(const CallRecord& call) {
    char numbers[128];
    const std::string costs = call.costs.toText();
    // The widths fix the offsets that readWrittenColumns reads by: with a four-digit year the
    // start time begins at 15 and the duration at 28. Change both together. Costs are padded with
    // blanks here, not with zeros as in the total line.
    std::snprintf(numbers, sizeof numbers,
                  "%02u.%02u.%02u     %2.2u:%2.2u:%2.2u     %2.2u:%2.2u:%2.2u         %03u      "
                  "%7s       ",
                  unsigned{call.date.day}, unsigned{call.date.month}, unsigned{call.date.year},
                  unsigned{call.startTime.hour}, unsigned{call.startTime.minute},
                  unsigned{call.startTime.second}, unsigned{call.duration.hour},
                  unsigned{call.duration.minute}, unsigned{call.duration.second},
                  unsigned{call.units}, costs.c_str());
    QByteArray line(numbers);
    line += logZoneText(call);
    line += "     ";
    line += blankControls(call.infoText);
    return line;
}

} // namespace varnoli
