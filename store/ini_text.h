#pragma once

#include "engine/export.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace varnoli {

// The profile's INI text, read as QSettings reads INI files (comments after ";", quotes,
// backslash escapes, continued lines, percent-escaped keys, lists, "@" values), so that a
// profile written by an earlier version reads alike; and written by replacing only the
// lines of the keys that change, so that everything else the file holds stays as it is.
struct IniKey {
    QString key;
    // The value as text; nullopt when it is something else (a list, an "@" value).
    std::optional<QString> value;
    // The bytes of the key's line in the text.
    qsizetype start = 0;
    qsizetype length = 0;
};

struct IniGroup {
    std::vector<IniKey> keys; // in file order; a later duplicate wins
    bool formatError = false; // a line QSettings would report as malformed
    // Where the group's last line ends, -1 when the text has no such group.
    qsizetype end = -1;
};

VARNOLI_CORE_EXPORT IniGroup parseIniGroup(const QByteArray& text, const QString& group);

// The text with each key set to its value: its lines rewritten in place, missing keys added
// at the end of the group (a new group at the end of the text when there is none), in the
// order given. Line ends follow the text's first line end.
QByteArray withIniValues(const QByteArray& text, const QString& group,
                         const std::vector<std::pair<QString, QString>>& values);

// A "key=value" line, without its line end, that reads back as key and value.
QByteArray iniLine(const QString& key, const QString& value);

} // namespace varnoli
