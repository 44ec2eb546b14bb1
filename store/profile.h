#pragma once

#include "engine/cost_alarm.h"
#include "engine/export.h"
#include "engine/records.h"
#include "engine/types.h"
#include "store/line_settings.h"
#include "store/verified_write.h"
#include "store/write_failures.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace varnoli {

// Positions as the profile keeps them: pixels, origin at the bottom-left corner of the
// screen, (x, y) the window's bottom-left corner.
struct WindowPos {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const WindowPos&, const WindowPos&) = default;
};

struct WindowCorner {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const WindowCorner&, const WindowCorner&) = default;
};

// What "Auswertung" and "Kosten berechnen" keep between openings, under "<name>.<key>":
// the frame's top-left corner and the size in the screen's pixels as the window system
// reports them (not the corner from the bottom that the other windows keep), the page shown,
// the period (year * 100 + month, 0 for all) and the sorted column (-1 for none).
struct InsightWindowState {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t page = 0;
    std::int32_t period = 0;
    std::int32_t sortColumn = -1;
    bool descending = false;
    friend bool operator==(const InsightWindowState&, const InsightWindowState&) = default;
};

// The values the profile holds for the program's state, with their defaults when the key is
// missing. The cost limits and the line's settings are not among them: the ones that keep them
// read them with readCostLimits() and readLineSettings().
struct Settings {
    bool logEnabled = false;
    std::int16_t toneSeconds = 0;
    bool toneEnabled = false;
    std::int16_t tariffCount = 0;
    std::int16_t addressCount = 0;
    DisplayField leftField = DisplayField::Units;
    DisplayField rightField = DisplayField::Duration;
    bool stopOnRestore = false;
    bool minimizeDuringCall = false;
    bool alwaysOnTop = true;
    friend bool operator==(const Settings&, const Settings&) = default;
};

// The keys of the profile with a fixed name. A window's corner ("<id>.xLeft", "<id>.yBottom")
// is named by its window and is not among them.
enum class ProfileKey {
    LogEnabled,
    ToneSeconds,
    ToneEnabled,
    TariffCount,
    AddressCount,
    // The display options, in the order they are written.
    LeftCosts,
    AlwaysOnTop,
    RightCosts,
    RightDuration,
    LeftDuration,
    RightUnits,
    LeftUnits,
    RightSeconds,
    LeftSeconds,
    StopOnRestore,
    MinimizeDuringCall,
    // The main window's place, written together.
    WindowLeft,
    WindowBottom,
    WindowWidth,
    WindowHeight,
    // The cost limits, written together.
    CallCostLimit,
    CallMinutesLimit,
    Budget,
    PeriodStartDay,
    WarnPercent,
    // "Automatisch messen", written together.
    LineSource,
    MonitorHost,
    MonitorPort,
    OwnNumbers,
    AreaCode,
    UnknownZone,
};

// How a key's value is stored. Every value is written as a 4-byte integer; Int16 is read
// back only when it fits two bytes, a Flag is written 0 or 1 and read as "not 0". A Text is a
// value of its own (readText, writeText); read() gives its fallback 0.
enum class ProfileValue { Flag, Int16, Int32, Text };

struct ProfileKeyInfo {
    ProfileKey key;
    const char* name;
    const char* section;
    ProfileValue value;
    // When the key is missing.
    std::int32_t fallback;
    // A value read is clamped into these.
    std::int32_t min;
    std::int32_t max;
};

inline constexpr const char* kProfileSection = "Varnoli";

namespace profile_keys {
inline constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t kHigh = std::numeric_limits<std::int32_t>::max();
inline constexpr ProfileKeyInfo flag(ProfileKey key, const char* name, bool fallback = false) {
    return {key, name, kProfileSection, ProfileValue::Flag, fallback ? 1 : 0, 0, 1};
}
inline constexpr ProfileKeyInfo integer(ProfileKey key, const char* name, ProfileValue value,
                                        std::int32_t min = kLow, std::int32_t max = kHigh) {
    return {key, name, kProfileSection, value, 0, min, max};
}
} // namespace profile_keys

