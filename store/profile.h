#pragma once

#include "engine/types.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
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

// Every value the profile holds, with its default when the key is missing.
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

// The settings profile "varnoli.ini": group [Varnoli], integers in decimal. A value is taken
// with the size it has in the profile (4 or 2 bytes, sign-extended); one that is not an
// integer counts as missing. A profile that cannot be opened or created gives the defaults
// and refuses every write. A write replaces the whole file through the verified write and
// changes only the lines of the keys it sets; a profile with lines that do not parse is
// kept as "<name>.bak" before it is first written (writes are refused when no copy can be
// made). A write that fails is reported and its values stay in memory, to be written with
// the next write. The profile is the single instance's own, so no lock is taken.
class Profile {
public:
    // No profile: every read gives its default, every write is dropped.
    Profile() = default;
    // Opens the profile at path, creating an empty file when there is none.
    explicit Profile(const QString& path);
    Profile(Profile&&) noexcept;
    Profile& operator=(Profile&&) noexcept;
    ~Profile();

    bool isOpen() const { return m_open; }
    QString path() const { return m_path; }

    std::optional<std::int32_t> readInt32(const QString& key) const;
    std::optional<std::int16_t> readInt16(const QString& key) const;
    void writeInt32(const QString& key, std::int32_t value);
    void writeInt16(const QString& key, std::int16_t value);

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

    // Nothing changes when "lkosten" is missing; otherwise each key present replaces its
    // value, and each side takes the first flag set (dauer, kosten, einheiten, sekunden),
    // Seconds when none is.
    void readDisplayOptions(Settings& settings) const;
    void writeDisplayOptions(const Settings& settings);

    // The start-up reads in their order: display options, log, tone, the two counts.
    void readStartupSettings(Settings& settings) const;

    // Writes between beginBatch() and the matching endBatch() go to the file together, as
    // one verified write. Gives whether everything written so far is in the file.
    void beginBatch();
    bool endBatch();
    bool hasUnsavedValues() const { return !m_pending.empty(); }

private:
    std::optional<std::uint64_t> readInteger(const QString& key) const;
    void setValue(const QString& key, std::int32_t value);
    bool flush();
    bool backUp();

    QString m_path;
    bool m_open = false;
    int m_openError = 0;
    // The file as last read or written, and the group's values with what is not yet saved.
    QByteArray m_text;
    QHash<QString, std::optional<QString>> m_values;
    std::vector<std::pair<QString, QString>> m_pending;
    int m_batchDepth = 0;
    // A damaged profile, or one with lines that an earlier version's writer dropped, is
    // copied aside before its first write.
    bool m_needsBackup = false;
};

// Keeps the writes inside its scope together.
class ProfileBatch {
public:
    explicit ProfileBatch(Profile* profile) : m_profile(profile) {
        if (m_profile != nullptr) {
            m_profile->beginBatch();
        }
    }
    ~ProfileBatch() {
        if (m_profile != nullptr) {
            m_profile->endBatch();
        }
    }
    ProfileBatch(const ProfileBatch&) = delete;
    ProfileBatch& operator=(const ProfileBatch&) = delete;

private:
    Profile* m_profile;
};

// The profile at findBesideProgram("varnoli.ini"), created beside the program when it is
// found nowhere.
Profile openProfile();

} // namespace varnoli
