// Feeds arbitrary bytes to the data files' readers and checks that records round-trip.
#include "fuzz_support.h"
#include "store/data_files.h"

#include <cstdint>

using namespace varnoli;

// Runs four independent passes over one input: line-end conversion, records decoded in memory, the
// same bytes loaded as both data files, and a text put into a fixed field. A failed check aborts,
// so each pass relies on the ones before it having held.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const QByteArray disk(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));

    fuzz::check(fromDiskLineEnds(toDiskLineEnds(disk)) == disk, "line ends do not round-trip");

    for (const AddressEntry& entry : decodeAddresses(disk, kAddressCapacity)) {
        (void)recordText(entry.name);
        (void)recordText(entry.number);
        const QByteArray encoded = encodeAddress(entry);
        // Two encodings are compared, not the encoding with the input: a record may be normalised
        // once, but a second pass must change nothing.
        fuzz::check(encodeAddress(decodeAddress(encoded.constData())) == encoded,
                    "address does not round-trip");
    }
    for (const OwnTariff& tariff : decodeOwnTariffs(disk, kOwnTariffMax)) {
        (void)recordText(tariff.name);
        const QByteArray encoded = encodeOwnTariff(tariff);
        fuzz::check(encodeOwnTariff(decodeOwnTariff(encoded.constData())) == encoded,
                    "tariff does not round-trip");
    }

    // Through the files, with a count taken from the input.
    const QString dir = fuzz::scratchDir();
    fuzz::writeFile(dir + QStringLiteral("/adressen.dat"), disk.constData(), size);
    fuzz::writeFile(dir + QStringLiteral("/tarife.dat"), disk.constData(), size);
    // Read as signed, so the loaders also get negative counts and counts the file cannot fill:
    // 0xFF gives -1, 0x7F gives 127.
    const int count = size == 0 ? 0 : static_cast<std::int8_t>(bytes[0]);
    DataFiles files(dir);
    files.loadAddresses(count);
    files.loadOwnTariffs(count);
    const auto all = readAllOwnTariffs(dir + QStringLiteral("/tarife.dat"));
    fuzz::check(all.has_value(), "tariff file not read");
    // SIZE_MAX lifts the limit used above, since this reader takes no count.
    fuzz::check(all->size() == decodeOwnTariffs(disk, SIZE_MAX).size(), "tariff count differs");

    // Text helpers on the input as a text.
    std::array<char, 40> field{};
    // An invalid byte becomes U+FFFD, three bytes in UTF-8, so the text can outgrow the input
    // before it is cut.
    setRecordText(field, QString::fromUtf8(disk), kAddressNameMax);
    fuzz::check(field[39] == '\0', "field not terminated");
    const QString back = recordText(field);
    fuzz::check(back.toUtf8().size() <= static_cast<qsizetype>(kAddressNameMax), "field too long");
    return 0;
}
