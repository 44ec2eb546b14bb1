/*
 * Reads one group out of a settings text, changes values in it and writes single entries.
 * parseIniGroup cuts the text into logical lines, keeps track of the current section and records
 * for each key of the group its decoded value and the offsets of its line. withIniValues parses
 * first and edits by those offsets, which hold only for the very text that was parsed, so it works
 * from the back. iniLine escapes keys and values in the form that the decoders here undo. Nothing
 * is shared between calls.
 */
#include "store/ini_text.h"

#include <QStringDecoder>
#include <algorithm>
#include <utility>

namespace varnoli {

namespace {

// Blanks between lines: a vertical tab or a form feed begins a line's text.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isSpecial(char c) {
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

// One logical line from pos: leading blanks and comment lines skipped, quotes may span
// lines, a backslash escapes the next character. False at the end of the text.
bool readLine(const QByteArray& data, qsizetype& pos, qsizetype& start, qsizetype& length,
              qsizetype& equals) {
    // start, length and equals are measured in data, and pos is where the next call goes on. A
    // quote that is not closed takes in the rest of the text.
    const qsizetype n = data.size();
    bool inQuotes = false;
    equals = -1;
    start = pos;
    while (start < n && isSpace(data[start])) {
        ++start;
    }
    qsizetype i = start;
    while (i < n) {
        char ch = data[i];
        while (!isSpecial(ch)) {
            if (++i == n) {
                goto done;
            }
            ch = data[i];
        }
        ++i;
        if (ch == '=') {
            // The first "=" outside quotes parts key from value: in k=a=b equals is 1, and the
            // second one belongs to the value.
            if (!inQuotes && equals == -1) {
                equals = i - 1;
            }
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        } else if (ch == '\\') {
            if (i < n) {
                const char escaped = data[i++];
                // An escaped line break joins two lines, and a pair of 13 and 10 counts as one;
                // otherwise its second half would end the line.
                if (i < n) {
                    const char next = data[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n')) {
                        ++i;
                    }
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == start + 1) {
                while (i < n && data[i] != '\n' && data[i] != '\r') {
                    ++i;
                }
                while (i < n && isSpace(data[i])) {
                    ++i;
                }
                start = i;
            } else if (!inQuotes) {
                // Behind other text ";" ends the line and is left at pos: a=1 ; note gives "a=1 ",
                // and the next call sees the rest as a comment.
                --i;
                goto done;
            }
        }
    }
done:
    pos = i;
    length = i - start;
    return length > 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "%XX" and "%UXXXX" stand for a character, "\" for "/". The key is UTF-8.
QString unescapedKey(const QByteArray& raw) {
    const QString key = QString::fromUtf8(raw);
    QString result;
    const qsizetype n = key.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = key[i];
        if (ch == QLatin1Char('\\')) {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != QLatin1Char('%') || i == n - 1) {
            result += ch;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        qsizetype digits = 2;
        if (key[first] == QLatin1Char('U')) {
            ++first;
            digits = 4;
        }
        // Too few characters are left: taken as an escape, a final "%2" would give the character
        // 2; instead the "%" stays as text.
        if (first + digits > n) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        bool ok = false;
        const ushort code = key.mid(first, digits).toUShort(&ok, 16);
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return result;
}

// limit marks text that came from quotes or escapes and must keep its blanks: for the value x\x20
// with two blanks behind it limit is 2, so only those two go.
void chopTrailingBlanks(QString& s, qsizetype limit) {
    while (s.size() > limit && (s.back() == QLatin1Char(' ') || s.back() == QLatin1Char('\t'))) {
        s.chop(1);
    }
}

// What the escape whose letter is at str[i] stands for, appended; i moves past it.
void appendEscaped(const QByteArray& str, qsizetype& i, QString& result) {
    static const char codes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                    {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                    {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    // The caller makes sure that i < n. A letter that no case below knows is dropped together with
    // its backslash.
    const qsizetype n = str.size();
    const char e = str[i++];
    bool done = false;
    for (const auto& code : codes) {
        if (e == code[0]) {
            result += QLatin1Char(code[1]);
            done = true;
            break;
        }
    }
    if (!done) {
        if (e == 'x') {
            if (i < n && hexValue(str[i]) >= 0) {
                char16_t v = 0;
                // Takes as many hex digits as follow and keeps the low 16 bits: \x1F600 ends as
                // 0xF600. An x without a digit adds nothing.
                while (i < n && hexValue(str[i]) >= 0) {
                    v = static_cast<char16_t>((v << 4) + hexValue(str[i]));
                    ++i;
                }
                result += QChar(v);
            }
        } else if (e >= '0' && e <= '7') {
            char16_t v = static_cast<char16_t>(e - '0');
            while (i < n && str[i] >= '0' && str[i] <= '7') {
                v = static_cast<char16_t>((v << 3) + (str[i] - '0'));
                ++i;
            }
            result += QChar(v);
        } else if (e == '\n' || e == '\r') {
            if (i < n && (str[i] == '\n' || str[i] == '\r') && str[i] != e) {
                ++i;
            }
        }
    }
}

// The text of a value that is no list: nullopt for a typed "@" value.
std::optional<QString> textOfValue(QString result) {
    // An "@" value may be a typed one; "@String(...)" and "@@" are text.
    if (result.startsWith(QLatin1Char('@'))) {
        if (result.endsWith(QLatin1Char(')'))) {
            if (result.startsWith(QLatin1String("@String("))) {
                // 8 is the length of "@String(" and 9 adds the closing bracket: @String(abc) has
                // 12 characters, so 3 are taken.
                return result.mid(8, result.size() - 9);
            }
            for (const char* typed :
                 {"@ByteArray(", "@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point("}) {
                if (result.startsWith(QLatin1String(typed))) {
                    return std::nullopt;
                }
            }
            if (result == QLatin1String("@Invalid()")) {
                return std::nullopt;
            }
        }
        if (result.startsWith(QLatin1String("@@"))) {
            return result.mid(1);
        }
    }
    return result;
}

// The value as text, nullopt when it is a list.
std::optional<QString> unescapedValue(const QByteArray& str) {
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    QString result;
    // One decoder for the whole value: a character may be split by an escape, and only the
    // value's first byte-order mark goes.
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    qsizetype i = 0;
    const qsizetype n = str.size();
    const auto skipBlanks = [&] {
        while (i < n && (str[i] == ' ' || str[i] == '\t')) {
            ++i;
        }
    };
    skipBlanks();
    // Length of result up to which blanks are protected; it moves on behind escapes and closing
    // quotes.
    qsizetype chopLimit = 0;
    while (i < n) {
        const char c = str[i];
        if (c == '\\') {
            ++i;
            if (i >= n) {
                // A lone backslash at the end keeps the blanks in front of it.
                chopLimit = result.size();
                break;
            }
            appendEscaped(str, i, result);
            chopLimit = result.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                chopLimit = result.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!quoted) {
                chopTrailingBlanks(result, chopLimit);
            }
            isList = true;
            result.clear();
            quoted = false;
            ++i;
            skipBlanks();
            chopLimit = 0;
        } else {
            // From i + 1, since a comma inside quotes arrives here too and must be taken as text;
            // a search from i would stop at once and make no progress.
            qsizetype j = i + 1;
            while (j < n && str[j] != '\\' && str[j] != '"' && str[j] != ',') {
                ++j;
            }
            result += fromUtf8(QByteArrayView(str.constData() + i, j - i));
            i = j;
        }
    }
    if (!quoted) {
        chopTrailingBlanks(result, chopLimit);
    }
    if (isList) {
        return std::nullopt;
    }
    return textOfValue(std::move(result));
}

// The group a section header names; "general" is the top level.
QString sectionName(const QByteArray& header, bool& malformed) {
    // [net] has close = 4 and gives the 3 characters between. Without a "]" the rest of the line
    // is the name, and malformed is set.
    const qsizetype close = header.indexOf(']');
    QByteArray name = close < 0 ? header.mid(1) : header.mid(1, close - 1);
    malformed = close < 0;
    name = name.trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0) {
        return {};
    }
    // "%general" is how a group really called general is written, as the plain name means the top
    // level. The case it was written in stays.
    if (name.compare("%general", Qt::CaseInsensitive) == 0) {
        return QString::fromLatin1(name.mid(1));
    }
    return unescapedKey(name);
}

} // namespace

// Section names are compared by exact case. Keys above the first header or under [general] have an
// empty section, which equals no prefix, so they are left out whatever the group. A line without
// "=" sets formatError, and parsing goes on. A key that stands twice in the group gives two
// entries in the order of the text.
IniGroup parseIniGroup(const QByteArray& text, const QString& group) {
    IniGroup result;
    const QString prefix = group + QLatin1Char('/');
    QString section;
    qsizetype pos = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = 0;
    while (readLine(text, pos, start, length, equals)) {
        const QByteArray line = text.mid(start, length);
        if (line.startsWith('[')) {
            bool malformed = false;
            const QString name = sectionName(line, malformed);
            result.formatError = result.formatError || malformed;
            section = name.isEmpty() ? QString() : name + QLatin1Char('/');
            if (section == prefix) {
                // Counts the header as the group's last line for now, so a group without keys
                // still has a place to insert behind.
                result.end = start + length;
            }
            continue;
        }
        if (equals < 0) {
            if (line[0] != ';') {
                result.formatError = true;
            }
            continue;
        }
        if (section == prefix) {
            result.end = start + length;
        }
        // The key without any white space around it, a vertical tab or a form feed too.
        const QString full = section + unescapedKey(text.mid(start, equals - start).trimmed());
        // a\b=1 under [net] reads as net/a/b, a key of the subgroup net/a, and is passed over.
        if (section != prefix || full.indexOf(QLatin1Char('/'), prefix.size()) >= 0) {
            continue;
        }
        result.keys.push_back(IniKey{
            full.mid(prefix.size()),
            unescapedValue(text.mid(equals + 1, start + length - equals - 1)), start, length});
    }
    return result;
}

// Values and new keys go in as they are given, without escapes: a value with an unquoted comma
// would read back as a list, one with an unquoted ";" would be cut there. With no values the text
// comes back unchanged but for a line end added when the last line has none.
QByteArray withIniValues(const QByteArray& text, const QString& group,
                         const std::vector<std::pair<QString, QString>>& values) {
    const IniGroup parsed = parseIniGroup(text, group);
    const qsizetype firstEnd = text.indexOf('\n');
    const QByteArray eol = firstEnd > 0 && text[firstEnd - 1] == '\r' ? "\r\n" : "\n";

    // Lines to replace, by offset; keys not found are added behind the group.
    struct Edit {
        qsizetype start;
        qsizetype length;
        QByteArray bytes;
    };
    std::vector<Edit> edits;
    QByteArray added;
    for (const auto& [key, value] : values) {
        bool found = false;
        for (const IniKey& line : parsed.keys) {
            if (line.key != key) {
                continue;
            }
            found = true;
            // The key keeps the bytes it was written with; only the value changes.
            const QByteArray lineBytes = text.mid(line.start, line.length);
            // A key that stands twice has both lines changed. The line reaches up to a comment
            // behind the value, so a=1 ; note set to 2 becomes a=2; note.
            edits.push_back({line.start, line.length,
                             lineBytes.left(lineBytes.indexOf('=') + 1) + value.toUtf8()});
        }
        if (!found) {
            added += eol + key.toUtf8() + '=' + value.toUtf8();
        }
    }
    // Several writes of one key in a batch: the last one counts.
    std::vector<Edit> unique;
    // Backwards, so the first edit met for a line is the last one asked for; a second replacement
    // at the same offset would work with a stale length.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        bool seen = false;
        for (const Edit& e : unique) {
            seen = seen || e.start == it->start;
        }
        if (!seen) {
            unique.push_back(*it);
        }
    }
    QByteArray out = text;
    qsizetype insertAt = parsed.end;
    // A negative end means that the group was not found; there are no edits then, and header and
    // keys go to the end. added begins with a line end, so it can follow the header directly.
    if (insertAt < 0 && !added.isEmpty()) {
        if (!out.isEmpty() && !out.endsWith('\n') && !out.endsWith('\r')) {
            out += eol;
        }
        out += '[' + group.toUtf8() + ']';
        insertAt = out.size();
    }
    // Edits from the back, so that offsets in front stay valid.
    std::sort(unique.begin(), unique.end(),
              [](const Edit& a, const Edit& b) { return a.start > b.start; });
    bool inserted = added.isEmpty();
    for (const Edit& e : unique) {
        // The insertion comes before the first replacement, since a changed length in front would
        // shift insertAt. With the lines [g] and a=1, a set to 22 and b to 3, insertAt is 7: b=3
        // goes in there on its own line, then the 3 bytes at 4 become a=22.
        if (!inserted && e.start + e.length <= insertAt) {
            out.insert(insertAt, added);
            inserted = true;
        }
        out.replace(e.start, e.length, e.bytes);
    }
    if (!inserted) {
        out.insert(insertAt, added);
    }
    if (!out.endsWith('\n')) {
        out += eol;
    }
    return out;
}

QByteArray iniLine(const QString& key, const QString& value) {
    QByteArray line;
    for (const QChar ch : key) {
        const char16_t c = ch.unicode();
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '-' || c == '.') {
            line += static_cast<char>(c);
        } else if (c == '/') {
            line += '\\';
        } else if (c <= 0xFF) {
            // Padded to two digits, as unescapedKey reads exactly two: ä gives %E4, a tab %09.
            line += '%' + QByteArray::number(uint{c}, 16).rightJustified(2, '0').toUpper();
        } else {
            line += "%U" + QByteArray::number(uint{c}, 16).rightJustified(4, '0').toUpper();
        }
    }
    line += '=';
    // A leading "@" would make a typed value of it.
    const QByteArray text =
        (value.startsWith(QLatin1Char('@')) ? QByteArray("@") : QByteArray()) + value.toUtf8();
    // Quotes keep what unescapedValue would otherwise strip or split on, such as blanks at the
    // ends or a comma. An empty value is written without them.
    const bool plain = !text.isEmpty() && text.front() != ' ' && text.front() != '\t' &&
                       text.back() != ' ' && text.back() != '\t' &&
                       std::none_of(text.begin(), text.end(), [](char c) {
                           // The cast keeps UTF-8 bytes from 0x80 up out of the test for control
                           // characters, as they are negative in a signed char.
                           return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\' ||
                                  c == ';' || c == ',' || c == '=';
                       });
    if (plain || text.isEmpty()) {
        return line + text;
    }
    line += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            line += '\\';
            line += c;
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else {
            line += c;
        }
    }
    return line + '"';
}

} // namespace varnoli
