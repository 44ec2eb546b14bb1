/*
 * JSON text becomes dialog and menu templates in one pass: rootOf yields the top object, and small
 * typed readers pull out its fields, falling back to defaults where a key is absent. A reader that
 * meets bad data throws a Failure, which the two parse functions catch and turn into an empty
 * result plus a message. The load functions fetch the bytes from the compiled-in resources and
 * hand them to the parsers without asking for the message.
 */
#include "platform/dialog_template.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>

namespace varnoli {

namespace {

// Carries the reason from whichever helper rejects the data up to the catch in the parse
// functions, so that the helpers can return plain values.
struct Failure {
    QString message;
};

int intOf(const QJsonObject& o, const char* key, int fallback = 0) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        return fallback;
    }
    if (!v.isDouble()) {
        throw Failure{QStringLiteral("'%1' is not a number").arg(QLatin1String(key))};
    }
    // toInt gives 0 for a number that is not whole, so a textLimit of 1.5 arrives as 0 and fails
    // the limit check in controlOf.
    return v.toInt();
}

// A missing text is returned as an empty one, and the caller decides what that means: alignOf
// takes it as left, kindOf refuses it.
QString textOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        return {};
    }
    if (!v.isString()) {
        throw Failure{QStringLiteral("'%1' is not a text").arg(QLatin1String(key))};
    }
    return v.toString();
}

// Only an absent key means no colour. Unlike in intOf and textOf, an explicit null is an error: it
// converts to an empty array, which fails the test for three components.
std::optional<QColor> colourOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
        return std::nullopt;
    }
    const QJsonArray a = v.toArray();
    if (a.size() != 3) {
        throw Failure{QStringLiteral("'%1' needs three components").arg(QLatin1String(key))};
    }
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        // The default of -1 sends a component that is a text or a fraction into the range check
        // below, so [204, "x", 0] is refused at its second entry.
        rgb[i] = a.at(i).toInt(-1);
        if (rgb[i] < 0 || rgb[i] > 255) {
            throw Failure{QStringLiteral("'%1' has a bad component").arg(QLatin1String(key))};
        }
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

// An absent key reads as an empty array, so the result is an empty list and the flags built from
// it keep their defaults.
QStringList namesOf(const QJsonObject& o, const char* key) {
    QStringList names;
    for (const QJsonValue& v : o.value(QLatin1String(key)).toArray()) {
        if (!v.isString()) {
            throw Failure{QStringLiteral("'%1' holds a non-text").arg(QLatin1String(key))};
        }
        names << v.toString();
    }
    return names;
}

// The comparison is exact, including case. A control without a kind arrives here as an empty name
// and is refused, so every control must state its kind.
ControlKind kindOf(const QString& name) {
    static const std::pair<const char*, ControlKind> kinds[] = {
        {"staticText", ControlKind::StaticText},
        {"groupBox", ControlKind::GroupBox},
        {"entryField", ControlKind::EntryField},
        {"radioButton", ControlKind::RadioButton},
        {"checkBox", ControlKind::CheckBox},
        {"pushButton", ControlKind::PushButton},
        {"listBox", ControlKind::ListBox},
        {"comboBox", ControlKind::ComboBox},
        {"icon", ControlKind::Icon},
    };
    for (const auto& [n, k] : kinds) {
        if (name == QLatin1String(n)) {
            return k;
        }
    }
    throw Failure{QStringLiteral("unknown kind '%1'").arg(name)};
}

// Sets the flag of each name; a name the table does not hold makes the template invalid.
template <typename Flags, std::size_t N>
Flags flagsOf(const QStringList& names, const std::pair<const char*, bool Flags::*> (&table)[N],
              const char* what) {
    Flags f;
    for (const QString& name : names) {
        bool known = false;
        // Each row pairs a name with a pointer to a bool member, and f.*member sets that field. A
        // new flag therefore needs a field and a table row but no change here; a name listed twice
        // just sets the same field again.
        for (const auto& [n, member] : table) {
            if (name == QLatin1String(n)) {
                f.*member = true;
                known = true;
            }
        }
        if (!known) {
            throw Failure{QStringLiteral("unknown %1 '%2'").arg(QLatin1String(what), name)};
        }
    }
    return f;
}

