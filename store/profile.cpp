/*
 * Holds one section of the profile in memory and writes changes back to the file. The constructor
 * fills m_values from the text; setText changes m_values at once and queues the change in
 * m_pending, and flush merges the queue into the text and saves it. Reads are answered from
 * m_values, so they see changes not yet saved. Setting a value writes nothing by itself: the
 * public writers wrap it in beginBatch and endBatch, which nest, and the outermost end flushes.
 * Text that a write could lose is first copied to a backup file.
 */
#include "store/profile.h"

#include "engine/records.h"
#include "store/ini_text.h"
#include "store/numbers.h"
#include "store/places.h"
#include "store/safe_file.h"
#include "store/verified_write.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace varnoli {

namespace {

const QString kGroup = QLatin1String(kProfileSection);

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
        // Covers a line without "=" (-1) as well as one with nothing before it (0). Bytes that are
        // not UTF-8 turn into replacement characters on decoding, so the key no longer equals
        // itself after the round trip.
        if (equals <= 0 || QString::fromUtf8(key).toUtf8() != key) {
            return true;
        }
    }
    return false;
}

// The four flags of a side, in the order dauer, kosten, einheiten, sekunden: the values of
// DisplayField. The first flag set picks the field; none set means Seconds.
constexpr std::size_t kFieldCount = 4;

// A hand-edited profile may set several flags: with kosten and einheiten both on, index 1 wins and
// the side shows costs.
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
    // A value outside the four leaves every flag off, which firstSet turns into Seconds.
    if (const auto i = static_cast<std::size_t>(field); i < flags.size()) {
        flags[i] = true;
    }
    return flags;
}

// Window 12 gets "12.xLeft" and "12.yBottom". The cast shows a negative id as a large positive
// number, so -1 becomes 4294967295. A change here would orphan the positions already saved.
QString cornerKey(int windowId, const char* suffix) {
    return QString::number(static_cast<unsigned>(windowId)) + QLatin1String(suffix);
}

} // namespace

// The path is made absolute at once, so a later change of the current directory cannot send a
// write elsewhere.
Profile::Profile(const QString& path) : m_path(QFileInfo(path).absoluteFilePath()) {
    int error = 0;
    // The limit passed is one byte above the accepted size, so that a file too large can be told
    // from one exactly at the limit.
    std::optional<QByteArray> raw = readOwnFile(m_path, kMaxProfileBytes + 1, &error);
    if (!raw && error == ENOENT) {
        // O_EXCL: never empties a file that appeared in the meantime.
        const int fd = ::open(QFile::encodeName(m_path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            // A file just created counts as read and empty, so the profile opens without values.
            raw = QByteArray();
        } else {
            error = errno;
        }
    }
    // The object stays usable but closed: reads give nothing, and each attempt to set a value
    // reports the error kept here.
    if (!raw || raw->size() > kMaxProfileBytes) {
        m_openError = raw ? EFBIG : error;
        return;
    }
    m_text = *raw;
    const IniGroup group = parseIniGroup(m_text, kGroup);
    // Inserting replaces, so when a key stands twice in the section the later line wins. flush
    // reads its check the same way, which keeps the two comparable.
    for (const IniKey& key : group.keys) {
        m_values.insert(key.key, key.value);
    }
    // Only noted here; the copy is made by the first flush that has something to write, so a
    // profile that is merely read leaves no backup.
    m_needsBackup = group.formatError || holdsWhatAWriteDrops(m_text);
    m_open = true;
}

Profile::Profile(Profile&&) noexcept = default;
Profile& Profile::operator=(Profile&&) noexcept = default;
// Changes still pending are not written by the destructor; a flush has to come before it.
Profile::~Profile() = default;

// Saves m_text, the content as last read or written, without the pending changes. The names tried
// are ".bak", then ".bak1" to ".bak9"; when all ten are taken this fails with EEXIST, and flush
// then leaves the profile untouched.
WriteResult Profile::backUp() {
    for (int i = 0; i < 10; ++i) {
        const QString backup =
            m_path + QStringLiteral(".bak") + (i == 0 ? QString() : QString::number(i));
        struct stat st {};
        // lstat does not follow links, so even a link that points nowhere counts as a taken name.
        if (::lstat(QFile::encodeName(backup).constData(), &st) == 0) {
            continue; // an older copy stays
        }
        const WriteResult result = writeFileVerified(backup, m_text);
        if (!result) {
            tellWriteFailure(m_failures, FileKind::Profile, backup, result.error);
        }
        return result;
    }
    tellWriteFailure(m_failures, FileKind::Profile, m_path + QStringLiteral(".bak"), EEXIST);
    return {false, EEXIST};
}

void Profile::setValue(const QString& key, std::int32_t value) {
    setText(key, QString::number(value));
}

void Profile::setText(const QString& key, const QString& text) {
    if (!m_open) {
        // Only a profile that was there to open has a failure to tell.
        if (!m_path.isEmpty()) {
            tellWriteFailure(m_failures, FileKind::Profile, m_path, m_openError);
        }
        return;
    }
    m_values.insert(key, text);
    // One pending entry per key: setting 5 and then 7 before a flush leaves only the 7, placed at
    // the end of the queue.
    std::erase_if(m_pending, [&](const auto& pending) { return pending.first == key; });
    m_pending.emplace_back(key, text);
}

// On a failure m_text and m_pending stay as they were, so the next flush tries the same changes
// again, together with newer ones.
void Profile::flush() {
    if (!m_open || m_pending.empty()) {
        return;
    }
    QByteArray text = withIniValues(m_text, kGroup, m_pending);
    // Written in place, each key must read back as set; a text whose lines do not allow
    // that (a quote or a continued line running into a key) is written afresh instead.
    const IniGroup check = parseIniGroup(text, kGroup);
    QHash<QString, std::optional<QString>> readBack;
    for (const IniKey& key : check.keys) {
        readBack.insert(key.key, key.value);
    }
    // Compares the whole section, not just the changed keys, since a stray quote can swallow a
    // neighbour's line. The fresh text holds this section alone, without comments or other
    // sections, which is why it forces a backup. Keys whose value could not be read are left out
    // of it.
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
            return;
        }
        // Cleared as soon as the copy exists, so a retry after a failed write does not use up
        // another backup name.
        m_needsBackup = false;
    }
    const WriteResult result = writeFileVerified(m_path, text);
    if (!result) {
        tellWriteFailure(m_failures, FileKind::Profile, m_path, result.error);
        return;
    }
    m_text = text;
    m_pending.clear();
}

