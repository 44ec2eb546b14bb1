// The compiled-in templates hold exactly the windows and menus the program is drawn from.

#include "platform/dialog_template.h"
#include "platform/menus.h"
#include "platform/template_window.h"
#include "res/ids.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

using namespace varnoli;

namespace {

using K = ControlKind;

// One control as a window's template must hold it. The tests read these rows as plain data, so a
// changed control in a template needs its row changed here in the same step.
struct Row {
    // Ties the row to its window. Rows of one window stand in the template's own order, because
    // they are compared by position; moving a row within its window makes the test fail, while the
    // order of the windows among themselves is free.
    int dialog;
    // 0 marks a control that can't be looked up by number. Several controls of one window may
    // share it, as "Datum:" and "Dauer:" do in 3000.
    int id;
    K kind;
    const char* text;
    // Position and size in the template's own units, before any conversion to pixels. A width and
    // height of 0, 0 means that the template gives no size; the two go together, as a width
    // without a height is refused by the parser.
    int x, y, w, h;
    // The words must come in the order in which describe() appends them, with one blank between:
    // "centre readOnly fg=255,0,20" matches, "readOnly centre fg=255,0,20" doesn't. An empty
    // string claims that nothing differs from the defaults.
    const char* extra; // non-default style, as describe() writes it
};

// clang-format off
const Row kRows[] = {
    {3000, 10, K::StaticText, "Uhrzeit:", 11, 136, 0, 0, ""},
    {3000, 3003, K::StaticText, "00:00:00", 51, 136, 38, 8, "centre fg=0,0,0"},
    {3000, 0, K::StaticText, "Datum:", 96, 136, 0, 0, ""},
    {3000, 3006, K::StaticText, "30.12.1995", 131, 136, 49, 8, "centre fg=0,0,0"},
    {3000, 0, K::GroupBox, "Gespräch", 7, 97, 174, 37, ""},
    {3000, 0, K::StaticText, "Dauer:", 17, 117, 0, 0, ""},
    {3000, 3004, K::EntryField, "00:00:00", 53, 117, 38, 8, "centre readOnly"},
    {3000, 0, K::StaticText, "Einheiten:", 98, 117, 0, 0, ""},
    {3000, 3007, K::EntryField, "0", 145, 117, 28, 8, "centre readOnly"},
    {3000, 0, K::StaticText, "Kosten:", 18, 103, 0, 0, ""},
    {3000, 3005, K::EntryField, "0.00", 53, 103, 38, 8, "centre readOnly fg=255,0,20"},
    {3000, 0, K::StaticText, "DM", 94, 103, 0, 0, ""},
    {3000, 3012, K::EntryField, "0", 145, 103, 28, 8, "centre readOnly"},
    {3000, 3026, K::EntryField, "", 12, 86, 166, 8, "autoScroll margin tabStop system limit=100"},
    {3000, 0, K::GroupBox, "Gesprächsart", 7, 5, 90, 76, "group"},
    {3000, 3008, K::RadioButton, "City", 14, 62, 0, 0, ""},
    {3000, 3009, K::RadioButton, "Region <50km", 14, 51, 0, 0, ""},
    {3000, 3010, K::RadioButton, "Region <200km", 14, 40, 0, 0, ""},
    {3000, 3011, K::RadioButton, "Fern", 14, 29, 0, 0, ""},
    {3000, 3020, K::RadioButton, "Ausland", 14, 18, 72, 11, ""},
    {3000, 3027, K::RadioButton, "Andere", 14, 7, 40, 10, "system"},
    {3000, 3013, K::CheckBox, "Feiertag", 109, 66, 0, 0, ""},
    {3000, 3001, K::PushButton, "Starten", 107, 46, 70, 15, "system"},
    {3000, 3002, K::PushButton, "Stoppen", 107, 22, 70, 15, "system"},
    {3000, 3025, K::PushButton, "-", 167, 72, 18, 8, "noTabStop system"},

    {3100, 3104, K::StaticText, "", 4, 3, 35, 7, "centre"},
    {3100, 3101, K::StaticText, "", 41, 3, 31, 7, "centre fg=0,0,0"},
    {3100, 3105, K::StaticText, "", 76, 3, 35, 7, "centre"},
    {3100, 3102, K::StaticText, "", 113, 3, 31, 7, "centre fg=0,0,0"},
    {3100, 3103, K::PushButton, "+", 150, 3, 18, 8, ""},
    {3100, 0, K::GroupBox, "", 2, 1, 144, 14, ""},

    {1000, 0, K::GroupBox, "links", 5, 55, 60, 59, "group"},
    {1000, 1001, K::RadioButton, "Dauer", 13, 96, 0, 0, ""},
    {1000, 1002, K::RadioButton, "Kosten", 13, 84, 0, 0, ""},
    {1000, 1003, K::RadioButton, "Einheiten", 13, 72, 0, 0, ""},
    {1000, 1004, K::RadioButton, "Sekunden", 13, 60, 0, 0, ""},
    {1000, 0, K::GroupBox, "rechts", 93, 55, 60, 59, "group"},
    {1000, 1005, K::RadioButton, "Dauer", 101, 96, 0, 0, ""},
    {1000, 1006, K::RadioButton, "Kosten", 101, 84, 0, 0, ""},
    {1000, 1007, K::RadioButton, "Einheiten", 101, 72, 0, 0, ""},
    {1000, 1008, K::RadioButton, "Sekunden", 101, 60, 0, 0, ""},
    {1000, 1011, K::CheckBox, "Minimieren während Gespräch", 11, 43, 0, 0, ""},
    {1000, 1009, K::CheckBox, "Gespräch stoppen beim Maximieren", 11, 32, 0, 0, ""},
    {1000, 1012, K::CheckBox, "Immer im Vordergrund", 11, 21, 82, 8, ""},
    {1000, 1010, K::PushButton, "OK", 7, 3, 40, 14, ""},
    {1000, 1044, K::PushButton, "Abbruch", 57, 3, 40, 14, ""},
    {1000, 1043, K::PushButton, "Hilfe", 107, 3, 40, 14, "help"},

    {1048, 0, K::GroupBox, "", 4, 4, 154, 87, ""},
    {1048, 0, K::StaticText, "Name:", 8, 72, 0, 0, ""},
    {1048, 1055, K::EntryField, "", 44, 73, 107, 8, ""},
    {1048, 0, K::StaticText, "TNr.:", 8, 55, 0, 0, ""},
    {1048, 1056, K::EntryField, "", 44, 56, 107, 8, ""},
    {1048, 0, K::StaticText, "Tarifzone:", 8, 38, 0, 0, ""},
    {1048, 1057, K::ComboBox, "", 57, 10, 96, 39, ""},
    {1048, 1058, K::PushButton, "Löschen", 19, 13, 42, 14, ""},
    {1048, 1059, K::PushButton, "Neu", 97, 13, 42, 14, ""},
    {1048, 1053, K::PushButton, "<-", 167, 63, 24, 14, ""},
    {1048, 1052, K::PushButton, "->", 168, 35, 24, 14, ""},
    {1048, 1054, K::ListBox, "", 197, 25, 125, 64, ""},
    {1048, 0, K::GroupBox, "", 171, 5, 150, 21, ""},
    {1048, 1049, K::PushButton, "OK", 178, 8, 42, 11, ""},
    {1048, 1050, K::PushButton, "Abbruch", 225, 8, 42, 11, ""},
    {1048, 1051, K::PushButton, "Hilfe", 273, 8, 42, 11, "help"},

    {1020, 0, K::StaticText, "Vorhandene Tarife:", 83, 84, 0, 0, ""},
    {1020, 1021, K::ListBox, "", 6, 27, 136, 53, ""},
    {1020, 1022, K::PushButton, "Eintrag ändern", 158, 68, 68, 12, ""},
    {1020, 1023, K::PushButton, "Eintrag löschen", 158, 48, 68, 12, ""},
    {1020, 1024, K::PushButton, "Eintrag hinzufügen", 158, 28, 0, 0, ""},
    {1020, 1025, K::PushButton, "Ok", 8, 4, 68, 12, ""},
    {1020, 1042, K::PushButton, "Abbruch", 84, 4, 68, 12, ""},
    {1020, 1041, K::PushButton, "Hilfe", 160, 4, 68, 12, "help"},

    {1030, 0, K::GroupBox, "", 3, 20, 131, 45, ""},
    {1030, 0, K::StaticText, "Name:", 14, 70, 0, 0, ""},
    {1030, 1039, K::EntryField, "", 44, 70, 78, 6, ""},
    {1030, 0, K::StaticText, "Von", 10, 50, 0, 0, ""},
    {1030, 1035, K::EntryField, "", 29, 50, 22, 6, ""},
    {1030, 0, K::StaticText, "bis", 57, 50, 0, 0, ""},
    {1030, 1036, K::EntryField, "", 71, 50, 20, 6, ""},
    {1030, 0, K::StaticText, "Länge der Einheit:", 10, 38, 0, 0, ""},
    {1030, 1037, K::EntryField, "", 71, 38, 23, 6, ""},
    {1030, 0, K::StaticText, "Sekunden", 97, 38, 0, 0, ""},
    {1030, 0, K::StaticText, "Kosten einer Einheit:", 10, 26, 0, 0, ""},
    {1030, 1040, K::EntryField, "", 80, 26, 20, 6, ""},
    {1030, 0, K::StaticText, "DM", 104, 26, 0, 0, ""},
    {1030, 1032, K::PushButton, "--->", 137, 47, 0, 0, ""},
    {1030, 1033, K::PushButton, "<---", 138, 24, 0, 0, ""},
    {1030, 0, K::StaticText, "Zeit    Kosten    Länge", 170, 70, 0, 0, ""},
    {1030, 1031, K::ListBox, "", 173, 20, 96, 50, ""},
    {1030, 1034, K::PushButton, "Übernehmen", 44, 4, 0, 0, ""},
    {1030, 1038, K::PushButton, "Abbrechen", 111, 4, 50, 12, ""},
    {1030, 1047, K::PushButton, "Hilfe", 181, 4, 50, 12, "help"},

    {3021, 0, K::StaticText, "Wieviel Sekunden vor Ende der Einheit?", 4, 21, 95, 17, "wordBreak"},
    {3021, 3022, K::EntryField, "", 105, 25, 18, 8, ""},
    {3021, 3023, K::PushButton, "OK", 4, 3, 45, 14, "default"},
    {3021, 3024, K::PushButton, "Kein Ton", 53, 3, 45, 14, ""},
    {3021, 1046, K::PushButton, "Hilfe", 102, 3, 45, 14, "help"},

    {3014, 0, K::Icon, "", 119, 87, 20, 16, ""},
    {3014, 3015, K::PushButton, "Ok", 53, 2, 54, 14, ""},

    {3016, 3017, K::ListBox, "", 17, 28, 139, 79, "hscroll"},
    {3016, 0, K::StaticText, "Wählen Sie ein Land aus.", 11, 111, 0, 0, ""},
    {3016, 3018, K::PushButton, "OK", 23, 7, 40, 14, ""},
    {3016, 3019, K::PushButton, "Abbruch", 73, 7, 40, 14, ""},
    {3016, 1045, K::PushButton, "Hilfe", 123, 7, 40, 14, "help"},
};

// What a window's template says about the window itself, apart from its controls. The id is the
// key that joins it to the rows of kRows with the same dialog number.
struct Frame {
    int id;
    const char* title;
    int x, y, w, h;
    // The frame flags as describe(const FrameFlags&) writes them, in that function's order. The
    // text is compared whole, so a flag set in the template but not listed here fails as surely as
    // a missing one.
    const char* frame;
    int helpPanel;
};

// This list drives three tests: the comparison with the rows, the building of the widgets and the
// spacing of the labels. A window left out here is skipped by all three, even if kRows has rows
// for it.
const Frame kFrames[] = {
    {3000, "Varnoli", 162, 67, 189, 147, "titleBar systemMenu minimizeButton dialogBorder taskList alignScreen", 1},
    {3100, "Varnoli", 0, 0, 173, 13, "titleBar thinBorder alignScreen", 105},
    {1000, "minimieren", 1, 1, 158, 120, "titleBar systemMenu", 100},
    {1048, "Adressen", 49, 64, 326, 94, "titleBar dialogBorder alignScreen", 107},
    {1020, "Andere Tarife", 131, 119, 235, 92, "titleBar dialogBorder", 103},
    {1030, "", 108, 107, 275, 82, "titleBar dialogBorder", 104},
    {3021, "Ton", 1, 0, 150, 40, "titleBar dialogBorder", 102},
    {3014, "Varnoli", 2, 1, 157, 119, "titleBar systemMenu dialogBorder", 0},
    {3016, "Gespräche ins Ausland", 0, 2, 179, 123, "titleBar dialogBorder", 101},
};
// clang-format on

std::string describe(const ControlTemplate& c) {
    // Parts are gathered in a fixed order: alignment, flags, colour, text limit. The entry field
    // 3026 thus gives "autoScroll margin tabStop system limit=100", and a control with nothing
    // special gives an empty string.
    QStringList parts;
    // Any alignment other than centre and right adds no word, so a row without one of these words
    // stands for the default alignment.
    if (c.align == TextAlign::Centre) {
        parts << "centre";
    }
    if (c.align == TextAlign::Right) {
        parts << "right";
    }
    // The order of this table is the order of the words in kRows. A new flag needs an entry here,
    // or a control that sets it would be described as if it didn't; putting it between two others
    // can change the text of existing rows that combine flags.
    const std::pair<bool, const char*> flags[] = {
        {c.flags.group, "group"},           {c.flags.readOnly, "readOnly"},
        {c.flags.autoScroll, "autoScroll"}, {c.flags.margin, "margin"},
        {c.flags.tabStop, "tabStop"},       {c.flags.noTabStop, "noTabStop"},
        {c.flags.defaultButton, "default"}, {c.flags.helpButton, "help"},
        {c.flags.wordBreak, "wordBreak"},   {c.flags.horizontalScroll, "hscroll"},
        {c.flags.systemColours, "system"},
    };
    for (const auto& [on, name] : flags) {
        if (on) {
            parts << name;
        }
    }
    // The colour is optional, and being set is what counts, not its value: a black set in the
    // template is written as "fg=0,0,0", while a control without a colour writes nothing.
    if (c.foreground) {
        parts << QStringLiteral("fg=%1,%2,%3")
                     .arg(c.foreground->red())
                     .arg(c.foreground->green())
                     .arg(c.foreground->blue());
    }
    // 32 counts as the default and stays unwritten, so a template that spells out 32 reads the
    // same as one that leaves the limit away. Any other value shows, as the "limit=100" of field
    // 3026.
    if (c.textLimit != 32) {
        parts << QStringLiteral("limit=%1").arg(c.textLimit);
    }
    return parts.join(' ').toStdString();
}

// The counterpart for windows, chosen by the argument's type. It has no values to print, just the
// names of the flags that are set.
std::string describe(const FrameFlags& f) {
    QStringList parts;
    // "visible" is in the table although no row of kFrames has it: a template that sets it adds
    // the word and fails the comparison.
    const std::pair<bool, const char*> flags[] = {
        {f.titleBar, "titleBar"},
        {f.systemMenu, "systemMenu"},
        {f.minimizeButton, "minimizeButton"},
        {f.dialogBorder, "dialogBorder"},
        {f.thinBorder, "thinBorder"},
        {f.taskList, "taskList"},
        {f.alignScreen, "alignScreen"},
        {f.visible, "visible"},
    };
    for (const auto& [on, name] : flags) {
        if (on) {
            parts << name;
        }
    }
    return parts.join(' ').toStdString();
}

} // namespace