ControlFlags controlFlagsOf(const QStringList& names) {
    // The names equal their fields except for "default" and "help", which set defaultButton and
    // helpButton.
    static const std::pair<const char*, bool ControlFlags::*> table[] = {
        {"group", &ControlFlags::group},
        {"readOnly", &ControlFlags::readOnly},
        {"autoScroll", &ControlFlags::autoScroll},
        {"margin", &ControlFlags::margin},
        {"tabStop", &ControlFlags::tabStop},
        {"noTabStop", &ControlFlags::noTabStop},
        {"default", &ControlFlags::defaultButton},
        {"help", &ControlFlags::helpButton},
        {"wordBreak", &ControlFlags::wordBreak},
        {"horizontalScroll", &ControlFlags::horizontalScroll},
        {"systemColours", &ControlFlags::systemColours},
    };
    return flagsOf(names, table, "flag");
}

FrameFlags frameFlagsOf(const QStringList& names) {
    static const std::pair<const char*, bool FrameFlags::*> table[] = {
        {"titleBar", &FrameFlags::titleBar},
        {"systemMenu", &FrameFlags::systemMenu},
        {"minimizeButton", &FrameFlags::minimizeButton},
        {"dialogBorder", &FrameFlags::dialogBorder},
        {"thinBorder", &FrameFlags::thinBorder},
        {"taskList", &FrameFlags::taskList},
        {"alignScreen", &FrameFlags::alignScreen},
        {"visible", &FrameFlags::visible},
    };
    return flagsOf(names, table, "frame flag");
}

TextAlign alignOf(const QString& name) {
    if (name.isEmpty() || name == QLatin1String("left")) {
        return TextAlign::Left;
    }
    if (name == QLatin1String("centre")) {
        return TextAlign::Centre;
    }
    if (name == QLatin1String("right")) {
        return TextAlign::Right;
    }
    throw Failure{QStringLiteral("unknown alignment '%1'").arg(name)};
}

ControlTemplate controlOf(const QJsonObject& o) {
    ControlTemplate c;
    // The id is read first because the size and limit messages below quote it.
    c.id = intOf(o, "id");
    c.kind = kindOf(textOf(o, "kind"));
    c.text = textOf(o, "text");
    c.x = intOf(o, "x");
    c.y = intOf(o, "y");
    c.width = intOf(o, "width");
    c.height = intOf(o, "height");
    c.align = alignOf(textOf(o, "align"));
    c.flags = controlFlagsOf(namesOf(o, "flags"));
    c.textLimit = intOf(o, "textLimit", 32);
    c.foreground = colourOf(o, "foreground");
    c.accessibleName = textOf(o, "accessibleName");
    // Width and height must be both zero, which means the size of the text, or both positive. 40
    // by 0 is refused because just one of the two is zero.
    if (c.width < 0 || c.height < 0 || (c.width == 0) != (c.height == 0)) {
        throw Failure{QStringLiteral("control %1: bad size").arg(c.id)};
    }
    // A missing limit has already become 32, so this refuses only values that the template itself
    // gives.
    if (c.textLimit <= 0) {
        throw Failure{QStringLiteral("control %1: bad text limit").arg(c.id)};
    }
    return c;
}