void Profile::beginBatch() {
    ++m_batchDepth;
}

// saveMainWindowPos raises the depth to 1, and each of its writes goes to 2 and back to 1 without
// saving; its own endBatch reaches 0 and flushes once for all four keys. Called without a matching
// begin, this flushes at once.
void Profile::endBatch() {
    if (m_batchDepth > 0 && --m_batchDepth > 0) {
        return;
    }
    flush();
}

// A key that is missing, one whose value could not be read and one that is no integer all give
// nothing, so callers cannot tell them apart.
std::optional<std::int64_t> Profile::readInteger(const QString& key) const {
    if (!isOpen()) {
        return std::nullopt;
    }
    const std::optional<QString> text = m_values.value(key);
    return text ? profileInteger(*text) : std::nullopt;
}

namespace {

// The full value when it fits T, else nothing: keeping only the low bytes would turn
// 4294967308 into 12.
template <typename T>
std::optional<T> fitting(std::optional<std::int64_t> value) {
    if (!value || *value < std::numeric_limits<T>::min() ||
        *value > std::numeric_limits<T>::max()) {
        return std::nullopt;
    }
    return static_cast<T>(*value);
}

} // namespace

std::optional<std::int32_t> Profile::readInt32(const QString& key) const {
    return fitting<std::int32_t>(readInteger(key));
}

std::optional<std::int16_t> Profile::readInt16(const QString& key) const {
    return fitting<std::int16_t>(readInteger(key));
}

void Profile::writeInt32(const QString& key, std::int32_t value) {
    beginBatch();
    setValue(key, value);
    endBatch();
}

void Profile::writeInt16(const QString& key, std::int16_t value) {
    writeInt32(key, value);
}

// Clamping applies only to values that fit the key's type. For an Int16 key, 40000 counts as
// absent, while a number that fits 16 bits but exceeds the key's maximum becomes that maximum. Any
// nonzero flag reads as 1, and text keys give nothing here.
std::optional<std::int32_t> Profile::readIfPresent(ProfileKey key) const {
    const ProfileKeyInfo& info = profileKeyInfo(key);
    const QString name = QLatin1String(info.name);
    switch (info.value) {
    case ProfileValue::Flag:
        if (const auto value = readInt32(name)) {
            return *value != 0 ? 1 : 0;
        }
        return std::nullopt;
    case ProfileValue::Int16:
        if (const auto value = readInt16(name)) {
            return std::clamp<std::int32_t>(*value, info.min, info.max);
        }
        return std::nullopt;
    case ProfileValue::Int32:
        break;
    case ProfileValue::Text:
        return std::nullopt;
    }
    if (const auto value = readInt32(name)) {
        return std::clamp<std::int32_t>(*value, info.min, info.max);
    }
    return std::nullopt;
}

