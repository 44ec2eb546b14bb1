#include "app/command_line.h"

#include "store/numbers.h"
#include "store/text_codec.h"

namespace varnoli {

namespace {

// Only the name behind the last slash: the log always lives beside the program.
std::optional<QString> logNameOf(const QString& value) {
    const QString name =
        QString::fromUtf8(cutUtf8(value.section(QLatin1Char('/'), -1), maxLogFileNameBytes));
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

StartOptions parseOptions(const QStringList& args) {
    StartOptions options;
    const qsizetype count = args.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString& arg = args.at(i);
        const bool hasValue = i + 1 < count;
        const QString value = hasValue ? args.at(i + 1) : QString();
        if (arg == QLatin1String("-info") && hasValue) {
            options.infoText = QString::fromUtf8(cutUtf8(value, maxInfoBytes));
        }
        if (arg == QLatin1String("-feiertag")) {
            options.holiday = true;
        }
        if (arg == QLatin1String("-ton") && hasValue) {
            const std::int16_t seconds = atoiShort(value);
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