// Goes from window to window, gathers the rows that belong to it and compares them with the loaded
// controls one by one. Both the number and the order of the controls are checked, so an added,
// lost or moved control is noticed.
TEST(Templates, DialogsHoldExactlyTheListedControls) {
    for (const Frame& f : kFrames) {
        SCOPED_TRACE(f.id);
        const auto t = loadDialogTemplate(f.id);
        // Must end the test here, since the lines below read through the optional.
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->id, f.id);
        // The titles and texts in the tables are UTF-8 bytes, and umlauts such as the one in
        // "Gespräche ins Ausland" take two of them; fromUtf8 turns them into the characters the
        // template holds.
        EXPECT_EQ(t->title, QString::fromUtf8(f.title));
        EXPECT_EQ((std::array{t->x, t->y, t->width, t->height}), (std::array{f.x, f.y, f.w, f.h}));
        EXPECT_EQ(describe(t->frame), f.frame);
        EXPECT_EQ(t->helpPanel, f.helpPanel);

        // Pointers into kRows are enough, as the table lives as long as the program. The scan
        // keeps the table's order: for 3014 it yields the icon first and then the "Ok" button.
        std::vector<const Row*> expected;
        for (const Row& r : kRows) {
            if (r.dialog == f.id) {
                expected.push_back(&r);
            }
        }
        // The loop below indexes both lists with the same i, so a difference in length has to stop
        // the test before an access runs past the end of the shorter one.
        ASSERT_EQ(t->controls.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const Row& r = *expected[i];
            const ControlTemplate& c = t->controls[i];
            // Names both position and id in a failure, because the id alone doesn't tell apart the
            // controls with id 0.
            SCOPED_TRACE(testing::Message() << "control " << i << " id " << r.id);
            EXPECT_EQ(c.id, r.id);
            EXPECT_EQ(c.kind, r.kind);
            EXPECT_EQ(c.text, QString::fromUtf8(r.text));
            EXPECT_EQ((std::array{c.x, c.y, c.width, c.height}), (std::array{r.x, r.y, r.w, r.h}));
            // describe() returns a std::string, so this compares the characters and not the
            // address of the literal.
            EXPECT_EQ(describe(c), r.extra);
        }
    }
    // Background, menu and icon have no column in Frame and are checked for the main window alone.
    // Its menu number 3000 is the one under which the menu tests load the bar.
    const auto main = loadDialogTemplate(ids::main::Dialog);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->background, QColor(204, 204, 204));
    EXPECT_EQ(main->menu, 3000);
    EXPECT_EQ(main->icon, 3000);
}

