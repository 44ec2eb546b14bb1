#pragma once

#include "platform/help_window.h"

#include <QPointer>
#include <QString>
#include <array>
#include <optional>

class QWidget;

namespace varnoli {

// Panel 1 is the extended help of the main window; panel 0 is the page on using help.
inline constexpr int extendedHelpPanel = 1;
inline constexpr int helpForHelpPanel = 0;

struct HelpTableRow {
    int id;    // menu item or dialog id
    int panel; // help panel shown for it
};

// The main window's help subtable: the menu item highlighted when help is asked for.
inline constexpr std::array<HelpTableRow, 18> menuItemHelpTable{{
    {2004, 13},    // Datei
    {2003, 16},    // Logdatei betrachten
    {2006, 17},    // Logdatei löschen
    {2001, 26},    // Beenden
    {2007, 18},    // Optionen
    {2010, 19},    // Minimieren
    {2005, 20},    // Land auswählen
    {2013, 21},    // Gesprächsart
    {2012, 22},    // Bearbeiten (own tariffs)
    {2034, 27},    // Adressen
    {2045, 28},    // Bearbeiten (addresses)
    {2011, 24},    // Ton
    {2008, 25},    // Logdatei
    {2030, 64022}, // Hilfe
    {2031, 64026}, // Hilfeindex
    {2032, 64024}, // Erweiterte Hilfe
    {2033, 64023}, // Hilfe für Hilfefunktion
    {2002, 20004}, // Info
}};

// The panel each dialog shows for its "Hilfe" button or F1.
inline constexpr std::array<HelpTableRow, 7> dialogHelpTable{{
    {1000, 100}, // display options
    {3016, 101}, // country
    {3021, 102}, // tone
    {1020, 103}, // own tariffs list
    {1030, 104}, // own tariff editor
    {3100, 105}, // compact window
    {1048, 107}, // address book
}};

// Every panel that has a page of its own.
inline constexpr std::array<int, 28> helpPanels{
    1,  13,  16,  17,  18,  19,  20,  21,  22,    23,    24,    25,    26,    27,
    28, 100, 101, 102, 103, 104, 105, 107, 20004, 64022, 64023, 64024, 64025, 64026,
};

constexpr std::optional<int> helpPanelForMenuItem(int menuItemId) {
    for (const HelpTableRow& row : menuItemHelpTable) {
        if (row.id == menuItemId) {
            return row.panel;
        }
    }
    return std::nullopt;
}

constexpr std::optional<int> helpPanelForDialog(int dialogId) {
    for (const HelpTableRow& row : dialogHelpTable) {
        if (row.id == dialogId) {
            return row.panel;
        }
    }
    return std::nullopt;
}

constexpr bool isHelpPanel(int panel) {
    for (int known : helpPanels) {
        if (known == panel) {
            return true;
        }
    }
    return false;
}

// Resource paths of the pages (":/help/...").
QString helpIndexPage();
QString helpForHelpPage();
// The page of a panel; panel 0 gives the page on using help, an unknown panel the index.
QString helpPageForPanel(int panel);

// The program's online help: German pages compiled in as resources, shown in one
// non-modal window that is reused across calls. Without a successful setUp every
// show* call does nothing.
class HelpSystem {
public:
    HelpSystem();
    ~HelpSystem();
    HelpSystem(const HelpSystem&) = delete;
    HelpSystem& operator=(const HelpSystem&) = delete;

    // Checks that every page is present. On false the caller beeps and goes on without help.
    bool setUp(QWidget* mainWindow);

    void showHelpPanel(int panel);
    void showHelpIndex();
    void showHelpForHelp();

    // Shutdown: closes the window; help is off afterwards.
    void close();

    // The help window once shown, else nullptr.
    HelpWindow* window() const { return m_window.data(); }

private:
    void showPage(const QString& resourcePath);

    bool m_ready = false;
    QPointer<QWidget> m_mainWindow;
    QPointer<HelpWindow> m_window;
};

} // namespace varnoli
