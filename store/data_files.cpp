/*
 * Turns addresses and tariffs into fixed-size records and back, and moves the two arrays of
 * DataFiles between memory and disk. A save encodes the first n entries one behind the other,
 * stores 10 as 13 10 and hands the result to the verified write; a load reads a bounded piece of
 * the file, undoes the translation and then cuts it into records. That order matters: a binary
 * value may contain a byte 10, so record offsets hold only without the translation. Load and save
 * share the looked-up paths.
 */
#include "store/data_files.h"

#include "store/places.h"
#include "store/safe_file.h"
#include "store/text_codec.h"

#include <QDir>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace varnoli {

namespace {

static_assert(std::numeric_limits<float>::is_iec559, "records hold IEEE 754 floats");

void putU16(char* out, std::uint16_t v) {
    out[0] = static_cast<char>(v & 0xFF);
    out[1] = static_cast<char>(v >> 8);
}

void putU32(char* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

std::uint16_t getU16(const char* in) {
    // char may be signed: without the cast to an unsigned byte, 0xF0 would widen to a negative
    // number and set the upper bits of the result.
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(in[0]) |
                                      (static_cast<std::uint8_t>(in[1]) << 8));
}

std::uint32_t getU32(const char* in) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<std::uint8_t>(in[i]);
    }
    return v;
}

// Up to the terminator, zeros behind it; the last byte is always a terminator.
template <std::size_t N>
void putText(char* out, const std::array<char, N>& field) {
    // The search stops one short of the end: a field of 40 with no zero in its first 39 bytes
    // gives used = 39, and the last byte is still written as zero.
    const auto* end = std::find(field.begin(), field.end() - 1, '\0');
    const auto used = static_cast<std::size_t>(end - field.begin());
    std::memcpy(out, field.data(), used);
    std::memset(out + used, 0, N - used);
}

template <std::size_t N>
void getText(std::array<char, N>& field, const char* in) {
    std::memcpy(field.data(), in, N);
    field[N - 1] = '\0';
}

template <typename Record, std::size_t Size, Record (*decode)(const char*)>
std::vector<Record> decodeRecords(const QByteArray& disk, std::size_t maxCount) {
    const QByteArray records = fromDiskLineEnds(disk);
    // Integer division drops a cut record at the end: 130 bytes of 62-byte records give 2, and the
    // 6 bytes left are ignored.
    const std::size_t count = std::min(maxCount, static_cast<std::size_t>(records.size()) / Size);
    std::vector<Record> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(decode(records.constData() + i * Size));
    }
    return out;
}

std::size_t clampCount(int count, int capacity) {
    return static_cast<std::size_t>(std::clamp(count, 0, capacity));
}

// Enough raw bytes for count records even if every byte was stored as 13 10, and one more
// so that a pair cut at the end cannot be taken for a lone 13 inside what is needed.
std::optional<QByteArray> readRaw(const QString& path, std::size_t count, std::size_t size) {
    return readOwnFile(path, static_cast<qint64>(2 * count * size + 2));
}

} // namespace

std::vector<AddressEntry> decodeAddresses(const QByteArray& disk, std::size_t maxCount) {
    return decodeRecords<AddressEntry, kAddressRecordSize, decodeAddress>(disk, maxCount);
}

std::vector<OwnTariff> decodeOwnTariffs(const QByteArray& disk, std::size_t maxCount) {
    return decodeRecords<OwnTariff, kOwnTariffRecordSize, decodeOwnTariff>(disk, maxCount);
}

DataFiles::DataFiles(QString directory) : m_directory(std::move(directory)) {}

// With a fixed folder the path is built afresh and lookedUp stays untouched. Otherwise lookedUp is
// the caller's cache, a mutable member, so that the const getters and saves can fill it. While it
// is empty, the next call looks again.
QString DataFiles::pathOf(const char* name, QString& lookedUp) const {
    if (!m_directory.isEmpty()) {
        return QDir(m_directory).filePath(QString::fromLatin1(name));
    }
    if (lookedUp.isEmpty()) {
        lookedUp = findDataFile(QString::fromLatin1(name));
    }
    return lookedUp;
}

QString DataFiles::addressesPath() const {
    return pathOf(kAddressFileName, m_addressesPath);
}

QString DataFiles::ownTariffsPath() const {
    return pathOf(kTariffFileName, m_ownTariffsPath);
}

// A count of 0 or less asks for an empty file, so the count must be that of the entries to keep,
// not of those changed.
void DataFiles::saveAddresses(int count) const {
    QByteArray records;
    const std::size_t n = clampCount(count, kAddressCapacity);
    for (std::size_t i = 0; i < n; ++i) {
        records += encodeAddress(m_addresses[i]);
    }
    const WriteResult result = writeFileVerified(addressesPath(), toDiskLineEnds(records));
    if (!result) {
        tellWriteFailure(m_failures, FileKind::Addresses, addressesPath(), result.error);
    }
}

bool DataFiles::loadAddresses(int count) {
    const std::size_t n = clampCount(count, kAddressCapacity);
    const auto raw = readRaw(addressesPath(), n, kAddressRecordSize);
    if (!raw) {
        return false;
    }
    // Decoded apart from the array, which changes only after a successful read. Entries behind the
    // last record read keep what they held before, so a short file does not clear them.
    const std::vector<AddressEntry> entries = decodeAddresses(*raw, n);
    std::copy(entries.begin(), entries.end(), m_addresses.begin());
    return true;
}

