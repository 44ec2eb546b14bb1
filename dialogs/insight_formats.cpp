/*
 * Turns prices, time spans, hours and counts into display text, splitting prices and times by
 * integer division so that no floating-point rounding reaches the figures.
 */
#include "dialogs/insight_formats.h"

namespace varnoli {

QString moneyText(Money amount) {
    return QString::fromStdString(amount.toText());
}

QString unitPriceText(Money price) {
    const std::int64_t v = price.millionths();
    const std::int64_t magnitude = v < 0 ? -v : v;
    // Padded to the full number of decimals, as leading zeros count: 57500 millionths become
    // "057500", are cut to "0575" and read "0.0575".
    QString fraction =
        QStringLiteral("%1").arg(magnitude % Money::kScale, Money::kDecimals, 10, QLatin1Char('0'));
    while (fraction.size() > 2 && fraction.endsWith(QLatin1Char('0'))) {
        fraction.chop(1);
    }
    // The sign is written by itself, since the whole part of a price such as -0.05 is 0 and would
    // lose it.
    return QStringLiteral("%1%2.%3")
        .arg(v < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / Money::kScale)
        .arg(fraction);
}

QString clockText(std::int64_t ms) {
    // Zero and negative spans read "00:00:00".
    const std::int64_t whole = ms > 0 ? ms / 1000 : 0;
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(whole / 3600, 2, 10, QLatin1Char('0'))
                       .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(whole % 60, 2, 10, QLatin1Char('0'));
    const std::int64_t rest = ms > 0 ? ms % 1000 : 0;
    // 64500 ms leave a rest of 500, which is cut to "5" and gives "00:01:04.5". A rest other than
    // 0 keeps at least one digit.
    if (rest != 0) {
        QString fraction = QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0'))) {
            fraction.chop(1);
        }
        text += QLatin1Char('.') + fraction;
    }
    return text;
}

QString hourText(int hour) {
    return QStringLiteral("%1 Uhr").arg(hour);
}

QString countText(std::uint64_t count, const QString& one, const QString& many) {
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

} // namespace varnoli
