#pragma once

// "Automatisch messen": which line reports the calls, and how a number gives the call kind.

#include "engine/export.h"
#include "engine/types.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace varnoli {

enum class LineSource : std::int16_t { Off = 0, CallMonitor = 1, Modem = 2 };

struct LineSettings {
    LineSource source = LineSource::Off;
    QString host = QStringLiteral("fritz.box");
    std::int32_t port = 1012;
    // The own numbers or extensions whose calls are metered, separated by ","; empty: all.
    QString ownNumbers;
    QString areaCode;
    // Region and Fern cannot be told from a number: unknown ones count as the dearest.
    TariffZone unknownZone = TariffZone::Fern;
    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

inline constexpr int kMaxHostChars = 253;
inline constexpr int kMaxOwnNumbersChars = 200;
inline constexpr int kMaxAreaCodeDigits = 6;

// A host name or an address: letters, digits, ".", "-" and ":" only, so that nothing else
// can reach the resolver or a message.
VARNOLI_CORE_EXPORT bool isValidHost(const QString& host);
VARNOLI_CORE_EXPORT bool isValidPort(std::int32_t port);
// Digits, "*", "#" and "+" in entries separated by "," (blanks around them allowed).
VARNOLI_CORE_EXPORT bool isValidOwnNumbers(const QString& numbers);
VARNOLI_CORE_EXPORT QStringList ownNumberList(const QString& numbers);
// Empty, or digits (at most six) with or without the leading 0.
VARNOLI_CORE_EXPORT bool isValidAreaCode(const QString& code);

} // namespace varnoli
