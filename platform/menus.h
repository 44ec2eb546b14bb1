#pragma once

// Menus from menu templates and the item operations the window procedures need (insert at the
// end, delete, query and set the check mark), all addressing items by id and searching
// submenus.
//
// Every action's data() is its id (an int) and its objectName the id in decimal; a submenu's
// id sits on its menuAction(). Submenus are children of their parent menu, so QMenuBar::
// triggered / QMenu::triggered of the top menu sees every command, also one triggered in code:
// connect it and pass commandId(action) to the window's command entry.
//
// Check marks are the program's state, not the user's: triggering a checked item does not
// toggle it; only setItemChecked() changes it.

#include "engine/export.h"
#include "platform/dialog_template.h"

#include <QObject>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace varnoli {

VARNOLI_CORE_EXPORT QMenuBar* buildMenuBar(const MenuTemplate& tmpl, QWidget* parent);
// A popup menu; its top-level items are the template's items.
VARNOLI_CORE_EXPORT QMenu* buildPopupMenu(const MenuTemplate& tmpl, QWidget* parent);

// The id an action carries, 0 for none.
VARNOLI_CORE_EXPORT int commandId(const QAction* action);

// `menu` is a QMenuBar or a QMenu; the searches go through all submenus, depth first, and find
// the first item with the id.
VARNOLI_CORE_EXPORT QAction* findItem(QWidget* menu, int id);
VARNOLI_CORE_EXPORT QMenu* findSubmenu(QWidget* menu, int id);

// Appends a plain text item (no check mark) at the end of `submenu` (nullptr: nothing). The text is
// shown as it is: '&' is not taken as a mnemonic and control characters become blanks.
VARNOLI_CORE_EXPORT QAction* appendItem(QMenu* submenu, int id, const QString& text);
// Removes the first item with the id; false if there is none.
bool deleteItem(QWidget* menu, int id);
// Removes every item with an id from `first` to `last`.
VARNOLI_CORE_EXPORT void deleteItems(QWidget* menu, int first, int last);

VARNOLI_CORE_EXPORT bool isItemChecked(QWidget* menu, int id);
// Sets or clears the check mark; false if there is no such item.
VARNOLI_CORE_EXPORT bool setItemChecked(QWidget* menu, int id, bool checked);
// The text as shown: without the escaping appendItem adds and without the templates' mnemonic
// marks ("&Datei" shows "Datei", with the D underlined for Alt+D).
VARNOLI_CORE_EXPORT QString itemText(const QAction* action);
QString shownText(const QString& text);

// Follows which item of a menu tree is highlighted, so that F1 on it can show its help panel.
// F1 pressed while a menu of the tree is open emits helpRequested(id of the highlighted item).
class VARNOLI_CORE_EXPORT MenuHighlight : public QObject {
    Q_OBJECT
public:
    explicit MenuHighlight(QWidget* menu, QObject* parent = nullptr);

    int highlightedItem() const { return m_highlighted; }
    // Also follows the menus of another tree (e.g. each new popup menu).
    void track(QWidget* menu);

signals:
    void helpRequested(int id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onHovered(QAction* action);
    int m_highlighted = 0;
};

} // namespace varnoli