// Every fixed key, in the order of ProfileKey. The display options' fallbacks are those of
// Settings; a display option is only read when "lkosten" is there (see readDisplayOptions).
inline constexpr std::array kProfileKeys{
    profile_keys::flag(ProfileKey::LogEnabled, "mitlogen"),
    profile_keys::integer(ProfileKey::ToneSeconds, "ton", ProfileValue::Int16),
    profile_keys::flag(ProfileKey::ToneEnabled, "tonan"),
    // The counts are clamped to what their arrays hold.
    profile_keys::integer(ProfileKey::TariffCount, "eigene", ProfileValue::Int16, 0, kOwnTariffMax),
    profile_keys::integer(ProfileKey::AddressCount, "adressen", ProfileValue::Int16, 0,
                          kAddressCapacity),
    profile_keys::flag(ProfileKey::LeftCosts, "lkosten"),
    profile_keys::flag(ProfileKey::AlwaysOnTop, "vordergrund", true),
    profile_keys::flag(ProfileKey::RightCosts, "rkosten"),
    profile_keys::flag(ProfileKey::RightDuration, "rdauer", true),
    profile_keys::flag(ProfileKey::LeftDuration, "ldauer"),
    profile_keys::flag(ProfileKey::RightUnits, "reinheiten"),
    profile_keys::flag(ProfileKey::LeftUnits, "leinheiten", true),
    profile_keys::flag(ProfileKey::RightSeconds, "rsekunden"),
    profile_keys::flag(ProfileKey::LeftSeconds, "lsekunden"),
    profile_keys::flag(ProfileKey::StopOnRestore, "stoppen"),
    profile_keys::flag(ProfileKey::MinimizeDuringCall, "minimieren"),
    profile_keys::integer(ProfileKey::WindowLeft, "Window.xLeft", ProfileValue::Int32),
    profile_keys::integer(ProfileKey::WindowBottom, "Window.yBottom", ProfileValue::Int32),
    profile_keys::integer(ProfileKey::WindowWidth, "Window.xRight", ProfileValue::Int32),
    profile_keys::integer(ProfileKey::WindowHeight, "Window.yTop", ProfileValue::Int32),
    // Read as they stand: a cost limit out of its range is off, not clamped.
    profile_keys::integer(ProfileKey::CallCostLimit, "gkosten", ProfileValue::Int32),
    profile_keys::integer(ProfileKey::CallMinutesLimit, "gminuten", ProfileValue::Int32),
    profile_keys::integer(ProfileKey::Budget, "budget", ProfileValue::Int32),
    ProfileKeyInfo{ProfileKey::PeriodStartDay, "zeitraum", kProfileSection, ProfileValue::Int32, 1,
                   profile_keys::kLow, profile_keys::kHigh},
    ProfileKeyInfo{ProfileKey::WarnPercent, "vorwarnung", kProfileSection, ProfileValue::Int32, 80,
                   profile_keys::kLow, profile_keys::kHigh},
    // Read as they stand: a value out of its range gives the default (readLineSettings).
    profile_keys::integer(ProfileKey::LineSource, "automatik", ProfileValue::Int16),
    ProfileKeyInfo{ProfileKey::MonitorHost, "monitorhost", kProfileSection, ProfileValue::Text, 0,
                   0, 0},
    ProfileKeyInfo{ProfileKey::MonitorPort, "monitorport", kProfileSection, ProfileValue::Int32,
                   1012, profile_keys::kLow, profile_keys::kHigh},
    ProfileKeyInfo{ProfileKey::OwnNumbers, "eigenenummern", kProfileSection, ProfileValue::Text, 0,
                   0, 0},
    ProfileKeyInfo{ProfileKey::AreaCode, "vorwahl", kProfileSection, ProfileValue::Text, 0, 0, 0},
    ProfileKeyInfo{ProfileKey::UnknownZone, "unbekannt", kProfileSection, ProfileValue::Int16, 3,
                   profile_keys::kLow, profile_keys::kHigh},
};

namespace profile_keys {
constexpr bool inOrderOfTheirIds() {
    for (std::size_t i = 0; i < kProfileKeys.size(); ++i) {
        if (static_cast<std::size_t>(kProfileKeys[i].key) != i) {
            return false;
        }
    }
    return true;
}
static_assert(inOrderOfTheirIds(), "kProfileKeys is looked up by ProfileKey");
} // namespace profile_keys

constexpr const ProfileKeyInfo& profileKeyInfo(ProfileKey key) {
    return kProfileKeys[static_cast<std::size_t>(key)];
}

// The settings profile "varnoli.ini": group [Varnoli], integers in decimal. A value is taken
// only when its whole value fits the size it has in the profile (4 or 2 bytes); one that does
// not, or is not an integer, counts as missing. A profile that cannot be opened or created gives
// the defaults and refuses every write. A write replaces the whole file through the verified write
// and changes only the lines of the keys it sets; a profile with lines that do not parse is kept as
// "<name>.bak" before it is first written (writes are refused when no copy can be made). A write
// that fails is told to the sink, the one channel of its outcome, and keeps its values in memory,
// to be written with the next write. The profile is the single instance's own, so no lock is taken.
class VARNOLI_CORE_EXPORT Profile {
public:
    // No profile: every read gives its default, every write is dropped.
    Profile() = default;
    // Opens the profile at path, creating an empty file when there is none.
    explicit Profile(const QString& path);
    Profile(Profile&&) noexcept;
    Profile& operator=(Profile&&) noexcept;
    ~Profile();

    // Told of each write that fails; nullptr: none is. A profile that is moved keeps it.
    void setWriteFailureSink(WriteFailureSink* sink) { m_failures = sink; }