// Follows the templates one step further, into real widgets: each template control must give one
// widget, and those with an id must be found by it and be of the Qt class that fits their kind.
TEST(Templates, EveryControlIsBuiltAsItsKindAndFoundById) {
    for (const Frame& f : kFrames) {
        SCOPED_TRACE(f.id);
        TemplateWidget w(*loadDialogTemplate(f.id));
        // The count covers controls with id 0 too, which the loop below leaves out. The cast makes
        // both sides signed, as Qt's lists count with qsizetype and std::vector with size_t.
        EXPECT_EQ(w.allControls().size(),
                  static_cast<qsizetype>(w.dialogTemplate().controls.size()));
        for (const ControlTemplate& c : w.dialogTemplate().controls) {
            // An id of 0 names no single control, so there is nothing definite to look up. The
            // icon of 3014 drops out here as well, which is why the table of kinds below has no
            // entry for it.
            if (c.id == 0) {
                continue;
            }
            SCOPED_TRACE(c.id);
            QWidget* control = w.control(c.id);
            // The lookup result is used in the next line, so a missing control has to end the test
            // first.
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->objectName(), QString::number(c.id));
            // qobject_cast gives null when the widget isn't of the class asked for, so each entry
            // pairs a kind with whether the widget fits it. A new kind of control needs its entry
            // here, since the loop below judges a control just by the entry of its own kind.
            const std::pair<K, bool> kinds[] = {
                {K::StaticText, qobject_cast<QLabel*>(control) != nullptr},
                {K::GroupBox, qobject_cast<QGroupBox*>(control) != nullptr},
                {K::EntryField, qobject_cast<QLineEdit*>(control) != nullptr},
                {K::RadioButton, qobject_cast<QRadioButton*>(control) != nullptr},
                {K::CheckBox, qobject_cast<QCheckBox*>(control) != nullptr},
                {K::PushButton, qobject_cast<QPushButton*>(control) != nullptr},
                {K::ListBox, qobject_cast<QListWidget*>(control) != nullptr},
                {K::ComboBox, qobject_cast<QComboBox*>(control) != nullptr},
            };
            for (const auto& [kind, is] : kinds) {
                if (kind == c.kind) {
                    EXPECT_TRUE(is);
                }
            }
        }
    }
}

