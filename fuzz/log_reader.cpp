// Feeds arbitrary bytes to the log's readers and to an append over them.
#include "fuzz_support.h"
#include "store/call_log.h"
#include "store/log_entries.h"
#include "store/log_statistics.h"
#include "store/places.h"

#include <cstdint>
#include <cstring>

using namespace varnoli;

// Reads the input as a log in several ways that must agree: totals and entries, each fed whole and
// in two pieces, then the summary and the search for the rule line. The bytes then become a real
// log file, to which one call is appended. The totals scanned at the start serve as the reference
// for the entry reader and for the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const auto* data = reinterpret_cast<const char*>(bytes);

    // Totals do not depend on how the bytes arrive.
    LogTotalsScanner whole;
    whole.feed(data, size);
    const LogTotals totals = whole.finish();
    // Ranges from 0 to size, so either piece may be empty: with 4 bytes and a first byte of 7, 7 %
    // 5 cuts after 2.
    const std::size_t cut = size == 0 ? 0 : static_cast<std::size_t>(bytes[0]) % (size + 1);
    LogTotalsScanner split;
    split.feed(data, cut);
    split.feed(data + cut, size - cut);
    fuzz::check(split.finish() == totals, "totals depend on the split");

    // The statistics read the same entries as the totals, however the bytes arrive.
    LogEntriesReader entriesWhole;
    entriesWhole.feed(data, size);
    const LogEntries entries = entriesWhole.finish();
    fuzz::check(entries.totals == totals, "entry reader and totals disagree");
    LogEntriesReader entriesSplit;
    entriesSplit.feed(data, cut);
    entriesSplit.feed(data + cut, size - cut);
    const LogEntries split2 = entriesSplit.finish();
    fuzz::check(split2.entries.size() == entries.entries.size() &&
                    split2.badLines == entries.badLines && split2.texts == entries.texts,
                "entries depend on the split");
    for (const LogRow& e : entries.entries) {
        // The sum is widened to 64 bits so that it cannot wrap past the check. A text may end
        // exactly at the table's end, while place and holiday are indexes and must stay below the
        // size.
        fuzz::check(e.infoOffset + std::uint64_t{e.infoSize} <=
                            static_cast<std::uint64_t>(entries.texts.size()) &&
                        e.place < static_cast<std::uint32_t>(entries.places.size()) &&
                        e.holiday < static_cast<std::uint32_t>(entries.holidays.size()),
                    "entry points outside the reader's tables");
    }
    // An empty filter has to let every entry through, or the count below falls short.
    const LogSummary summary = summarize(entries, filterEntries(entries, {}));
    fuzz::check(summary.total.calls == entries.entries.size(), "summary lost entries");

    // The flag tells whether the data begins a line; only then may a "_" at offset 0 count.
    for (const bool atStart : {true, false}) {
        if (const auto rule = findLogRuleLine(data, size, atStart)) {
            fuzz::check(*rule < size && data[*rule] == '_', "rule line is not a '_' line");
            fuzz::check(*rule > 0 ? data[*rule - 1] == '\n' : atStart, "rule line mid-line");
        }
    }

    // An append keeps everything before the last line that begins with "_".
    const QString dir = fuzz::scratchDir();
    // Must come before the log is used, so that it works on the scratch file written below.
    setPlaces({dir, dir, dir});
    const QString path = dir + QStringLiteral("/varnoli.log");
    fuzz::writeFile(path, data, size);
    const QByteArray before(data, static_cast<qsizetype>(size));
    qsizetype kept = before.size();
    if (before.startsWith('_')) {
        kept = 0;
    }
    // A later match overrides the 0 set above, and the +1 keeps the line break: in "a\n_b" the
    // match is at 1, so "a\n" is kept.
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
    // Raw input bytes, so the text may hold line breaks, zeros or a character cut in half at 200.
    call.infoText = std::string(data, std::min<std::size_t>(size, 200));
    fuzz::check(log.appendCallToLog(call, [](const QString&) { return true; }) ==
                    AppendOutcome::Logged,
                "append failed");
    const QByteArray after = fuzz::readFile(path);
    fuzz::check(after.startsWith(before.left(kept)), "append rewrote old lines");
    // The totals are asked for again after the append, so the expected line carries what the log
    // holds now, not the scanned totals.
    fuzz::check(after.endsWith(logTotalLine(log.totalUnits(), log.totalCosts(), false) + "\r\n"),
                "append did not end in the total line");
    return 0;
}
