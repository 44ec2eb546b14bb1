// Feeds arbitrary bytes to the log's readers and to an append over them.
#include "fuzz_support.h"
#include "store/call_log.h"
#include "store/places.h"

#include <cstdint>
#include <cstring>

using namespace varnoli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const auto* data = reinterpret_cast<const char*>(bytes);

    // Totals do not depend on how the bytes arrive.
    LogTotalsScanner whole;
    whole.feed(data, size);
    const LogTotals totals = whole.finish();
    const std::size_t cut = size == 0 ? 0 : static_cast<std::size_t>(bytes[0]) % (size + 1);
    LogTotalsScanner split;
    split.feed(data, cut);
    split.feed(data + cut, size - cut);
    fuzz::check(split.finish() == totals, "totals depend on the split");

    for (const bool atStart : {true, false}) {
        if (const auto rule = findLogRuleLine(data, size, atStart)) {
            fuzz::check(*rule < size && data[*rule] == '_', "rule line is not a '_' line");
            fuzz::check(*rule > 0 ? data[*rule - 1] == '\n' : atStart, "rule line mid-line");
        }
    }

    // An append keeps everything before the last line that begins with "_".
    const QString dir = fuzz::scratchDir();
    setPlaces({dir, dir, dir});
    const QString path = dir + QStringLiteral("/varnoli.log");
    fuzz::writeFile(path, data, size);
    const QByteArray before(data, static_cast<qsizetype>(size));
    qsizetype kept = before.size();
    if (before.startsWith('_')) {
        kept = 0;
    }
    if (const qsizetype last = before.lastIndexOf("\n_"); last >= 0) {
        kept = last + 1;
    }
    CallLog log;
    log.readLogTotals();
    fuzz::check(log.totalUnits() == totals.units && log.totalCosts() == totals.costs,
                "file totals differ from scanned totals");
    CallRecord call;
    call.units = 3;
    call.costs = Money::fromCents(36);
    call.infoText = std::string(data, std::min<std::size_t>(size, 200));
    fuzz::check(log.appendCallToLog(call, [](const QString&) { return true; }), "append failed");
    const QByteArray after = fuzz::readFile(path);
    fuzz::check(after.startsWith(before.left(kept)), "append rewrote old lines");
    fuzz::check(after.endsWith(logTotalLine(log.totalUnits(), log.totalCosts(), false) + "\r\n"),
                "append did not end in the total line");
    return 0;
}