namespace {

// A menu tree laid out flat: each item names its parent by id instead of holding its children, so
// the expected menus can be written as simple tables.
struct MenuRow {
    int parent; // 0: top level
    int id;     // 0: separator
    // Filled in the expected tables only. Rows made by flatten() leave it null, and their text
    // goes into a list beside them.
    const char* text;
    // A property of the item itself, not worked out from its children: in the popup, "Tarife" and
    // "Adressen" are submenus although no rows follow below them.
    bool submenu;
};

// Walks the tree depth first, an item before its children: "Datei" with parent 0, then its entries
// with parent 2004, then "Optionen". Both lists grow by one per item, so texts[i] belongs to
// out[i]. They are appended to and not cleared, so a caller starts with empty ones.
void flatten(const std::vector<MenuItemTemplate>& items, int parent, std::vector<MenuRow>& out,
             std::vector<QByteArray>& texts) {
    for (const MenuItemTemplate& item : items) {
        // The bytes are kept in a list of their own because MenuRow has just a bare pointer, which
        // would outlive the temporary made here. shownText() yields the text without its mnemonic
        // mark, so the tables carry no '&'.
        texts.push_back(shownText(item.text).toUtf8());
        out.push_back({parent, item.separator ? 0 : item.id, nullptr, item.submenu});
        // The children get this item's id as their parent. For an item without children the call
        // finds an empty list and adds nothing, which ends the recursion.
        flatten(item.items, item.id, out, texts);
    }
}

} // namespace

