#pragma once

// Dialog and menu templates as data: one JSON file per window and per menu under
// res/templates/, compiled in at ":/templates/dialog_<id>.json" and ":/templates/menu_<id>.json".
// Coordinates and sizes are in dialog units with the origin at the bottom left of the window's
// client area (1 unit = 1/4 of the average character width across, 1/8 of the character height
// up).
//
// Dialog file:
//   { "id": 1000, "title": "minimieren", "x": 1, "y": 1, "width": 158, "height": 120,
//     "font": "8.Helv", "helpPanel": 100,
//     "frame": ["titleBar", "systemMenu", "dialogBorder", ...],
//     "background": [204, 204, 204],          (optional; controls inherit it)
//     "controls": [ { "id": 1001, "kind": "radioButton", "text": "Dauer", "x": 13, "y": 96,
//                     "width": 0, "height": 0,   (0 or missing: the size of its text)
//                     "flags": ["group", ...], "textLimit": 32,
//                     "foreground": [255, 0, 20], "accessibleName": "Kosten in DM" }, ... ] }
// Menu file:
//   { "id": 3000, "items": [ { "id": 2004, "text": "Datei", "items": [ ... ] },
//                            { "separator": true }, { "id": 2011, "text": "Ton",
//                            "checkMark": true }, { "id": 2084, "text": "&Kleines Fenster",
//                            "shortcut": "Ctrl+-" } ] }

#include "engine/export.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace varnoli {

enum class ControlKind {
    StaticText,  // "staticText"
    GroupBox,    // "groupBox"
    EntryField,  // "entryField"
    RadioButton, // "radioButton" (auto radio button)
    CheckBox,    // "checkBox" (auto check box)
    PushButton,  // "pushButton"
    ListBox,     // "listBox"
    ComboBox,    // "comboBox" (drop-down list; the size includes the open list)
    Icon,        // "icon" (the program's icon)
};

enum class TextAlign { Left, Centre, Right };

// Style flags of a control, as the templates name them.
struct ControlFlags {
    bool group = false;            // "group": starts a new radio group (and tab group)
    bool readOnly = false;         // "readOnly"
    bool autoScroll = false;       // "autoScroll": entry field scrolls with the text
    bool margin = false;           // "margin": entry field draws a border
    bool tabStop = false;          // "tabStop"
    bool noTabStop = false;        // "noTabStop": not reached with the Tab key
    bool defaultButton = false;    // "default": Enter presses it
    bool helpButton = false;       // "help": sends a help request instead of a command
    bool wordBreak = false;        // "wordBreak": static text wraps
    bool horizontalScroll = false; // "horizontalScroll": list box scroll bar
    bool systemColours = false;    // "systemColours": keeps the system's colours
};

struct ControlTemplate {
    int id = 0;
    ControlKind kind = ControlKind::StaticText;
    QString text;
    int x = 0;
    int y = 0;
    int width = 0; // 0: the size of its text
    int height = 0;
    TextAlign align = TextAlign::Left;
    ControlFlags flags;
    int textLimit = 32; // entry fields: at most this many characters
    std::optional<QColor> foreground;
    // What a screen reader calls the control where its text does not say it (a value field
    // named after its label, "-" after what it does); empty: the text.
    QString accessibleName;

    bool hasSize() const { return width > 0 && height > 0; }
};

// Frame of the window around the template's client area.
struct FrameFlags {
    bool titleBar = false;       // "titleBar"
    bool systemMenu = false;     // "systemMenu" (also gives a close button)
    bool minimizeButton = false; // "minimizeButton"
    bool dialogBorder = false;   // "dialogBorder": fixed size
    bool thinBorder = false;     // "thinBorder"
    bool taskList = false;       // "taskList": own entry in the window list
    bool alignScreen = false;    // "alignScreen": x, y relative to the screen, else to the owner
    bool visible = false;        // "visible": shown at creation
};

struct DialogTemplate {
    int id = 0;
    QString title;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    QString font;      // e.g. "8.Helv"; empty: the application font
    int helpPanel = 0; // 0: no help panel of its own
    int menu = 0;      // menu template of the frame, 0: none
    int icon = 0;      // icon of the frame, 0: none
    FrameFlags frame;
    std::optional<QColor> background;
    std::vector<ControlTemplate> controls;
};

struct MenuItemTemplate {
    int id = 0; // 0 for a separator
    QString text;
    bool separator = false;
    bool checkMark = false;              // documents that the item carries a check mark at run time
    QString shortcut;                    // a key for the command, as "Ctrl+-"; empty for none
    std::vector<MenuItemTemplate> items; // non-empty or submenu = true: a submenu
    bool submenu = false;
};

struct MenuTemplate {
    int id = 0;
    std::vector<MenuItemTemplate> items;
};

// Parsers return nothing for malformed data; unknown kinds or flags count as malformed so that
// a typo in a template is caught by the tests rather than silently ignored.
std::optional<DialogTemplate> parseDialogTemplate(const QByteArray& json, QString* error = nullptr);
std::optional<MenuTemplate> parseMenuTemplate(const QByteArray& json, QString* error = nullptr);

// Load ":/templates/dialog_<id>.json" / ":/templates/menu_<id>.json".
VARNOLI_CORE_EXPORT std::optional<DialogTemplate> loadDialogTemplate(int id);
VARNOLI_CORE_EXPORT std::optional<MenuTemplate> loadMenuTemplate(int id);

} // namespace varnoli
