#pragma once

#include <QHash>
#include <QSettings>
#include <QString>
#include <optional>

namespace varnoli::test {

// What QSettings makes of an INI file: the group's plain-text values, a value of another type
// as nullopt. The reference the program's own INI reader is held to. QSettings caches a file by
// its path, so every call needs a new one.
inline QHash<QString, std::optional<QString>> valuesBySettings(const QString& path,
                                                               const QString& group) {
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(group);
    QHash<QString, std::optional<QString>> values;
    for (const QString& key : settings.childKeys()) {
        if (key.isEmpty()) {
            continue; // no key of the program's, and QSettings cannot read it
        }
        const QVariant v = settings.value(key);
        values.insert(key, v.typeId() == QMetaType::QString ? std::optional<QString>(v.toString())
                                                            : std::nullopt);
    }
    return values;
}

} // namespace varnoli::test
