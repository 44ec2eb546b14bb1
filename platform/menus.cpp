/*
 * Turns menu templates into Qt menus and lets the program work on the items by id instead of by
 * pointer. addItems builds the tree recursively and stores each item's id in its action; find
 * walks the same tree, and the query, mark and delete functions rest on it. The check mark the
 * program wants is kept in a property beside Qt's own checked state, which is forced back to it
 * after a click. MenuHighlight listens to the finished menus and turns F1 into a help request for
 * the highlighted id.
 */
#include "platform/menus.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

namespace varnoli {

namespace {

// The mark the program wants. An action that was never marked lacks the property, which reads as
// false, so new items count as unmarked.
const char* const kMarkProperty = "varnoliChecked";

void tagAction(QAction* action, int id) {
    action->setData(id);
    action->setObjectName(QString::number(id));
}

// Triggering must not toggle the mark: the mark is set back to what the program set.
void keepMark(QAction* action) {
    QObject::connect(action, &QAction::toggled, action, [action](bool checked) {
        const bool wanted = action->property(kMarkProperty).toBool();
        if (checked != wanted) {
            action->setChecked(wanted);
        }
    });
}

// addAction only lists the action and does not take ownership. Making owner the parent as well
// ties its lifetime to the menu, and deleteItem relies on that parent when it frees the item.
QAction* newItem(QWidget* owner, int id, const QString& text) {
    auto* action = new QAction(text, owner);
    tagAction(action, id);
    keepMark(action);
    owner->addAction(action);
    return action;
}

// The style draws a line at the bottom of the menu right on the menu's frame, where nobody
// sees it; some room below lets it show as the line it is.
void roomBelowLastLine(QMenu* menu) {
    // Worked out anew before each showing, because items may have been added, removed or hidden
    // since. A font height of 18 gives 6 pixels below a final separator; a menu ending in a normal
    // item, or with nothing visible, goes back to 0.
    const QList<QAction*> actions = menu->actions();
    const auto last = std::find_if(actions.rbegin(), actions.rend(),
                                   [](const QAction* a) { return a->isVisible(); });
    const bool lineLast = last != actions.rend() && (*last)->isSeparator();
    const int room = lineLast ? menu->fontMetrics().height() / 3 : 0;
    menu->setContentsMargins(0, 0, 0, room);
}

void addItems(QWidget* owner, const std::vector<MenuItemTemplate>& items) {
    for (const MenuItemTemplate& item : items) {
        if (item.separator) {
            auto* separator = new QAction(owner);
            separator->setSeparator(true);
            owner->addAction(separator);
        } else if (item.submenu) {
            // Parented to its menu so that triggered() climbs to the top.
            auto* sub = new QMenu(item.text, owner);
            sub->setObjectName(QString::number(item.id));
            // "Bearbeiten" keeps its separator also with no items below it yet.
            sub->setSeparatorsCollapsible(false);
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub] { roomBelowLastLine(sub); });
            tagAction(sub->menuAction(), item.id);
            owner->addAction(sub->menuAction());
            addItems(sub, item.items);
        } else {
            QAction* action = newItem(owner, item.id, item.text);
            if (!item.shortcut.isEmpty()) {
                // PortableText reads key names such as "Ctrl" the same way in every locale, so
                // template shortcuts do not depend on the user's language.
                action->setShortcut(QKeySequence(item.shortcut, QKeySequence::PortableText));
            }
        }
    }
}

// Depth first; `owner` receives the widget that holds the action.
QAction* find(QWidget* menu, int id, QWidget** owner) {
    if (!menu) {
        return nullptr;
    }
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        // Separators carry no id and commandId gives 0 for them, so without the first test a
        // search for 0 would hit one. An action is compared before its submenu is entered, so a
        // submenu's own entry wins over an item inside it with the same id.
        if (!action->isSeparator() && commandId(action) == id) {
            if (owner) {
                *owner = menu;
            }
            return action;
        }
        if (QMenu* sub = QMenu::menuInAction(action)) {
            if (QAction* found = find(sub, id, owner)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Doubles each '&' so that Qt draws it: "R&D" followed by a tab and "5" becomes "R&&D 5".
// shownText undoes the doubling but cannot bring back the tab.
QString shownAsIs(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        if (ch == QLatin1Char('&')) {
            out += QLatin1String("&&");
        } else if (ch.category() == QChar::Other_Control) {
            out += QLatin1Char(' '); // a tab would split off a shortcut column
        } else {
            out += ch;
        }
    }
    return out;
}

// A menu bar is walked but not added to the list, since it is no QMenu.
void collectMenus(QWidget* menu, QList<QMenu*>& out) {
    if (auto* m = qobject_cast<QMenu*>(menu)) {
        out.append(m);
    }
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = QMenu::menuInAction(action)) {
            collectMenus(sub, out);
        }
    }
}

} // namespace

QMenuBar* buildMenuBar(const MenuTemplate& tmpl, QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    bar->setObjectName(QString::number(tmpl.id));
    addItems(bar, tmpl.items);
    return bar;
}

