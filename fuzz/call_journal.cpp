// Feeds arbitrary bytes to the journal's parser and reader; what they accept writes and reads
// back alike, and the entry made from it still fits the log.
#include "store/call_journal.h"

#include "fuzz_support.h"
#include "store/text_codec.h"

#include <cstdint>

using namespace varnoli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const QByteArrayView text(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    const auto entry = parseJournal(text);
    if (entry) {
        // Written again it reads back alike (control characters become blanks once).
        const QByteArray written = journalText(*entry);
        const auto again = parseJournal(written);
        fuzz::check(again.has_value(), "written journal not read back");
        fuzz::check(journalText(*again) == written, "journal does not round-trip");
        const CallRecord recovered = recoveredRecord(*entry);
        fuzz::check(recovered.infoText.size() <= 200, "recovered info text too long");
        fuzz::check(isValidUtf8(recovered.infoText.data(), recovered.infoText.size()),
                    "recovered info text not UTF-8");
    }

    // Through the file: the reader agrees with the parser.
    const QString path = fuzz::scratchDir() + QStringLiteral("/varnoli.log.lauf");
    fuzz::writeFile(path, text.data(), size);
    const JournalRead read = readJournal(path);
    fuzz::check((read.status == JournalRead::Status::Read) == entry.has_value(),
                "reader and parser disagree");
    if (entry) {
        fuzz::check(journalText(read.entry) == journalText(*entry),
                    "reader and parser read differently");
    }
    return 0;
}
