/*
 * Checks a host, port, own numbers and area code by plain character and range tests, and splits
 * the own numbers into a list. The functions share no state and can be called in any order. The
 * check of the own numbers runs on the split list, so both agree on what an entry is.
 */
#include "store/line_settings.h"

namespace varnoli {

bool isValidHost(const QString& host) {
    if (host.isEmpty() || host.size() > kMaxHostChars) {
        return false;
    }
    for (const QChar c : host) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                        c == QLatin1Char('-') || c == QLatin1Char(':');
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool isValidPort(std::int32_t port) {
    return port >= 1 && port <= 65535;
}

QStringList ownNumberList(const QString& numbers) {
    QStringList list;
    for (const QString& part : numbers.split(QLatin1Char(','))) {
        const QString entry = part.trimmed();
        // Empty parts are dropped, so "12, ,34," gives "12" and "34", and "," gives an empty list.
        if (!entry.isEmpty()) {
            list << entry;
        }
    }
    return list;
}

bool isValidOwnNumbers(const QString& numbers) {
    if (numbers.size() > kMaxOwnNumbersChars) {
        return false;
    }
    // Blanks around an entry are gone here, but one inside it, as in "12 34", fails.
    for (const QString& entry : ownNumberList(numbers)) {
        for (qsizetype i = 0; i < entry.size(); ++i) {
            const QChar c = entry.at(i);
            const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                            c == QLatin1Char('*') || c == QLatin1Char('#') ||
                            (c == QLatin1Char('+') && i == 0);
            if (!ok) {
                return false;
            }
        }
    }
    return true;
}

bool isValidAreaCode(const QString& code) {
    if (code.size() > kMaxAreaCodeDigits + 1) {
        return false;
    }
    for (const QChar c : code) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    // Empty passes, as do "30" and "030"; "0" alone and "0030" do not.
    return code != QLatin1String("0") && !code.startsWith(QLatin1String("00"));
}

} // namespace varnoli
