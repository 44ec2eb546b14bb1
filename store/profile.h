#pragma once

#include "engine/types.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class QSettings;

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

// Every value the profile holds, with its default when the key is missing.
struct Settings {
    std::int32_t mainWindowX = 0;
    std::int32_t mainWindowY = 0;
    std::int32_t mainWindowWidth = 0;
    std::int32_t mainWindowHeight = 0;
    std::int32_t compactX = 0;
    std::int32_t compactY = 0;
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
// and drops every write. A profile with lines that do not parse is kept as "<name>.bak"
// before it is first written (writes are dropped when no copy can be made).
class Profile {
public:
    // Opens the profile at path, creating an empty file when there is none.
    explicit Profile(const QString& path);
    Profile(Profile&&) noexcept;
    Profile& operator=(Profile&&) noexcept;
    ~Profile();

    bool isOpen() const { return m_settings != nullptr; }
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

private:
    bool writable();
    void sync();

    QString m_path;
    std::unique_ptr<QSettings> m_settings;
    // QSettings drops the lines it cannot parse when it writes, so a damaged profile is
    // copied aside before its first write.
    bool m_needsBackup = false;
};

// The profile at findBesideProgram("varnoli.ini"), created beside the program when it is
// found nowhere.
Profile openProfile();

} // namespace varnoli