TEST(Templates, MenusHoldExactlyTheListedItems) {
    // clang-format off
    const std::vector<MenuRow> bar = {
        {0, 2004, "Datei", true},
        {2004, 2077, "Logdatei auswählen", false},
        {2004, 2003, "Logdatei betrachten", false},
        {2004, 2006, "Logdatei löschen", false},
        {2004, 2080, "Auswertung…", false},
        {2004, 2081, "Kosten berechnen…", false},
        {2004, 0, "", false},
        {2004, 2001, "Beenden", false},
        {0, 2007, "Optionen", true},
        {2007, 2010, "Minimieren", false},
        {2007, 2005, "Land auswählen", false},
        {2007, 2013, "Gesprächsart", true},
        {2013, 2012, "Bearbeiten", false},
        {2013, 0, "", false},
        {2007, 2034, "Adressen", true},
        {2034, 2045, "Bearbeiten", false},
        {2034, 0, "", false},
        {2007, 2011, "Ton", false},
        {2007, 2008, "Logdatei", false},
        {2007, 2082, "Kostengrenzen…", false},
        {2007, 2083, "Automatisch messen…", false},
        {2007, 2084, "Kleines Fenster", false},
        {0, 2030, "Hilfe", true},
        {2030, 2031, "Hilfeindex", false},
        {2030, 2032, "Erweiterte Hilfe", false},
        {2030, 2033, "Hilfe für Hilfefunktion", false},
        {2030, 0, "", false},
        {2030, 2002, "Info", false},
    };
    // The popup holds the two submenus at its top level, with the same ids that they have inside
    // "Optionen" in the bar.
    const std::vector<MenuRow> popup = {
        {0, 2013, "Tarife", true},
        {0, 2034, "Adressen", true},
    };
    // clang-format on
    for (const auto& [id, rows] : {std::pair{3000, bar}, std::pair{1065, popup}}) {
        SCOPED_TRACE(id);
        const auto t = loadMenuTemplate(id);
        ASSERT_TRUE(t);
        std::vector<MenuRow> got;
        std::vector<QByteArray> texts;
        flatten(t->items, 0, got, texts);
        // Guards the indexing below, where got, texts and rows are read with one i.
        ASSERT_EQ(got.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].text);
            EXPECT_EQ(got[i].parent, rows[i].parent);
            EXPECT_EQ(got[i].id, rows[i].id);
            EXPECT_EQ(got[i].submenu, rows[i].submenu);
            // Compares UTF-8 bytes, so "…" must be the single ellipsis character and not three
            // full stops. The text member of got[i] is null and must not be used here.
            EXPECT_EQ(texts[i], QByteArray(rows[i].text));
        }
    }
}