QMenu* buildPopupMenu(const MenuTemplate& tmpl, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QString::number(tmpl.id));
    addItems(menu, tmpl.items);
    return menu;
}

// An action without data fails the conversion and gives 0, so 0 cannot serve as a real id;
// MenuHighlight uses it for "nothing highlighted".
int commandId(const QAction* action) {
    if (!action) {
        return 0;
    }
    bool ok = false;
    const int id = action->data().toInt(&ok);
    return ok ? id : 0;
}

QAction* findItem(QWidget* menu, int id) {
    return find(menu, id, nullptr);
}

QMenu* findSubmenu(QWidget* menu, int id) {
    // The first item with the id decides: if that is a plain item, the result is nullptr even when
    // a submenu with the same id follows.
    const QAction* action = findItem(menu, id);
    return action ? QMenu::menuInAction(action) : nullptr;
}

QAction* appendItem(QMenu* submenu, int id, const QString& text) {
    if (!submenu) {
        return nullptr;
    }
    return newItem(submenu, id, shownAsIs(text));
}

bool deleteItem(QWidget* menu, int id) {
    QWidget* owner = nullptr;
    QAction* action = find(menu, id, &owner);
    if (!action) {
        return false;
    }
    // Takes the item out of the menu at once, while the object lives on until the event loop
    // deletes it. The loop in deleteItems depends on this: the next search no longer finds the
    // item.
    owner->removeAction(action);
    // A submenu's menuAction is a child of the submenu, not of owner, so it is freed together with
    // the submenu and the parent test below leaves it alone.
    if (QMenu* sub = QMenu::menuInAction(action)) {
        sub->deleteLater();
    }
    // Later: the item may be the one whose triggered() is being delivered right now.
    if (action->parent() == owner) {
        action->deleteLater();
    }
    return true;
}

void deleteItems(QWidget* menu, int first, int last) {
    // Both ends are included, and the inner loop repeats for duplicates of one id. With first
    // greater than last nothing is removed.
    for (int id = first; id <= last; ++id) {
        while (deleteItem(menu, id)) {
        }
    }
}

bool isItemChecked(QWidget* menu, int id) {
    const QAction* action = findItem(menu, id);
    return action && action->property(kMarkProperty).toBool();
}

bool setItemChecked(QWidget* menu, int id, bool checked) {
    QAction* action = findItem(menu, id);
    if (!action) {
        return false;
    }
    // Must come before setChecked: the handler from keepMark compares the new state with this
    // property and would otherwise turn the change back.
    action->setProperty(kMarkProperty, checked);
    // Only marked items are checkable, so unmarked ones show no empty indicator.
    if (checked) {
        action->setCheckable(true);
        action->setChecked(true);
    } else {
        action->setChecked(false);
        action->setCheckable(false);
    }
    return true;
}

QString shownText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "&&" shows one '&'; a single one marks the next letter and shows nothing.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) {
            // Steps over the '&' so that the character after it is copied: "R&&D" gives "R&D". An
            // '&' at the very end has nothing after it and is kept.
            ++i;
        }
        out += text.at(i);
    }
    return out;
}

QString itemText(const QAction* action) {
    if (!action) {
        return {};
    }
    return shownText(action->text());
}

MenuHighlight::MenuHighlight(QWidget* menu, QObject* parent) : QObject(parent) {
    track(menu);
}

void MenuHighlight::track(QWidget* menu) {
    if (!menu) {
        return;
    }
    if (auto* bar = qobject_cast<QMenuBar*>(menu)) {
        connect(bar, &QMenuBar::hovered, this, &MenuHighlight::onHovered);
    }
    // The list is taken once. Items appended later to these menus are covered, as the signals come
    // from the menu, but a submenu added later needs its own track call.
    QList<QMenu*> menus;
    collectMenus(menu, menus);
    for (QMenu* m : menus) {
        connect(m, &QMenu::hovered, this, &MenuHighlight::onHovered);
        connect(m, &QMenu::aboutToHide, this, [this, m] {
            // Forgets the highlight only if it lies in the menu being closed. When a submenu
            // closes after the pointer has moved to an item of its parent, that item's id stays.
            for (QAction* action : m->actions()) {
                if (commandId(action) == m_highlighted && m_highlighted != 0) {
                    m_highlighted = 0;
                    break;
                }
            }
        });
        m->installEventFilter(this);
    }
}

void MenuHighlight::onHovered(QAction* action) {
    m_highlighted = action && !action->isSeparator() ? commandId(action) : 0;
}

bool MenuHighlight::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        auto* menu = qobject_cast<QMenu*>(watched);
        int id = m_highlighted;
        // The open menu's own active item takes precedence over the remembered id. If the result
        // is 0, F1 is passed on to the menu; otherwise the key is used up here.
        if (menu && menu->activeAction()) {
            id = commandId(menu->activeAction());
        }
        if (id != 0) {
            emit helpRequested(id);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace varnoli
