#pragma once

// The kind of a call from the number dialled, for calls that a call source or a script starts:
// the address book first, then the international dialling codes, then the own area code.
// Region and Fern cannot be told from a number without the network's distance table, so
// every other domestic number takes the kind the user chose for unknown numbers.

#include "engine/export.h"
#include "engine/records.h"
#include "engine/types.h"

#include <QString>
#include <cstddef>
#include <span>

namespace varnoli {

struct NumberRules {
    QString ownAreaCode;                       // digits, with or without its leading 0
    TariffZone unknownZone = TariffZone::Fern; // the dearest domestic kind
};

struct NumberKind {
    bool abroad = false;
    TariffZone zone = TariffZone::Fern; // when not abroad
    int countryIndex = -1;              // 0 to 79, when abroad
    // The address book's name, else the number as dialled.
    QString info;
};

// The digits of a number as it is dialled from here: blanks, "/" and "-" dropped, a leading
// "+" made "00", the own country's code made the domestic "0". Empty when anything else is
// left than digits ("#", "*", letters): such a number is not classified.
VARNOLI_CORE_EXPORT QString dialledDigits(const QString& number);

// The index into countryTable of the country whose dialling code begins digits (the digits
// after "00"), "Alle übrigen Länder" when none of the list has it.
VARNOLI_CORE_EXPORT int countryOfDiallingCode(const QString& digits);

VARNOLI_CORE_EXPORT NumberKind numberKind(const QString& number,
                                          std::span<const AddressEntry> addresses,
                                          const NumberRules& rules);

} // namespace varnoli