namespace {

// Every item of one menu level answers one letter of its own, so Alt+letter and the letter in an
// open menu reach exactly one item.
void expectOneMnemonicEach(const std::vector<MenuItemTemplate>& items, const QString& where) {
    // A new set for each call, and so for each level: a letter may come again in another submenu,
    // but not twice among items shown side by side.
    QSet<QChar> letters;
    for (const MenuItemTemplate& item : items) {
        // A separator can't be chosen and needs no letter.
        if (item.separator) {
            continue;
        }
        SCOPED_TRACE(item.text.toStdString());
        const qsizetype mark = item.text.indexOf(QLatin1Char('&'));
        // A failed ASSERT leaves just this call. The rest of this level and its submenus go
        // unchecked, while the levels above carry on.
        ASSERT_GE(mark, 0) << "no mnemonic in " << where.toStdString();
        // With the mark as the last character there is no letter behind it, and at(mark + 1) would
        // read past the end. In a text of five characters the mark may stand at index 3 at most.
        ASSERT_LT(mark + 1, item.text.size());
        // A second mark would leave open which letter counts. This also rules out "&&", which Qt
        // shows as a plain ampersand.
        EXPECT_EQ(item.text.indexOf(QLatin1Char('&'), mark + 1), -1);
        // Lower case, because the key works the same either way: "D" in one item and "d" in its
        // neighbour count as the same letter.
        const QChar letter = item.text.at(mark + 1).toLower();
        EXPECT_TRUE(letter.isLetter());
        EXPECT_FALSE(letters.contains(letter)) << "letter used twice in " << where.toStdString();
        letters.insert(letter);
        // Goes down with the item's own text as the place, so a message names the submenu in which
        // the letter is missing or doubled.
        expectOneMnemonicEach(item.items, item.text);
    }
}

} // namespace

