#include "store/profile.h"

#include "engine/records.h"
#include "store/places.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <array>

namespace varnoli {

namespace {

const QString kGroup = QStringLiteral("Varnoli");

// A profile is a few hundred bytes; a larger one is not looked through, only copied aside.
constexpr qint64 kMaxInspectedBytes = 1 << 20;

// Whether the file holds lines that QSettings would drop when it writes the file back:
// comments, lines without "=", keys that are not UTF-8.
bool holdsWhatAWriteDrops(const QByteArray& raw) {
    for (QByteArray line : raw.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || (line.startsWith('[') && line.endsWith(']'))) {
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = line.left(equals);
        if (equals <= 0 || QString::fromUtf8(key).toUtf8() != key) {
            return true;
        }
    }
    return false;
}

// A decimal integer of any width; what does not fit 64 bits or is not a number is missing.
std::optional<std::uint64_t> parseInteger(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    const QString text = value.toString().trimmed();
    bool ok = false;
    const qlonglong signedValue = text.toLongLong(&ok, 10);
    if (ok) {
        return static_cast<std::uint64_t>(signedValue);
    }
    const qulonglong unsignedValue = text.toULongLong(&ok, 10);
    if (ok && !text.startsWith(QLatin1Char('-'))) {
        return static_cast<std::uint64_t>(unsignedValue);
    }
    return std::nullopt;
}

std::int16_t clampCount(std::int16_t count, int capacity) {
    return static_cast<std::int16_t>(std::clamp<int>(count, 0, capacity));
}

// The four flags of a side, in the order dauer, kosten, einheiten, sekunden: the values of
// DisplayField. The first flag set picks the field; none set means Seconds.
constexpr std::size_t kFieldCount = 4;

DisplayField firstSet(const std::array<bool, kFieldCount>& flags) {
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (flags[i]) {
            return static_cast<DisplayField>(i);
        }
    }
    return DisplayField::Seconds;
}

std::array<bool, kFieldCount> flagsOf(DisplayField field) {
    std::array<bool, kFieldCount> flags{};
    if (const auto i = static_cast<std::size_t>(field); i < flags.size()) {
        flags[i] = true;
    }
    return flags;
}

QString cornerKey(int windowId, const char* suffix) {
    return QString::number(static_cast<unsigned>(windowId)) + QLatin1String(suffix);
}

} // namespace

Profile::Profile(const QString& path) : m_path(QFileInfo(path).absoluteFilePath()) {
    QFile file(m_path);
    if (!QFileInfo::exists(m_path)) {
        // NewOnly: never truncates a file that appeared in the meantime.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return;
        }
        file.close();
    }
    if (!QFileInfo(m_path).isFile() || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray raw = file.read(kMaxInspectedBytes);
    file.close();
    auto settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    if (settings->status() == QSettings::AccessError) {
        return;
    }
    // Before the first write such a profile is copied aside, so that nothing in it is lost.
    m_needsBackup = settings->status() == QSettings::FormatError || holdsWhatAWriteDrops(raw) ||
                    file.size() > kMaxInspectedBytes;
    settings->beginGroup(kGroup);
    m_settings = std::move(settings);
}

Profile::Profile(Profile&&) noexcept = default;
Profile& Profile::operator=(Profile&&) noexcept = default;
Profile::~Profile() = default;

bool Profile::writable() {
    if (!isOpen()) {
        return false;
    }
    for (int i = 0; i < 10 && m_needsBackup; ++i) {
        const QString backup =
            m_path + QStringLiteral(".bak") + (i == 0 ? QString() : QString::number(i));
        m_needsBackup = !QFile::copy(m_path, backup);
    }
    return !m_needsBackup;
}

void Profile::sync() {
    m_settings->sync();
}

std::optional<std::int32_t> Profile::readInt32(const QString& key) const {
    if (!isOpen()) {
        return std::nullopt;
    }
    const auto value = parseInteger(m_settings->value(key));
    if (!value) {
        return std::nullopt;
    }
    // Only the low four bytes, as a read into a 4-byte buffer would take.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

std::optional<std::int16_t> Profile::readInt16(const QString& key) const {
    if (!isOpen()) {
        return std::nullopt;
    }
    const auto value = parseInteger(m_settings->value(key));
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(*value));
}

void Profile::writeInt32(const QString& key, std::int32_t value) {
    if (!writable()) {
        return;
    }
    m_settings->setValue(key, QString::number(value));
    sync();
}

void Profile::writeInt16(const QString& key, std::int16_t value) {
    writeInt32(key, value);
}

std::optional<WindowPos> Profile::restoreMainWindowPos() const {
    const auto x = readInt32(QStringLiteral("Window.xLeft"));
    if (!x) {
        return std::nullopt;
    }
    // The keys are written together; when the first is there the others count as there.
    return WindowPos{*x, readInt32(QStringLiteral("Window.yBottom")).value_or(0),
                     readInt32(QStringLiteral("Window.xRight")).value_or(0),
                     readInt32(QStringLiteral("Window.yTop")).value_or(0)};
}

