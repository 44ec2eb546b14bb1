#include "store/profile.h"

#include "engine/records.h"
#include "store/ini_text.h"
#include "store/numbers.h"
#include "store/places.h"
#include "store/safe_file.h"
#include "store/verified_write.h"
#include "store/write_failures.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnoli {

namespace {

const QString kGroup = QStringLiteral("Varnoli");

// A profile is a few hundred bytes; a far larger file is not taken for one.
constexpr qint64 kMaxProfileBytes = 16 << 20;

// Whether the file holds lines that the writer of earlier versions dropped: comments, lines
// without "=", keys that are not UTF-8.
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
    int error = 0;
    std::optional<QByteArray> raw = readOwnFile(m_path, kMaxProfileBytes + 1, &error);
    if (!raw && error == ENOENT) {
        // O_EXCL: never empties a file that appeared in the meantime.
        const int fd = ::open(QFile::encodeName(m_path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            raw = QByteArray();
        } else {
            error = errno;
        }
    }
    if (!raw || raw->size() > kMaxProfileBytes) {
        m_openError = raw ? EFBIG : error;
        return;
    }
    m_text = *raw;
    const IniGroup group = parseIniGroup(m_text, kGroup);
    for (const IniKey& key : group.keys) {
        m_values.insert(key.key, key.value);
    }
    m_needsBackup = group.formatError || holdsWhatAWriteDrops(m_text);
    m_open = true;
}

Profile::Profile(Profile&&) noexcept = default;
Profile& Profile::operator=(Profile&&) noexcept = default;
Profile::~Profile() = default;

bool Profile::backUp() {
    for (int i = 0; i < 10; ++i) {
        const QString backup =
            m_path + QStringLiteral(".bak") + (i == 0 ? QString() : QString::number(i));
        struct stat st {};
        if (::lstat(QFile::encodeName(backup).constData(), &st) == 0) {
            continue; // an older copy stays
        }
        const WriteResult result = writeFileVerified(backup, m_text);
        if (!result) {
            reportWriteFailure(FileKind::Profile, backup, result.error);
            return false;
        }
        return true;
    }
    reportWriteFailure(FileKind::Profile, m_path + QStringLiteral(".bak"), EEXIST);
    return false;
}

void Profile::setValue(const QString& key, std::int32_t value) {
    if (!m_open) {
        // Only a profile that was there to open has a failure to tell.
        if (!m_path.isEmpty()) {
            reportWriteFailure(FileKind::Profile, m_path, m_openError);
        }
        return;
    }
    const QString text = QString::number(value);
    m_values.insert(key, text);
    std::erase_if(m_pending, [&](const auto& pending) { return pending.first == key; });
    m_pending.emplace_back(key, text);
}

bool Profile::flush() {
    if (!m_open || m_pending.empty()) {
        return m_pending.empty();
    }
    QByteArray text = withIniValues(m_text, kGroup, m_pending);
    // Written in place, each key must read back as set; a text whose lines do not allow
    // that (a quote or a continued line running into a key) is written afresh instead.
    const IniGroup check = parseIniGroup(text, kGroup);
    QHash<QString, std::optional<QString>> readBack;
    for (const IniKey& key : check.keys) {
        readBack.insert(key.key, key.value);
    }
    if (readBack != m_values) {
        m_needsBackup = true;
        text = "[" + kGroup.toUtf8() + "]\n";
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
            if (it.value()) {
                text += iniLine(it.key(), *it.value()) + '\n';
            }
        }
    }
    if (m_needsBackup) {
        if (!backUp()) {
            return false;
        }
        m_needsBackup = false;
    }
    const WriteResult result = writeFileVerified(m_path, text);
    if (!result) {
        reportWriteFailure(FileKind::Profile, m_path, result.error);
        return false;
    }
    m_text = text;
    m_pending.clear();
    return true;
}

void Profile::beginBatch() {
    ++m_batchDepth;
}

bool Profile::endBatch() {
    if (m_batchDepth > 0 && --m_batchDepth > 0) {
        return m_pending.empty();
    }
    return flush();
}

std::optional<std::uint64_t> Profile::readInteger(const QString& key) const {
    if (!isOpen()) {
        return std::nullopt;
    }
    const std::optional<QString> text = m_values.value(key);
    return text ? profileInteger(*text) : std::nullopt;
}

std::optional<std::int32_t> Profile::readInt32(const QString& key) const {
    // Only the low four bytes, as a read into a 4-byte buffer would take.
    const auto value = readInteger(key);
    return value ? std::optional(static_cast<std::int32_t>(static_cast<std::uint32_t>(*value)))
                 : std::nullopt;
}

std::optional<std::int16_t> Profile::readInt16(const QString& key) const {
    const auto value = readInteger(key);
    return value ? std::optional(static_cast<std::int16_t>(static_cast<std::uint16_t>(*value)))
                 : std::nullopt;
}

void Profile::writeInt32(const QString& key, std::int32_t value) {
    beginBatch();
    setValue(key, value);
    endBatch();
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
    beginBatch();
    setValue(QStringLiteral("Window.xLeft"), pos.x);
    setValue(QStringLiteral("Window.yBottom"), pos.y);
    setValue(QStringLiteral("Window.xRight"), pos.width);
    setValue(QStringLiteral("Window.yTop"), pos.height);
    endBatch();
}

std::optional<WindowCorner> Profile::restoreWindowCorner(int windowId) const {
    const auto x = readInt32(cornerKey(windowId, ".xLeft"));
    if (!x) {
        return std::nullopt;
    }
    return WindowCorner{*x, readInt32(cornerKey(windowId, ".yBottom")).value_or(0)};
}

void Profile::saveWindowCorner(int windowId, const WindowCorner& corner) {
    beginBatch();
    setValue(cornerKey(windowId, ".xLeft"), corner.x);
    setValue(cornerKey(windowId, ".yBottom"), corner.y);
    endBatch();
}

std::optional<InsightWindowState> Profile::restoreInsightWindow(const QString& name) const {
    const auto key = [&name](const char* field) {
        return name + QLatin1Char('.') + QLatin1String(field);
    };
    const auto width = readInt32(key("width"));
    if (!width) {
        return std::nullopt;
    }
    InsightWindowState state;
    state.width = *width;
    state.x = readInt32(key("x")).value_or(0);
    state.y = readInt32(key("y")).value_or(0);
    state.height = readInt32(key("height")).value_or(0);
    state.page = readInt32(key("page")).value_or(0);
    state.period = readInt32(key("period")).value_or(0);
    state.sortColumn = readInt32(key("sortColumn")).value_or(-1);
    state.descending = readInt32(key("descending")).value_or(0) != 0;
    return state;
}

void Profile::saveInsightWindow(const QString& name, const InsightWindowState& state) {
    const auto key = [&name](const char* field) {
        return name + QLatin1Char('.') + QLatin1String(field);
    };
    beginBatch();
    setValue(key("x"), state.x);
    setValue(key("y"), state.y);
    setValue(key("width"), state.width);
    setValue(key("height"), state.height);
    setValue(key("page"), state.page);
    setValue(key("period"), state.period);
    setValue(key("sortColumn"), state.sortColumn);
    setValue(key("descending"), state.descending ? 1 : 0);
    endBatch();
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
    beginBatch();
    const auto put = [this](const char* key, bool flag) {
        setValue(QLatin1String(key), flag ? 1 : 0);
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
    endBatch();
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
