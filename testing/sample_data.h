#pragma once

// Data as a real user's files hold it: five own tariffs with names of up to 32 characters and
// a log of 3600 calls over 34 months, priced by the meter. The gallery writes them for a look
// at the program; the screen tests open the windows over them.

#include "engine/call_quote.h"
#include "engine/records.h"
#include "engine/simulation.h"
#include "res/ids.h"
#include "store/data_files.h"
#include "store/log_lines.h"

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

namespace varnoli::test {

inline std::vector<OwnTariff> longNamedTariffs() {
    const struct {
        const char* name;
        float day;
        float night;
        float price;
    } samples[] = {{"Mondscheintarif Ort Wochenende", 90.0F, 240.0F, 0.12F},
                   {"Call-by-Call 01019 Deutschland", 60.0F, 60.0F, 0.09F},
                   {"Firmennetz Köln-München Standard", 45.0F, 120.0F, 0.12F},
                   {"Mobilfunk D1 Geschäftskunde Plus", 30.0F, 60.0F, 0.23F},
                   {"Fernzone günstig nach 21 Uhr", 20.0F, 150.0F, 0.12F}};
    std::vector<OwnTariff> tariffs;
    for (const auto& t : samples) {
        OwnTariff tariff;
        setRecordText(tariff.name, QString::fromUtf8(t.name), kTariffNameMax);
        for (std::size_t h = 0; h < tariff.hours.size(); ++h) {
            const bool night = h < 8 || h >= 21;
            tariff.hours.at(h) = {night ? t.night : t.day, t.price};
        }
        tariffs.push_back(tariff);
    }
    return tariffs;
}

// The whole log file, header to total line: 3600 calls from January 1995 to October 1997, about
// 106 a month, at varied hours, every 17th abroad.
inline QByteArray longLogText() {
    const char* infos[] = {"Müller, Hans 0211 471108", "Büro Köln 0221 998877",
                           "Tante Grete 089 123456",   "Pizzadienst 54321",
                           "Sportverein Blau-Weiß",    ""};
    const int buttons[] = {ids::main::City, ids::main::Region50, ids::main::Region200,
                           ids::main::Fern, ids::main::City};
    QByteArray log = logHeaderLine() + "\r\n" + logDoubleRuleLine() + "\r\n";
    std::uint32_t units = 0;
    Money costs;
    DateTime first;
    first.day = 2;
    first.month = 1;
    first.year = 1995;
    first.weekday = 1;
    first.hour = 8;
    const std::int64_t span = std::int64_t{1030} * 24 * 3600 * 1000;
    for (int i = 0; i < 3600; ++i) {
        CallQuery query;
        query.button = buttons[i % 5];
        if (i % 17 == 0) {
            query.button = ids::main::Abroad;
            query.country = (i / 17) % 80;
        }
        const std::int64_t at = absoluteMs(first) + span / 3600 * i;
        DateTime begin = dateTimeAt(at - at % 1000);
        begin.hour = static_cast<std::uint8_t>((7 + (i * 7) % 17) % 24);
        begin.minute = static_cast<std::uint8_t>(i * 13 % 60);
        query.begin = dateTimeAt(absoluteMs(begin));
        query.durationSeconds = static_cast<std::uint32_t>(20 + (i * 37) % 1500);
        query.info = std::string(infos[i % 6]);
        query.wantUnits = false;
        const CallQuote quote = quoteCall(query);
        if (!quote.started) {
            continue;
        }
        log += logEntryLine(quote.record) + "\r\n";
        units += quote.record.units;
        costs += quote.record.costs;
    }
    return log + logRuleLine() + "\r\n" + logTotalLine(units, costs, false) + "\r\n";
}

} // namespace varnoli::test