MenuItemTemplate menuItemOf(const QJsonObject& o, int depth) {
    // The top items have depth 0 and each submenu adds one, so nine levels are accepted and an
    // item at depth 9 is refused. This also bounds the recursion.
    if (depth > 8) {
        throw Failure{QStringLiteral("menus nested too deep")};
    }
    MenuItemTemplate item;
    item.separator = o.value(QLatin1String("separator")).toBool(false);
    item.id = intOf(o, "id");
    item.text = textOf(o, "text");
    item.checkMark = o.value(QLatin1String("checkMark")).toBool(false);
    item.shortcut = textOf(o, "shortcut");
    if (!item.shortcut.isEmpty()) {
        const QKeySequence keys =
            QKeySequence::fromString(item.shortcut, QKeySequence::PortableText);
        // A shortcut must be a single key combination. "Ctrl+-" counts as one, while "Ctrl+K,
        // Ctrl+C" parses as two and is refused.
        if (keys.count() != 1 || keys[0].key() == Qt::Key_unknown) {
            throw Failure{QStringLiteral("menu item '%1': bad shortcut").arg(item.text)};
        }
    }
    // The mere presence of "items" makes a submenu, even when the list is empty; "submenu" does
    // the same without a list.
    item.submenu =
        o.value(QLatin1String("submenu")).toBool(false) || o.contains(QLatin1String("items"));
    // An entry that is not an object converts to an empty one and then fails the id check below,
    // having neither an id nor a separator mark.
    for (const QJsonValue& v : o.value(QLatin1String("items")).toArray()) {
        item.items.push_back(menuItemOf(v.toObject(), depth + 1));
    }
    // Submenus need a positive id as well; only separators may go without. The children are parsed
    // before this test, so an error inside a submenu is reported first.
    if (!item.separator && item.id <= 0) {
        throw Failure{QStringLiteral("menu item '%1' without id").arg(item.text)};
    }
    return item;
}

QJsonObject rootOf(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        throw Failure{error.errorString()};
    }
    // An array at the top is valid JSON but has no named fields to read, so it is refused
    // separately.
    if (!doc.isObject()) {
        throw Failure{QStringLiteral("not an object")};
    }
    return doc.object();
}

// Nothing is returned only if the file cannot be opened. An empty file yields empty bytes, which
// rootOf then rejects as bad JSON.
std::optional<QByteArray> readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

std::optional<DialogTemplate> parseDialogTemplate(const QByteArray& json, QString* error) {
    try {
        const QJsonObject o = rootOf(json);
        DialogTemplate t;
        t.id = intOf(o, "id");
        t.title = textOf(o, "title");
        t.x = intOf(o, "x");
        t.y = intOf(o, "y");
        t.width = intOf(o, "width");
        t.height = intOf(o, "height");
        t.font = textOf(o, "font");
        t.helpPanel = intOf(o, "helpPanel");
        t.menu = intOf(o, "menu");
        t.icon = intOf(o, "icon");
        t.frame = frameFlagsOf(namesOf(o, "frame"));
        t.background = colourOf(o, "background");
        // Unlike a control, a dialog has no text to take its size from, so zero is refused here
        // too.
        if (t.width <= 0 || t.height <= 0) {
            throw Failure{QStringLiteral("bad dialog size")};
        }
        for (const QJsonValue& v : o.value(QLatin1String("controls")).toArray()) {
            // Without this test such an entry would be read as an empty object and reported
            // misleadingly as an unknown kind.
            if (!v.isObject()) {
                throw Failure{QStringLiteral("a control is not an object")};
            }
            t.controls.push_back(controlOf(v.toObject()));
        }
        return t;
    } catch (const Failure& f) {
        // The message is optional and is written on failure only; after a success the caller's
        // string is unchanged.
        if (error) {
            *error = f.message;
        }
        return std::nullopt;
    }
}

std::optional<MenuTemplate> parseMenuTemplate(const QByteArray& json, QString* error) {
    try {
        const QJsonObject o = rootOf(json);
        MenuTemplate t;
        t.id = intOf(o, "id");
        for (const QJsonValue& v : o.value(QLatin1String("items")).toArray()) {
            t.items.push_back(menuItemOf(v.toObject(), 0));
        }
        return t;
    } catch (const Failure& f) {
        if (error) {
            *error = f.message;
        }
        return std::nullopt;
    }
}

std::optional<DialogTemplate> loadDialogTemplate(int id) {
    // Id 1000 reads ":/templates/dialog_1000.json". A missing resource and a malformed one look
    // the same to the caller.
    const auto data = readResource(QStringLiteral(":/templates/dialog_%1.json").arg(id));
    return data ? parseDialogTemplate(*data) : std::nullopt;
}

std::optional<MenuTemplate> loadMenuTemplate(int id) {
    const auto data = readResource(QStringLiteral(":/templates/menu_%1.json").arg(id));
    return data ? parseMenuTemplate(*data) : std::nullopt;
}

} // namespace varnoli