// Runs over the same two menus as the test of the items, the bar and the popup, starting at their
// top levels.
TEST(Templates, EveryMenuItemHasAMnemonicOfItsOwn) {
    for (const int id : {3000, 1065}) {
        SCOPED_TRACE(id);
        const auto t = loadMenuTemplate(id);
        ASSERT_TRUE(t);
        expectOneMnemonicEach(t->items, QString::number(id));
    }
}

// The parsers give no value at all for bad data, rather than a template with the bad part left
// out. A misspelt kind or flag therefore shows up as a failed load and not as a control that looks
// slightly wrong.
TEST(Templates, MalformedDataIsRefused) {
    // In turn: nothing, an array instead of an object, a window without a height, an unknown kind,
    // an unknown flag, a width without a height, a colour of two numbers, and an id that is text.
    // From the fourth on, the window's own fields are complete, so the refusal comes from the
    // control.
    const char* cases[] = {
        "",
        "[]",
        R"({"id": 1, "width": 10})",
        R"({"id": 1, "width": 10, "height": 10, "controls": [{"id": 1, "kind": "slider"}]})",
        R"({"id": 1, "width": 10, "height": 10, "controls": [{"id": 1, "kind": "staticText", "flags": ["bold"]}]})",
        R"({"id": 1, "width": 10, "height": 10, "controls": [{"id": 1, "kind": "staticText", "width": 5}]})",
        R"({"id": 1, "width": 10, "height": 10, "controls": [{"id": 1, "kind": "staticText", "foreground": [1, 2]}]})",
        R"({"id": 1, "width": 10, "height": 10, "controls": [{"id": "x", "kind": "staticText"}]})",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(parseDialogTemplate(json));
    }
    // An item that is no separator has to have an id, and a shortcut has to name a real key, which
    // "Nix" doesn't.
    EXPECT_FALSE(parseMenuTemplate(R"({"id": 1, "items": [{"text": "no id"}]})"));
    EXPECT_FALSE(parseMenuTemplate(R"({"id": 1, "items": [{"id": 2, "shortcut": "Ctrl+Nix"}]})"));
    // The counterpart that must pass: here the minus is the key itself, although it looks like
    // punctuation. It also shows that the shortcut refused above fails for its key and not for
    // having a shortcut.
    const auto menu = parseMenuTemplate(R"({"id": 1, "items": [{"id": 2, "shortcut": "Ctrl+-"}]})");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->items.at(0).shortcut, "Ctrl+-");
}

