#pragma once

// How "Auswertung" and "Kosten berechnen" write amounts, times and hours: the program's
// two decimals of DM, "hh:mm:ss" and "2 Uhr".

#include "engine/money.h"

#include <QString>
#include <cstdint>

namespace varnoli {

// "0.12", "-3.50": rounded to the cent.
QString moneyText(Money amount);
// A unit's price, which tariffs give to a tenth of a pfennig or finer: two decimals at least,
// up to six where the price has them ("0.12", "0.0575").
QString unitPriceText(Money price);
// A time span of the metering: "00:04:00", with the fraction of a second where it has one
// ("00:01:04,5"); hours beyond 99 keep all their digits.
QString clockText(std::int64_t ms);
// "0 Uhr", "2 Uhr", "23 Uhr".
QString hourText(int hour);

} // namespace varnoli