// Flags are stored as 0 or 1; other values go in unclamped, as the key's limits are applied on
// reading.
void Profile::write(ProfileKey key, std::int32_t value) {
    const ProfileKeyInfo& info = profileKeyInfo(key);
    beginBatch();
    setValue(QLatin1String(info.name),
             info.value == ProfileValue::Flag ? (value != 0 ? 1 : 0) : value);
    endBatch();
}

std::optional<WindowPos> Profile::restoreMainWindowPos() const {
    const auto x = readIfPresent(ProfileKey::WindowLeft);
    if (!x) {
        return std::nullopt;
    }
    // The keys are written together; when the first is there the others count as there.
    return WindowPos{*x, read(ProfileKey::WindowBottom), read(ProfileKey::WindowWidth),
                     read(ProfileKey::WindowHeight)};
}

void Profile::saveMainWindowPos(const WindowPos& pos) {
    beginBatch();
    write(ProfileKey::WindowLeft, pos.x);
    write(ProfileKey::WindowBottom, pos.y);
    write(ProfileKey::WindowWidth, pos.width);
    write(ProfileKey::WindowHeight, pos.height);
    endBatch();
}

// The x value decides whether a corner was saved at all; a missing y alone counts as 0.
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

// The width decides whether there is a saved state. Apart from having to fit 32 bits, the numbers
// come back unchecked, so page, period and sortColumn may be out of range after a hand edit and
// the caller has to check them.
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
    return read(ProfileKey::LogEnabled) != 0;
}

void Profile::writeLogEnabled(bool on) {
    write(ProfileKey::LogEnabled, on ? 1 : 0);
}

std::int16_t Profile::readToneSeconds() const {
    // The cast drops the upper bits, so the key's limits have to stay within 16 bits; the two
    // counts below rely on the same.
    return static_cast<std::int16_t>(read(ProfileKey::ToneSeconds));
}

void Profile::writeToneSeconds(std::int16_t seconds) {
    write(ProfileKey::ToneSeconds, seconds);
}

bool Profile::readToneEnabled() const {
    return read(ProfileKey::ToneEnabled) != 0;
}

void Profile::writeToneEnabled(bool on) {
    write(ProfileKey::ToneEnabled, on ? 1 : 0);
}

std::int16_t Profile::readTariffCount() const {
    return static_cast<std::int16_t>(read(ProfileKey::TariffCount));
}

void Profile::writeTariffCount(std::int16_t count) {
    write(ProfileKey::TariffCount, count);
}

std::int16_t Profile::readAddressCount() const {
    return static_cast<std::int16_t>(read(ProfileKey::AddressCount));
}

void Profile::writeAddressCount(std::int16_t count) {
    write(ProfileKey::AddressCount, count);
}

// LeftCosts marks whether display options were ever saved; without it the settings stay untouched.
// Any other key that is missing keeps the flag derived from the current settings. The flags are
// gathered first and turned into one field per side only at the end, because a single flag does
// not decide the field.
void Profile::readDisplayOptions(Settings& settings) const {
    const auto leftCosts = readIfPresent(ProfileKey::LeftCosts);
    if (!leftCosts) {
        return;
    }
    std::array<bool, kFieldCount> left = flagsOf(settings.leftField);
    std::array<bool, kFieldCount> right = flagsOf(settings.rightField);
    const auto readFlag = [this](ProfileKey key, bool& flag) {
        if (const auto value = readIfPresent(key)) {
            flag = *value != 0;
        }
    };
    left[1] = *leftCosts != 0;
    readFlag(ProfileKey::RightCosts, right[1]);
    readFlag(ProfileKey::AlwaysOnTop, settings.alwaysOnTop);
    readFlag(ProfileKey::RightDuration, right[0]);
    readFlag(ProfileKey::LeftDuration, left[0]);
    readFlag(ProfileKey::RightUnits, right[2]);
    readFlag(ProfileKey::LeftUnits, left[2]);
    readFlag(ProfileKey::RightSeconds, right[3]);
    readFlag(ProfileKey::LeftSeconds, left[3]);
    readFlag(ProfileKey::StopOnRestore, settings.stopOnRestore);
    readFlag(ProfileKey::MinimizeDuringCall, settings.minimizeDuringCall);
    settings.leftField = firstSet(left);
    settings.rightField = firstSet(right);
}