// The names of res/ids.h are the controls of their windows and the items of the menus.
TEST(Templates, EveryNamedIdIsInItsTemplate) {
    using namespace ids;
    // The check runs one way: every name listed must exist in its template, while a template may
    // hold controls that have no name. A constant added to the ids is covered once it is entered
    // in these lists by hand.
    const std::pair<int, std::vector<int>> dialogs[] = {
        {main::Dialog,
         {main::ClockLabel, main::Start, main::Stop, main::Clock, main::Duration, main::Costs,
          main::Date, main::Units, main::City, main::Region50, main::Region200, main::Fern,
          main::Seconds, main::Holiday, main::Abroad, main::Compact, main::Info, main::Own}},
        {options::Dialog,
         {options::LeftDuration, options::LeftCosts, options::LeftUnits, options::LeftSeconds,
          options::RightDuration, options::RightCosts, options::RightUnits, options::RightSeconds,
          options::StopOnRestore, options::Ok, options::MinimizeDuringCall, options::AlwaysOnTop,
          options::Help, options::Cancel}},
        {tariffs::Dialog,
         {tariffs::List, tariffs::Change, tariffs::Delete, tariffs::Add, tariffs::Ok, tariffs::Help,
          tariffs::Cancel}},
        {editor::Dialog,
         {editor::HourList, editor::Apply, editor::TakeBack, editor::Accept, editor::From,
          editor::To, editor::Length, editor::Cancel, editor::Name, editor::Price, editor::Help}},
        {addresses::Dialog,
         {addresses::Ok, addresses::Cancel, addresses::Help, addresses::Store, addresses::Load,
          addresses::List, addresses::Name, addresses::Number, addresses::Zone, addresses::Delete,
          addresses::New}},
        {info::Dialog, {info::Ok}},
        {country::Dialog, {country::List, country::Ok, country::Cancel, country::Help}},
        {tone::Dialog, {tone::Seconds, tone::Ok, tone::NoTone, tone::Help}},
        {compact::Dialog,
         {compact::LeftValue, compact::RightValue, compact::Restore, compact::LeftLabel,
          compact::RightLabel}},
    };
    for (const auto& [dialog, controls] : dialogs) {
        const auto t = loadDialogTemplate(dialog);
        // A window that doesn't load ends the whole test, the menus included. A missing control
        // below is just noted, so one run reports all the missing ids of the windows that load.
        ASSERT_TRUE(t) << dialog;
        for (const int id : controls) {
            EXPECT_TRUE(std::any_of(t->controls.begin(), t->controls.end(),
                                    [id](const ControlTemplate& c) { return c.id == id; }))
                << dialog << " " << id;
        }
    }

    // Submenus and commands can stand in one list because flatten() gives a submenu a row of its
    // own before its entries. At which level an id is found doesn't matter here.
    const std::pair<int, std::vector<int>> menus[] = {
        {menu::Bar, {menu::File,         menu::Options,      menu::Tariffs,  menu::Addresses,
                     menu::Help,         cmd::Quit,          cmd::Info,      cmd::ViewLog,
                     cmd::Country,       cmd::DeleteLog,     cmd::LogSwitch, cmd::DisplayOptions,
                     cmd::Tone,          cmd::EditTariffs,   cmd::HelpIndex, cmd::ExtendedHelp,
                     cmd::HelpForHelp,   cmd::EditAddresses, cmd::ChooseLog, cmd::Statistics,
                     cmd::CostCalculator}},
        {menu::Popup, {menu::Tariffs, menu::Addresses}},
    };
    for (const auto& [id, items] : menus) {
        const auto t = loadMenuTemplate(id);
        ASSERT_TRUE(t) << id;
        // Made anew for each menu, as flatten() appends: with shared lists, an id of the bar would
        // pass as one of the popup. The texts are filled along the way and not looked at.
        std::vector<MenuRow> got;
        std::vector<QByteArray> texts;
        flatten(t->items, 0, got, texts);
        for (const int item : items) {
            EXPECT_TRUE(std::any_of(got.begin(), got.end(),
                                    [item](const MenuRow& r) { return r.id == item; }))
                << id << " " << item;
        }
    }
}
// Labels without a set size take their width from the text, so a long text or a wide font could
// push one into the field beside it. The test measures the built widgets in pixels, since the
// template's numbers can't show that.
TEST(Templates, ALabelKeepsALettersWidthFromTheFieldAfterIt) {
    for (const Frame& f : kFrames) {
        TemplateWidget w(*loadDialogTemplate(f.id));
        const std::vector<ControlTemplate>& controls = w.dialogTemplate().controls;
        // Four horizontal dialog units make up the average width of a character, so this is one
        // letter in the pixels of this window's font.
        const int letter = w.units().toPixelsX(4);
        for (std::size_t i = 0; i < controls.size(); ++i) {
            // A label with a size of its own is as wide as the template says, whatever its text,
            // and is left out.
            if (controls[i].kind != K::StaticText || controls[i].hasSize()) {
                continue;
            }
            // Relies on allControls() having the order of the template's controls, so that index i
            // means the same control in both lists.
            const QRect text = w.allControls()[static_cast<qsizetype>(i)]->geometry();
            for (QWidget* field : w.allControls()) {
                const QRect r = field->geometry();
                // Picks the entry fields that start further right and share at least one pixel row
                // with the label. In 1030, "bis" at x 57 is held against the field at 71 but not
                // against the one at 29, which lies to its left. bottom() is the last row inside a
                // QRect, hence <= and >=.
                if (qobject_cast<QLineEdit*>(field) != nullptr && r.left() > text.left() &&
                    r.top() <= text.bottom() && r.bottom() >= text.top()) {
                    // right() is the last pixel inside the label, hence the extra 1. A label from
                    // 10 to 29 and a field starting at 36 leave 36 - 29 - 1 = 6 free pixels, which
                    // is enough for a letter of 6. A field that starts inside the label gives a
                    // negative gap and fails.
                    EXPECT_GE(r.left() - text.right() - 1, letter)
                        << f.id << " " << controls[i].text.toStdString();
                }
            }
        }
    }
}
