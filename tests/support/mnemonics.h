#pragma once

// The letters a window answers to with Alt, and the check that each belongs to one control.

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QMenuBar>
#include <QStringList>
#include <QTabBar>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace varnoli::test {

// The letter after the one "&" of a text ("&&" is a plain "&"), in lower case.
inline std::optional<QChar> mnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) {
            continue;
        }
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toLower();
    }
    return std::nullopt;
}

// Every marked letter of the window, with the texts that carry it: the menu bar's titles, the
// buttons, the labels of fields, the group boxes and the tabs, on every page of the window
// (the tab bar stays in view beside each page). Popup menus are windows of their own.
inline QMap<QChar, QStringList> mnemonicsOf(QWidget* window) {
    QMap<QChar, QStringList> found;
    const auto add = [&found](const QString& text) {
        if (const std::optional<QChar> letter = mnemonicOf(text)) {
            found[*letter] << text;
        }
    };
    const auto inWindow = [window](const QWidget* w) { return w->window() == window; };
    for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
        if (inWindow(bar)) {
            for (QAction* action : bar->actions()) {
                add(action->text());
            }
        }
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (inWindow(button)) {
            add(button->text());
        }
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (inWindow(label) && label->buddy() != nullptr) {
            add(label->text());
        }
    }
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
        if (inWindow(group)) {
            add(group->title());
        }
    }
    for (QTabBar* tabs : window->findChildren<QTabBar*>()) {
        if (inWindow(tabs)) {
            for (int i = 0; i < tabs->count(); ++i) {
                add(tabs->tabText(i));
            }
        }
    }
    return found;
}

// Fails for each letter that two controls of the window share.
inline void expectUniqueMnemonics(QWidget* window, const QString& what) {
    const QMap<QChar, QStringList> found = mnemonicsOf(window);
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        EXPECT_EQ(it.value().size(), 1)
            << what.toStdString() << ": Alt+" << QString(it.key()).toStdString() << " for "
            << it.value().join(QStringLiteral(", ")).toStdString();
    }
}

} // namespace varnoli::test