void DataFiles::saveOwnTariffs(int count) const {
    QByteArray records;
    const std::size_t n = clampCount(count, kOwnTariffMax);
    for (std::size_t i = 0; i < n; ++i) {
        records += encodeOwnTariff(m_ownTariffs[i]);
    }
    const WriteResult result = writeFileVerified(ownTariffsPath(), toDiskLineEnds(records));
    if (!result) {
        tellWriteFailure(m_failures, FileKind::OwnTariffs, ownTariffsPath(), result.error);
    }
}

bool DataFiles::loadOwnTariffs(int count) {
    const std::size_t n = clampCount(count, kOwnTariffMax);
    const auto raw = readRaw(ownTariffsPath(), n, kOwnTariffRecordSize);
    if (!raw) {
        return false;
    }
    const std::vector<OwnTariff> tariffs = decodeOwnTariffs(*raw, n);
    std::copy(tariffs.begin(), tariffs.end(), m_ownTariffs.begin());
    return true;
}

QByteArray encodeAddress(const AddressEntry& entry) {
    QByteArray out(static_cast<qsizetype>(kAddressRecordSize), '\0');
    putText(out.data(), entry.name);
    putText(out.data() + 40, entry.number);
    // The cast keeps the bit pattern of a negative zone: -1 is stored as FF FF and comes back as
    // -1 through the cast to int16_t in decodeAddress.
    putU16(out.data() + 60, static_cast<std::uint16_t>(entry.zone));
    return out;
}

AddressEntry decodeAddress(const char* bytes) {
    AddressEntry entry;
    getText(entry.name, bytes);
    getText(entry.number, bytes + 40);
    entry.zone = static_cast<std::int16_t>(getU16(bytes + 60));
    return entry;
}

QByteArray encodeOwnTariff(const OwnTariff& tariff) {
    QByteArray out(static_cast<qsizetype>(kOwnTariffRecordSize), '\0');
    putText(out.data(), tariff.name);
    char* slot = out.data() + 40;
    for (const TariffSlot& s : tariff.hours) {
        putU32(slot, std::bit_cast<std::uint32_t>(s.unitSeconds));
        putU32(slot + 4, std::bit_cast<std::uint32_t>(s.unitPrice));
        slot += 8;
    }
    return out;
}

OwnTariff decodeOwnTariff(const char* bytes) {
    OwnTariff tariff;
    getText(tariff.name, bytes);
    const char* slot = bytes + 40;
    for (TariffSlot& s : tariff.hours) {
        s.unitSeconds = std::bit_cast<float>(getU32(slot));
        s.unitPrice = std::bit_cast<float>(getU32(slot + 4));
        slot += 8;
        const auto sound = [](float v) { return std::isfinite(v) && v >= 0.0F; };
        if (!sound(s.unitSeconds) || !sound(s.unitPrice)) {
            // A negative or non-finite length or price would meter nonsense: the hour is
            // unusable, as one of length 0 is.
            s = TariffSlot{};
        }
        // No "-0.00" in the editor's list.
        s.unitSeconds += 0.0F;
        // -0.0 passes the check above, as it compares equal to 0; adding +0.0 turns it into +0.0
        // and leaves other values alone.
        s.unitPrice += 0.0F;
    }
    return tariff;
}

// Works on all bytes, binary ones included: a zone of 10 is stored as 13 10 0. A 13 10 within a
// record becomes 13 13 10, from which fromDiskLineEnds drops the second 13 and gets 13 10 back.
QByteArray toDiskLineEnds(const QByteArray& records) {
    QByteArray out;
    out.reserve(records.size() + records.count('\n'));
    for (const char c : records) {
        if (c == '\n') {
            out.append('\r');
        }
        out.append(c);
    }
    return out;
}

QByteArray fromDiskLineEnds(const QByteArray& disk) {
    QByteArray out;
    out.reserve(disk.size());
    const qsizetype n = disk.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (disk[i] == '\r' && i + 1 < n && disk[i + 1] == '\n') {
            continue;
        }
        out.append(disk[i]);
    }
    return out;
}

// Code page 850 holds an umlaut in one byte, UTF-8 in two, so a long old name can grow past 38
// bytes and lose its last characters.
OwnTariff withUtf8Name(OwnTariff tariff) {
    setRecordText(tariff.name, recordText(tariff.name), kTariffNameMax);
    return tariff;
}

QString recordTextOf(const char* field, std::size_t size) {
    const char* end = std::find(field, field + size, '\0');
    return decodeStoredText(field, static_cast<std::size_t>(end - field));
}

void setRecordTextOf(char* field, std::size_t size, const QString& text, std::size_t maxBytes) {
    if (size == 0) {
        return;
    }
    // A zero inside the text would end it early anyway; cut there.
    const QString upToZero = text.left(text.indexOf(QChar(u'\0')));
    // left() gives the whole text for the -1 that a search without a hit returns. At most size - 1
    // bytes are asked for, so the zeros set next leave a terminator.
    const QByteArray bytes = cutUtf8(upToZero, std::min(maxBytes, size - 1));
    std::memset(field, 0, size);
    std::memcpy(field, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::optional<std::vector<OwnTariff>> readAllOwnTariffs(const QString& path) {
    const auto disk = readOwnFile(path);
    if (!disk) {
        return std::nullopt;
    }
    // The file's size is the only limit here. A file without a whole record gives an empty list,
    // which differs from the nullopt of a failed read.
    return decodeOwnTariffs(*disk, std::numeric_limits<std::size_t>::max());
}

} // namespace varnoli
