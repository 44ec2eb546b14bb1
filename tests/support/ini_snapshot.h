#pragma once

#include "store/ini_text.h"

#include <QFile>
#include <QStringList>
#include <QVariant>

namespace varnoli::test {

// The [Varnoli] values of a profile as the file holds them now, keys as "Varnoli/<key>".
// QSettings would cache a file by its size and time and miss a rewrite of the same size.
class IniSnapshot {
public:
    explicit IniSnapshot(const QString& path) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            m_group = parseIniGroup(file.readAll(), QStringLiteral("Varnoli"));
        }
    }
    QVariant value(const QString& key, const QVariant& fallback = {}) const {
        for (auto it = m_group.keys.rbegin(); it != m_group.keys.rend(); ++it) {
            if (kPrefix + it->key == key) {
                return it->value ? QVariant(*it->value) : QVariant();
            }
        }
        return fallback;
    }
    bool contains(const QString& key) const { return allKeys().contains(key); }
    QStringList allKeys() const {
        QStringList keys;
        for (const IniKey& key : m_group.keys) {
            if (!keys.contains(kPrefix + key.key)) {
                keys << kPrefix + key.key;
            }
        }
        return keys;
    }

private:
    inline static const QString kPrefix = QStringLiteral("Varnoli/");
    IniGroup m_group;
};

} // namespace varnoli::test