// Every flag is written, also the ones that are off, so an earlier choice cannot linger: a change
// from Costs to Units stores LeftCosts=0 and LeftUnits=1. LeftCosts must stay among them, since
// reading depends on it.
void Profile::writeDisplayOptions(const Settings& settings) {
    beginBatch();
    const auto put = [this](ProfileKey key, bool flag) { write(key, flag ? 1 : 0); };
    put(ProfileKey::LeftCosts, settings.leftField == DisplayField::Costs);
    put(ProfileKey::AlwaysOnTop, settings.alwaysOnTop);
    put(ProfileKey::RightCosts, settings.rightField == DisplayField::Costs);
    put(ProfileKey::RightDuration, settings.rightField == DisplayField::Duration);
    put(ProfileKey::LeftDuration, settings.leftField == DisplayField::Duration);
    put(ProfileKey::RightUnits, settings.rightField == DisplayField::Units);
    put(ProfileKey::LeftUnits, settings.leftField == DisplayField::Units);
    put(ProfileKey::RightSeconds, settings.rightField == DisplayField::Seconds);
    put(ProfileKey::LeftSeconds, settings.leftField == DisplayField::Seconds);
    put(ProfileKey::StopOnRestore, settings.stopOnRestore);
    put(ProfileKey::MinimizeDuringCall, settings.minimizeDuringCall);
    endBatch();
}

CostLimits Profile::readCostLimits() const {
    CostLimits limits;
    limits.callCents = read(ProfileKey::CallCostLimit);
    limits.callMinutes = read(ProfileKey::CallMinutesLimit);
    limits.budgetCents = read(ProfileKey::Budget);
    limits.periodStartDay = read(ProfileKey::PeriodStartDay);
    limits.warnPercent = read(ProfileKey::WarnPercent);
    // A second clamping, over the limits as a set, after each value was read by its own key.
    return clampedCostLimits(limits);
}

void Profile::writeCostLimits(const CostLimits& limits) {
    ProfileBatch batch(this);
    write(ProfileKey::CallCostLimit, limits.callCents);
    write(ProfileKey::CallMinutesLimit, limits.callMinutes);
    write(ProfileKey::Budget, limits.budgetCents);
    write(ProfileKey::PeriodStartDay, limits.periodStartDay);
    write(ProfileKey::WarnPercent, limits.warnPercent);
    batch.finish();
}

// Gives the text unchecked, and nothing both for a closed profile and for a missing key.
std::optional<QString> Profile::readText(ProfileKey key) const {
    if (!isOpen()) {
        return std::nullopt;
    }
    return m_values.value(QLatin1String(profileKeyInfo(key).name));
}

void Profile::writeText(ProfileKey key, const QString& text) {
    beginBatch();
    setText(QLatin1String(profileKeyInfo(key).name), text);
    endBatch();
}

// Each value is judged by itself: one that fails its check keeps the default from LineSettings,
// and the others are still taken. The numbers are cast to their enums only after the range check.
LineSettings Profile::readLineSettings() const {
    LineSettings line;
    if (const std::int32_t source = read(ProfileKey::LineSource); source >= 0 && source <= 2) {
        line.source = static_cast<LineSource>(source);
    }
    if (const std::int32_t port = read(ProfileKey::MonitorPort); isValidPort(port)) {
        line.port = port;
    }
    if (const std::int32_t zone = read(ProfileKey::UnknownZone); zone >= 0 && zone <= 3) {
        line.unknownZone = static_cast<TariffZone>(zone);
    }
    // A hand-edited value that the dialog would refuse is not taken.
    if (const auto host = readText(ProfileKey::MonitorHost); host && isValidHost(*host)) {
        line.host = *host;
    }
    if (const auto own = readText(ProfileKey::OwnNumbers); own && isValidOwnNumbers(*own)) {
        line.ownNumbers = *own;
    }
    if (const auto code = readText(ProfileKey::AreaCode); code && isValidAreaCode(*code)) {
        line.areaCode = *code;
    }
    return line;
}

void Profile::writeLineSettings(const LineSettings& line) {
    ProfileBatch batch(this);
    write(ProfileKey::LineSource, static_cast<std::int32_t>(line.source));
    writeText(ProfileKey::MonitorHost, line.host);
    write(ProfileKey::MonitorPort, line.port);
    writeText(ProfileKey::OwnNumbers, line.ownNumbers);
    writeText(ProfileKey::AreaCode, line.areaCode);
    write(ProfileKey::UnknownZone, static_cast<std::int32_t>(line.unknownZone));
    batch.finish();
}

// Display options may be left as they are, but the five values after them are assigned in any
// case, so whatever the caller had put there is overwritten.
void Profile::readStartupSettings(Settings& settings) const {
    readDisplayOptions(settings);
    settings.logEnabled = readLogEnabled();
    settings.toneSeconds = readToneSeconds();
    settings.toneEnabled = readToneEnabled();
    settings.tariffCount = readTariffCount();
    settings.addressCount = readAddressCount();
}

// A readable profile in the current directory comes first, then the one in the program directory.
// If neither exists, the constructor creates an empty one in the latter.
Profile openProfile() {
    return Profile(findBesideProgram(QString::fromLatin1(kProfileFileName)));
}

} // namespace varnoli
