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
// ("00:01:04.5", a point as in amounts); hours beyond 99 keep all their digits.
QString clockText(std::int64_t ms);
// "0 Uhr", "2 Uhr", "23 Uhr".
QString hourText(int hour);
// "1 Einheit", "2 Einheiten": the count with the singular for one, the plural otherwise.
QString countText(std::uint64_t count, const QString& one, const QString& many);

} // namespace varnoli