    bool isOpen() const { return m_open; }
    QString path() const { return m_path; }

    std::optional<std::int32_t> readInt32(const QString& key) const;
    std::optional<std::int16_t> readInt16(const QString& key) const;
    void writeInt32(const QString& key, std::int32_t value);
    void writeInt16(const QString& key, std::int16_t value);

    // A key of the table: its value as stored (sized and clamped), nullopt when missing.
    std::optional<std::int32_t> readIfPresent(ProfileKey key) const;
    // The same, its fallback when missing.
    std::int32_t read(ProfileKey key) const {
        return readIfPresent(key).value_or(profileKeyInfo(key).fallback);
    }
    void write(ProfileKey key, std::int32_t value);

    // The main window's bottom-left corner and size; nullopt when "Window.xLeft" is missing.
    std::optional<WindowPos> restoreMainWindowPos() const;
    void saveMainWindowPos(const WindowPos& pos);
    // The bottom-left corner of the window with that id; nullopt when "<id>.xLeft" is missing.
    std::optional<WindowCorner> restoreWindowCorner(int windowId) const;
    void saveWindowCorner(int windowId, const WindowCorner& corner);

    // name is "Statistics" or "CostCalculator"; nullopt when "<name>.width" is missing.
    std::optional<InsightWindowState> restoreInsightWindow(const QString& name) const;
    void saveInsightWindow(const QString& name, const InsightWindowState& state);

    bool readLogEnabled() const;
    void writeLogEnabled(bool on);
    std::int16_t readToneSeconds() const;
    void writeToneSeconds(std::int16_t seconds);
    bool readToneEnabled() const;
    void writeToneEnabled(bool on);
    // The counts are clamped to what their arrays hold (0 to 15, 0 to 29).
    std::int16_t readTariffCount() const;
    void writeTariffCount(std::int16_t count);
    std::int16_t readAddressCount() const;
    void writeAddressCount(std::int16_t count);
    // "gkosten", "gminuten", "budget" (Pfennig and minutes, 0 is off), "zeitraum" (the
    // period's first day) and "vorwarnung" (percent, 80 when missing); out of range is off.
    CostLimits readCostLimits() const;
    void writeCostLimits(const CostLimits& limits);
    // A Text key's value as stored; nullopt when missing.
    std::optional<QString> readText(ProfileKey key) const;
    void writeText(ProfileKey key, const QString& text);
    // "Automatisch messen"; a value that is missing or not valid gives its default.
    LineSettings readLineSettings() const;
    void writeLineSettings(const LineSettings& line);

    // Nothing changes when "lkosten" is missing; otherwise each key present replaces its
    // value, and each side takes the first flag set (dauer, kosten, einheiten, sekunden),
    // Seconds when none is.
    void readDisplayOptions(Settings& settings) const;
    void writeDisplayOptions(const Settings& settings);

    // The start-up reads in their order: display options, log, tone, the two counts.
    void readStartupSettings(Settings& settings) const;

    // Writes between beginBatch() and the matching endBatch() go to the file together, as
    // one verified write; a profile that could not be opened refuses each write with the
    // error of its opening. Whether all is in the file: hasUnsavedValues().
    void beginBatch();
    void endBatch();
    bool hasUnsavedValues() const { return !m_pending.empty(); }

private:
    std::optional<std::int64_t> readInteger(const QString& key) const;
    void setValue(const QString& key, std::int32_t value);
    void setText(const QString& key, const QString& text);
    void flush();
    WriteResult backUp();

    QString m_path;
    bool m_open = false;
    int m_openError = 0;
    // The file as last read or written, and the group's values with what is not yet saved.
    QByteArray m_text;
    QHash<QString, std::optional<QString>> m_values;
    std::vector<std::pair<QString, QString>> m_pending;
    int m_batchDepth = 0;
    WriteFailureSink* m_failures = nullptr;
    // A damaged profile, or one with lines that an earlier version's writer dropped, is
    // copied aside before its first write.
    bool m_needsBackup = false;
};

// Keeps the writes inside its scope, or until finish(), together.
class ProfileBatch {
public:
    explicit ProfileBatch(Profile* profile) : m_profile(profile) {
        if (m_profile != nullptr) {
            m_profile->beginBatch();
        }
    }
    ~ProfileBatch() { finish(); }
    // Ends the batch the first time.
    void finish() {
        if (m_profile != nullptr) {
            m_profile->endBatch();
            m_profile = nullptr;
        }
    }
    ProfileBatch(const ProfileBatch&) = delete;
    ProfileBatch& operator=(const ProfileBatch&) = delete;

private:
    Profile* m_profile;
};

// The profile at findBesideProgram("varnoli.ini"), created beside the program when it is
// found nowhere.
VARNOLI_CORE_EXPORT Profile openProfile();

} // namespace varnoli
