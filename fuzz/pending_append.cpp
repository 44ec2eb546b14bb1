// Feeds arbitrary bytes as an append's side file, beside a log made from the input's first
// part; a side file that is applied leaves the log as the side file says.
#include "store/pending_append.h"

#include "fuzz_support.h"

#include <QFile>
#include <cstdint>

using namespace varnoli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const auto* data = reinterpret_cast<const char*>(bytes);
    const QByteArrayView all(data, static_cast<qsizetype>(size));
    const auto parsed = parsePendingAppend(all);
    if (parsed) {
        const auto again = parsePendingAppend(pendingAppendText(*parsed));
        fuzz::check(again && again->offset == parsed->offset && again->guard == parsed->guard &&
                        again->tail == parsed->tail && again->old == parsed->old,
                    "side file does not round-trip");
    }

    // The log is the input up to its first 0 byte, the side file what follows.
    const qsizetype split = all.indexOf('\0');
    const QByteArrayView logPart = split < 0 ? all.first(0) : all.first(split);
    const QByteArrayView sidePart = split < 0 ? all : all.sliced(split + 1);
    const QString dir = fuzz::scratchDir();
    const QString logPath = dir + QStringLiteral("/varnoli.log");
    const QString sidePath = pendingAppendPathFor(logPath);
    QFile::remove(sidePath + QStringLiteral(".defekt"));
    fuzz::writeFile(logPath, logPart.data(), static_cast<std::size_t>(logPart.size()));
    fuzz::writeFile(sidePath, sidePart.data(), static_cast<std::size_t>(sidePart.size()));
    const auto side = parsePendingAppend(sidePart);
    const Completion done = completePendingAppend(logPath, {});
    fuzz::check(done != Completion::Nothing && done != Completion::Failed,
                "side file neither applied nor set aside");
    fuzz::check(!QFile::exists(sidePath), "side file left in place");
    const QByteArray after = fuzz::readFile(logPath);
    if (done == Completion::Applied) {
        fuzz::check(side.has_value(), "a side file that does not parse was applied");
        fuzz::check(after == logPart.first(static_cast<qsizetype>(side->offset)).toByteArray() +
                                 side->tail,
                    "applied log is not the kept part and the tail");
    } else {
        fuzz::check(after == logPart, "a side file set aside changed the log");
        fuzz::check(fuzz::readFile(sidePath + QStringLiteral(".defekt")) == sidePart,
                    "side file not kept aside");
    }
    return 0;
}
