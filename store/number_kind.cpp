/*
 * Works out whether a dialled number goes abroad or into a domestic zone, and which text names it.
 * The number and the address book's entries are brought to one form first, so that blanks, the own
 * country's code or a left-out area code do not keep them from matching. The first matching
 * entry's zone decides, then the longest dialling code, then the own area code. A number that does
 * not read as digits keeps the unknown zone and its own text.
 */
#include "store/number_kind.h"

#include "engine/tariff.h"
#include "res/country_codes.h"
#include "store/data_files.h"

#include <cstring>

namespace varnoli {

namespace {

int countryIndexByName(const char* name) {
    for (std::size_t i = 0; i < countryTable.size(); ++i) {
        if (countryTable[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const char* const kOtherCountries = "Alle übrigen Länder";

// Both "30" and "030" give "030"; a foreign code or a bare "0" gives an empty string, which the
// callers take as no area code.
QString normalAreaCode(const QString& code) {
    QString digits = dialledDigits(code);
    if (digits.isEmpty() || digits.startsWith(QLatin1String("00"))) {
        return {};
    }
    if (!digits.startsWith(QLatin1Char('0'))) {
        digits.prepend(QLatin1Char('0'));
    }
    return digits.size() > 1 ? digits : QString();
}

// A number as one comparable form: local numbers carry the own area code.
QString comparable(const QString& number, const QString& areaCode) {
    QString digits = dialledDigits(number);
    if (!digits.isEmpty() && !digits.startsWith(QLatin1Char('0'))) {
        digits.prepend(areaCode);
    }
    return digits;
}

} // namespace

QString dialledDigits(const QString& number) {
    QString digits;
    digits.reserve(number.size() + 1);
    for (qsizetype i = 0; i < number.size(); ++i) {
        const QChar c = number.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('/') || c == QLatin1Char('-')) {
            continue;
        }
        // Taken only before the first digit; a later "+" fails the digit test below and empties
        // the result.
        if (c == QLatin1Char('+') && digits.isEmpty()) {
            digits += QLatin1String("00");
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return {};
        }
        digits += c;
    }
    // Compared only after the loop, so that a leading "+" and a typed "00" are treated alike.
    const QString own = QLatin1String("00") + QLatin1String(kOwnCountryCode);
    if (digits.startsWith(own)) {
        digits = QLatin1Char('0') + digits.mid(own.size());
    }
    return digits;
}

int countryOfDiallingCode(const QString& digits) {
    const QByteArray code = digits.toLatin1();
    std::size_t best = 0;
    const char* country = kOtherCountries;
    for (const DiallingCode& entry : kDiallingCodes) {
        const std::size_t length = std::strlen(entry.prefix);
        // Only a longer prefix replaces the one found, so a short code listed first does not hide
        // a longer one.
        if (length > best && static_cast<std::size_t>(code.size()) >= length &&
            std::memcmp(code.constData(), entry.prefix, length) == 0) {
            best = length;
            country = entry.country;
        }
    }
    return countryIndexByName(country);
}

NumberKind numberKind(const QString& number, std::span<const AddressEntry> addresses,
                      const NumberRules& rules) {
    NumberKind kind;
    kind.zone = rules.unknownZone;
    kind.info = number.trimmed();
    const QString areaCode = normalAreaCode(rules.ownAreaCode);
    const QString digits = comparable(number, areaCode);
    // Returning here also keeps entries whose own number is unreadable, and so just as empty, from
    // matching.
    if (digits.isEmpty()) {
        return kind;
    }
    bool zoneFromBook = false;
    for (const AddressEntry& entry : addresses) {
        if (comparable(recordText(entry.number), areaCode) != digits) {
            continue;
        }
        kind.info = recordText(entry.name);
        // An entry without a zone names the call; its kind comes from the number.
        if (entry.zone >= 0 && entry.zone <= 3) {
            kind.zone = static_cast<TariffZone>(entry.zone);
            zoneFromBook = true;
        }
        break;
    }
    if (digits.startsWith(QLatin1String("00"))) {
        // A zone from the book wins even for a "00" number, which then stays not abroad with
        // countryIndex -1.
        if (!zoneFromBook) {
            kind.abroad = true;
            kind.countryIndex = countryOfDiallingCode(digits.mid(2));
        }
        return kind;
    }
    if (zoneFromBook) {
        return kind;
    }
    // Local numbers already carry the area code here: with "030", both "12345" and "030 12345" are
    // City.
    if (!areaCode.isEmpty() && digits.startsWith(areaCode)) {
        kind.zone = TariffZone::City;
    } else if (areaCode.isEmpty() && !digits.startsWith(QLatin1Char('0'))) {
        // Without an own area code, the missing leading 0 alone marks a local number.
        kind.zone = TariffZone::City;
    }
    return kind;
}

} // namespace varnoli
