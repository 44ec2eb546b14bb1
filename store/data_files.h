#pragma once

#include "engine/export.h"
#include "engine/records.h"
#include "store/verified_write.h"
#include "store/write_failures.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace varnoli {

inline constexpr std::size_t kAddressRecordSize = 62;
inline constexpr std::size_t kOwnTariffRecordSize = 232;
// Longest texts in bytes, the terminating zero not counted.
inline constexpr std::size_t kAddressNameMax = 39;
inline constexpr std::size_t kAddressNumberMax = 19;
inline constexpr std::size_t kTariffNameMax = 38;

// Byte-for-byte record layouts, little-endian on any host. Text fields are written with
// zeros behind their terminator; on decoding, the last byte of a text field is forced to
// zero so that a field is always terminated, and a tariff's hour whose length or price is
// negative, infinite or NaN is decoded as 0 and 0, an hour no call can be metered by.
QByteArray encodeAddress(const AddressEntry& entry);
AddressEntry decodeAddress(const char* bytes); // kAddressRecordSize bytes
VARNOLI_CORE_EXPORT QByteArray encodeOwnTariff(const OwnTariff& tariff);
OwnTariff decodeOwnTariff(const char* bytes); // kOwnTariffRecordSize bytes

// The line-end translation of the data files: 10 is stored as 13 10, 13 10 read as 10.
VARNOLI_CORE_EXPORT QByteArray toDiskLineEnds(const QByteArray& records);
QByteArray fromDiskLineEnds(const QByteArray& disk);

// The text of a fixed field up to its terminator: UTF-8, or code page 850 when it is not
// valid UTF-8.
template <std::size_t N>
QString recordText(const std::array<char, N>& field);
// Sets a fixed field to text cut to maxBytes (at most N - 1) of UTF-8 at a character
// boundary, zeros behind it.
template <std::size_t N>
void setRecordText(std::array<char, N>& field, const QString& text, std::size_t maxBytes);

VARNOLI_CORE_EXPORT QString recordTextOf(const char* field, std::size_t size);
// The tariff with its name as UTF-8, as the meter puts it into the info field; older files
// hold names in code page 850.
VARNOLI_CORE_EXPORT OwnTariff withUtf8Name(OwnTariff tariff);
VARNOLI_CORE_EXPORT void setRecordTextOf(char* field, std::size_t size, const QString& text,
                                         std::size_t maxBytes);

template <std::size_t N>
QString recordText(const std::array<char, N>& field) {
    return recordTextOf(field.data(), N);
}

template <std::size_t N>
void setRecordText(std::array<char, N>& field, const QString& text, std::size_t maxBytes) {
    setRecordTextOf(field.data(), N, text, maxBytes);
}

// The address book and the own tariffs in memory and their files "adressen.dat" and
// "tarife.dat". Counts are clamped to 0..29 and 0..15; a file that holds fewer records than
// asked for fills only the records it holds; a file that cannot be read leaves the array
// as it is. Files are replaced atomically, so a failed save keeps the old file.
class VARNOLI_CORE_EXPORT DataFiles {
public:
    using Addresses = std::array<AddressEntry, kAddressCapacity>;
    using OwnTariffs = std::array<OwnTariff, kOwnTariffPlaces>;

    // The folder of the two files. Empty: each file is looked up with findDataFile the first
    // time it is used and stays there for the run, so it is written back where it was read.
    explicit DataFiles(QString directory = {});

    Addresses& addresses() { return m_addresses; }
    const Addresses& addresses() const { return m_addresses; }
    OwnTariffs& ownTariffs() { return m_ownTariffs; }
    const OwnTariffs& ownTariffs() const { return m_ownTariffs; }

    // Told of each save that fails; nullptr: none is.
    void setWriteFailureSink(WriteFailureSink* sink) { m_failures = sink; }

    QString addressesPath() const;
    QString ownTariffsPath() const;

    // A load gives whether the file could be read. A save that fails keeps the old file and
    // is told to the sink, the one channel of its outcome.
    void saveAddresses(int count) const;
    bool loadAddresses(int count);
    void saveOwnTariffs(int count) const;
    bool loadOwnTariffs(int count);

private:
    QString pathOf(const char* name, QString& lookedUp) const;

    QString m_directory;
    mutable QString m_addressesPath;
    mutable QString m_ownTariffsPath;
    WriteFailureSink* m_failures = nullptr;
    Addresses m_addresses{};
    OwnTariffs m_ownTariffs{};
};

// The records that raw file bytes hold, at most maxCount, after undoing the line-end
// translation; only whole records.
std::vector<AddressEntry> decodeAddresses(const QByteArray& disk, std::size_t maxCount);
std::vector<OwnTariff> decodeOwnTariffs(const QByteArray& disk, std::size_t maxCount);

// Every whole own tariff that the file at path holds; nullopt when it cannot be read.
VARNOLI_CORE_EXPORT std::optional<std::vector<OwnTariff>> readAllOwnTariffs(const QString& path);

} // namespace varnoli
