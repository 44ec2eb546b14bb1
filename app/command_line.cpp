#include "app/command_line.h"

#include "store/text_codec.h"

#include <algorithm>

namespace varnoli {

namespace {

bool isCBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Only the name behind the last slash: the log always lives beside the program.
std::optional<QString> logNameOf(const QString& value) {
    const QString name = cutToUtf8Bytes(value.section(QLatin1Char('/'), -1), maxLogFileNameBytes);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return std::nullopt;
    }
    return name;
}

} // namespace

std::optional<ClientRequest> clientRequest(const QStringList& args) {
    if (args.isEmpty() || args.front() != QLatin1String("-stoppen")) {
        return std::nullopt;
    }
    return ClientRequest{args.size() == 2 && args.at(1) == QLatin1String("-ende")};
}

std::int16_t readToneValue(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    qsizetype i = 0;
    while (i < bytes.size() && isCBlank(bytes.at(i))) {
        ++i;
    }
    bool negative = false;
    if (i < bytes.size() && (bytes.at(i) == '+' || bytes.at(i) == '-')) {
        negative = bytes.at(i) == '-';
        ++i;
    }
    std::uint16_t value = 0; // unsigned arithmetic wraps by definition
    for (; i < bytes.size() && bytes.at(i) >= '0' && bytes.at(i) <= '9'; ++i) {
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(bytes.at(i) - '0'));
    }
    if (negative) {
        value = static_cast<std::uint16_t>(0u - value);
    }
    return static_cast<std::int16_t>(value);
}

QString cutToUtf8Bytes(const QString& text, int maxBytes) {
    return QString::fromUtf8(utf8Cut(text, static_cast<std::size_t>(std::max(maxBytes, 0))));
}

StartOptions parseOptions(const QStringList& args) {
    StartOptions options;
    const qsizetype count = args.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString& arg = args.at(i);
        const bool hasValue = i + 1 < count;
        const QString value = hasValue ? args.at(i + 1) : QString();
        if (arg == QLatin1String("-info") && hasValue) {
            options.infoText = cutToUtf8Bytes(value, maxInfoBytes);
        }
        if (arg == QLatin1String("-feiertag")) {
            options.holiday = true;
        }
        if (arg == QLatin1String("-ton") && hasValue) {
            const std::int16_t seconds = readToneValue(value);
            options.toneSeconds = seconds;
            if (seconds != 0) {
                options.toneOn = true;
            }
        }
        if (arg == QLatin1String("-klein")) {
            options.minimizeDuringCall = true;
        }
        if (arg == QLatin1String("-logdatei") && hasValue) {
            if (auto name = logNameOf(value)) {
                options.logFileName = std::move(name);
            }
        }
        if (arg == QLatin1String("-starten") && hasValue) {
            if (value == QLatin1String("ort")) {
                options.start = true;
            } else if (value == QLatin1String("region50")) {
                options.zone = TariffZone::Region50;
                options.start = true;
            } else if (value == QLatin1String("region200")) {
                options.zone = TariffZone::Region200;
                options.start = true;
            } else if (value == QLatin1String("fern")) {
                options.zone = TariffZone::Fern;
                options.start = true;
            }
        }
    }
    return options;
}

} // namespace varnoli
