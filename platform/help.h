#pragma once

#include "engine/export.h"
#include "platform/help_window.h"
#include "res/ids.h"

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
    int id;    // menu item
    int panel; // help panel shown for it
};

// The main window's help subtable: the menu item highlighted when help is asked for.
inline constexpr std::array<HelpTableRow, 23> menuItemHelpTable{{
    {ids::menu::File, 13},           {ids::cmd::ViewLog, 16},
    {ids::cmd::DeleteLog, 17},       {ids::cmd::Statistics, 110},
    {ids::cmd::CostCalculator, 111}, {ids::cmd::Quit, 26},
    {ids::menu::Options, 18},        {ids::cmd::DisplayOptions, 19},
    {ids::cmd::Country, 20},         {ids::menu::Tariffs, 21},
    {ids::cmd::EditTariffs, 22},     {ids::menu::Addresses, 27},
    {ids::cmd::EditAddresses, 28},   {ids::cmd::Tone, 24},
    {ids::cmd::LogSwitch, 25},       {ids::menu::Help, 64022},
    {ids::cmd::HelpIndex, 64026},    {ids::cmd::ExtendedHelp, 64024},
    {ids::cmd::HelpForHelp, 64023},  {ids::cmd::Info, 20004},
    {ids::cmd::CostLimits, 112},     {ids::cmd::LineMeter, 113},
    {ids::cmd::CompactWindow, 105},
}};

// Every panel that has a page of its own.
inline constexpr std::array<int, 32> helpPanels{
    1,   13,  16,  17,  18,  19,  20,  21,  22,  23,  24,    25,    26,    27,    28,    100,
    101, 102, 103, 104, 105, 107, 110, 111, 112, 113, 20004, 64022, 64023, 64024, 64025, 64026,
};

constexpr std::optional<int> helpPanelForMenuItem(int menuItemId) {
    for (const HelpTableRow& row : menuItemHelpTable) {
        if (row.id == menuItemId) {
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
VARNOLI_CORE_EXPORT QString helpPageForPanel(int panel);

// The program's online help: German pages compiled in as resources, shown in one
// non-modal window that is reused across calls. Without a successful setUp every
// show* call does nothing.
class VARNOLI_CORE_EXPORT HelpSystem {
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