void Profile::saveMainWindowPos(const WindowPos& pos) {
    if (!writable()) {
        return;
    }
    m_settings->setValue(QStringLiteral("Window.xLeft"), QString::number(pos.x));
    m_settings->setValue(QStringLiteral("Window.yBottom"), QString::number(pos.y));
    m_settings->setValue(QStringLiteral("Window.xRight"), QString::number(pos.width));
    m_settings->setValue(QStringLiteral("Window.yTop"), QString::number(pos.height));
    sync();
}

std::optional<WindowCorner> Profile::restoreWindowCorner(int windowId) const {
    const auto x = readInt32(cornerKey(windowId, ".xLeft"));
    if (!x) {
        return std::nullopt;
    }
    return WindowCorner{*x, readInt32(cornerKey(windowId, ".yBottom")).value_or(0)};
}

void Profile::saveWindowCorner(int windowId, const WindowCorner& corner) {
    if (!writable()) {
        return;
    }
    m_settings->setValue(cornerKey(windowId, ".xLeft"), QString::number(corner.x));
    m_settings->setValue(cornerKey(windowId, ".yBottom"), QString::number(corner.y));
    sync();
}

bool Profile::readLogEnabled() const {
    return readInt32(QStringLiteral("mitlogen")).value_or(0) != 0;
}

void Profile::writeLogEnabled(bool on) {
    writeInt32(QStringLiteral("mitlogen"), on ? 1 : 0);
}

std::int16_t Profile::readToneSeconds() const {
    // Written as four bytes, read back as the low two.
    return readInt16(QStringLiteral("ton")).value_or(0);
}

void Profile::writeToneSeconds(std::int16_t seconds) {
    writeInt32(QStringLiteral("ton"), seconds);
}

bool Profile::readToneEnabled() const {
    return readInt32(QStringLiteral("tonan")).value_or(0) != 0;
}

void Profile::writeToneEnabled(bool on) {
    writeInt32(QStringLiteral("tonan"), on ? 1 : 0);
}

std::int16_t Profile::readTariffCount() const {
    return clampCount(readInt16(QStringLiteral("eigene")).value_or(0), kOwnTariffMax);
}

void Profile::writeTariffCount(std::int16_t count) {
    writeInt16(QStringLiteral("eigene"), count);
}

std::int16_t Profile::readAddressCount() const {
    return clampCount(readInt16(QStringLiteral("adressen")).value_or(0), kAddressCapacity);
}

void Profile::writeAddressCount(std::int16_t count) {
    writeInt16(QStringLiteral("adressen"), count);
}

void Profile::readDisplayOptions(Settings& settings) const {
    const auto leftCosts = readInt32(QStringLiteral("lkosten"));
    if (!leftCosts) {
        return;
    }
    std::array<bool, kFieldCount> left = flagsOf(settings.leftField);
    std::array<bool, kFieldCount> right = flagsOf(settings.rightField);
    const auto readFlag = [this](const char* key, bool& flag) {
        if (const auto value = readInt32(QLatin1String(key))) {
            flag = *value != 0;
        }
    };
    left[1] = *leftCosts != 0;
    readFlag("rkosten", right[1]);
    readFlag("vordergrund", settings.alwaysOnTop);
    readFlag("rdauer", right[0]);
    readFlag("ldauer", left[0]);
    readFlag("reinheiten", right[2]);
    readFlag("leinheiten", left[2]);
    readFlag("rsekunden", right[3]);
    readFlag("lsekunden", left[3]);
    readFlag("stoppen", settings.stopOnRestore);
    readFlag("minimieren", settings.minimizeDuringCall);
    settings.leftField = firstSet(left);
    settings.rightField = firstSet(right);
}

void Profile::writeDisplayOptions(const Settings& settings) {
    if (!writable()) {
        return;
    }
    const auto put = [this](const char* key, bool flag) {
        m_settings->setValue(QLatin1String(key), QString::number(flag ? 1 : 0));
    };
    put("lkosten", settings.leftField == DisplayField::Costs);
    put("vordergrund", settings.alwaysOnTop);
    put("rkosten", settings.rightField == DisplayField::Costs);
    put("rdauer", settings.rightField == DisplayField::Duration);
    put("ldauer", settings.leftField == DisplayField::Duration);
    put("reinheiten", settings.rightField == DisplayField::Units);
    put("leinheiten", settings.leftField == DisplayField::Units);
    put("rsekunden", settings.rightField == DisplayField::Seconds);
    put("lsekunden", settings.leftField == DisplayField::Seconds);
    put("stoppen", settings.stopOnRestore);
    put("minimieren", settings.minimizeDuringCall);
    sync();
}

void Profile::readStartupSettings(Settings& settings) const {
    readDisplayOptions(settings);
    settings.logEnabled = readLogEnabled();
    settings.toneSeconds = readToneSeconds();
    settings.toneEnabled = readToneEnabled();
    settings.tariffCount = readTariffCount();
    settings.addressCount = readAddressCount();
}

Profile openProfile() {
    return Profile(findBesideProgram(QString::fromLatin1(kProfileFileName)));
}

} // namespace varnoli
