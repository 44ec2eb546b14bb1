/*
 * Checks the help texts compiled into the program, the tables that lead to them and the window
 * that shows them. The page tests read the resources directly and follow each link as a browser
 * would; the table test compares menu items with their panel numbers. The window tests send
 * requests through a HelpSystem, which needs setUp() with a main widget first, and read back the
 * page its window shows. They also cover a request made under a modal dialog and requests before
 * setUp() or after close().
 */
#include "platform/help.h"
#include "platform/help_window.h"
#include "platform/template_window.h"
#include "res/ids.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace varnoli {
namespace {

// A page that cannot be opened gives an empty string, which the heading checks and the link target
// check then report as a failure.
QString readPage(const QString& resourcePath) {
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Resource paths here begin with a colon, so the prefix alone makes a URL: ":/help/index.html"
// becomes "qrc:/help/index.html".
QUrl qrcUrl(const QString& resourcePath) {
    return QUrl(QStringLiteral("qrc") + resourcePath);
}

TEST(HelpPages, EveryPanelNamedAnywhereHasItsOwnPage) {
    QList<int> panels{extendedHelpPanel};
    for (const HelpTableRow& row : menuItemHelpTable) {
        panels.append(row.panel);
    }
    // Each dialog's panel is the one its template names.
    const QStringList templates =
        QDir(QStringLiteral(":/templates")).entryList({QStringLiteral("dialog_*.json")});
    // With no templates found the loop would check nothing and still pass.
    ASSERT_FALSE(templates.isEmpty());
    for (const QString& name : templates) {
        // "dialog_" has seven characters and ".json" five: "dialog_100.json" becomes "100.json",
        // then "100".
        const int id = name.mid(7).chopped(5).toInt();
        // Zero means that the template names no help panel, so there is no page to ask for.
        if (const int panel = TemplateDialog(id).helpPanel(); panel != 0) {
            panels.append(panel);
        }
    }
    for (int panel : helpPanels) {
        panels.append(panel);
    }
    for (int panel : panels) {
        const QString path = helpPageForPanel(panel);
        // The path is compared as well as the heading, because a page shown in place of a missing
        // one could have a heading too.
        EXPECT_EQ(path, QStringLiteral(":/help/panel_%1.html").arg(panel));
        EXPECT_TRUE(readPage(path).contains(QStringLiteral("<h1>"))) << path.toStdString();
    }
    EXPECT_TRUE(readPage(helpForHelpPage()).contains(QStringLiteral("<h1>")));
    EXPECT_TRUE(readPage(helpIndexPage()).contains(QStringLiteral("<h1>")));
}

// Every href of every page leads to a compiled-in page (and anchor), and the index lists
// every page.
TEST(HelpPages, EveryLinkResolvesAndTheIndexReachesEveryPage) {
    const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    const QStringList pages = QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")});
    // The two pages beyond the panels are those of helpForHelpPage() and helpIndexPage(). A new
    // page without an entry in helpPanels, or an entry without a page, upsets the count.
    ASSERT_EQ(pages.size(), static_cast<qsizetype>(helpPanels.size()) + 2);
    QSet<QString> linkedFromIndex;
    for (const QString& name : pages) {
        const QUrl base = qrcUrl(QStringLiteral(":/help/") + name);
        const QString text = readPage(QStringLiteral(":/help/") + name);
        for (const QRegularExpressionMatch& m : href.globalMatch(text)) {
            // Resolving against the page's own URL handles relative links: from
            // "qrc:/help/index.html", "panel_23.html#summen" leads to
            // "qrc:/help/panel_23.html#summen", and a bare "#summen" stays on the same page.
            const QUrl target = base.resolved(QUrl(m.captured(1)));
            const std::string where = (name + QStringLiteral(" -> ") + m.captured(1)).toStdString();
            ASSERT_EQ(target.scheme(), QStringLiteral("qrc")) << where;
            // path() leaves out the fragment, and the colon in front turns "/help/panel_23.html"
            // back into a resource name that QFile can open.
            const QString targetText = readPage(QLatin1Char(':') + target.path());
            ASSERT_FALSE(targetText.isEmpty()) << where;
            if (target.hasFragment()) {
                // Anchors are looked up as name="...", so one set by an id attribute alone would
                // not count.
                EXPECT_TRUE(
                    targetText.contains(QStringLiteral("name=\"%1\"").arg(target.fragment())))
                    << where;
            }
            if (name == QStringLiteral("index.html")) {
                // fileName() drops folder and fragment, so links to different anchors of one page
                // count as the same entry and match the names from entryList().
                linkedFromIndex.insert(target.fileName());
            }
        }
    }
    for (const QString& name : pages) {
        if (name != QStringLiteral("index.html")) {
            EXPECT_TRUE(linkedFromIndex.contains(name)) << name.toStdString();
        }
    }
}

TEST(HelpTables, MenuItemsMapToTheirPanels) {
    const std::array<std::pair<int, std::optional<int>>, 19> menuCases{{
        {ids::menu::File, 13},
        {ids::cmd::CostLimits, 112},
        {ids::cmd::LineMeter, 113},
        {ids::cmd::CompactWindow, 105},
        {ids::cmd::Statistics, 110},
        {ids::cmd::CostCalculator, 111},
        {ids::cmd::ViewLog, 16},
        {ids::cmd::DeleteLog, 17},
        {ids::cmd::Quit, 26},
        {ids::cmd::DisplayOptions, 19},
        {ids::cmd::EditTariffs, 22},
        {ids::cmd::EditAddresses, 28},
        {ids::menu::Help, 64022},
        {ids::cmd::HelpIndex, 64026},
        {ids::cmd::HelpForHelp, 64023},
        {ids::cmd::Info, 20004},
        {ids::cmd::ChooseLog, std::nullopt},    // "Logdatei auswählen" has no row
        {ids::cmd::FirstTariff, std::nullopt},  // dynamic own-tariff item
        {ids::cmd::FirstAddress, std::nullopt}, // dynamic address item
    }};
    // Both sides are optionals, so a missing row, an unexpected row and a wrong number all fail.
    for (const auto& [item, panel] : menuCases) {
        EXPECT_EQ(helpPanelForMenuItem(item), panel) << item;
    }
    // Evaluated by the compiler: the lookup must stay usable in a constant expression, or this
    // file no longer builds.
    static_assert(helpPanelForMenuItem(ids::cmd::LogSwitch) == 25);
}

class HelpSystemTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running with a help system that was not set
    // up.
    void SetUp() override { ASSERT_TRUE(m_help.setUp(&m_main)); }

    // Uses the window without a null check, so a request must have opened it first.
    QUrl shownPage() const { return m_help.window()->currentPage(); }

    // Declared before m_help and so destroyed after it: the widget given to setUp() outlives the
    // help system.
    QWidget m_main;
    HelpSystem m_help;
};

TEST_F(HelpSystemTest, ShowsEachRequestInOneReusedWindow) {
    m_help.showHelpPanel(104);
    HelpWindow* window = m_help.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Hilfe für Varnoli"));
    EXPECT_EQ(shownPage(), qrcUrl(QStringLiteral(":/help/panel_104.html")));
    EXPECT_TRUE(window->browser()->toPlainText().contains(QStringLiteral("Tarifeditor")));
    // A screen reader lists it as a window, and names the text it reads.
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), QStringLiteral("Hilfe für Varnoli"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window->browser())->text(QAccessible::Name),
              QStringLiteral("Hilfetext"));

    m_help.showHelpForHelp();
    // The same pointer shows that the second request reused the window; its history is what the
    // Back button needs below.
    EXPECT_EQ(m_help.window(), window);
    EXPECT_EQ(shownPage(), qrcUrl(helpForHelpPage()));

    auto* back = window->findChild<QPushButton*>(QStringLiteral("helpBack"));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isEnabled());
    back->click();
    EXPECT_EQ(shownPage(), qrcUrl(QStringLiteral(":/help/panel_104.html")));

    m_help.showHelpIndex();
    EXPECT_EQ(shownPage(), qrcUrl(helpIndexPage()));
}

TEST_F(HelpSystemTest, UnknownPanelShowsTheIndex) {
    // 106 lies between 105 and 110, which both have panels, so testing the number against a range
    // would not be enough.
    for (int panel : {106, 4711, -1}) {
        m_help.showHelpPanel(panel);
        EXPECT_EQ(shownPage(), qrcUrl(helpIndexPage())) << panel;
    }
}

TEST_F(HelpSystemTest, LinksLeaveNeitherTheCompiledInPagesNorTheWindow) {
    m_help.showHelpPanel(1);
    HelpWindow* window = m_help.window();
    // Emitting the signal stands for a click. The link is relative and must be resolved against
    // the page shown, here that of panel 1.
    emit window->browser()->anchorClicked(QUrl(QStringLiteral("panel_23.html#summen")));
    EXPECT_EQ(shownPage(), qrcUrl(QStringLiteral(":/help/panel_23.html#summen")));
    // A web address, a local file and a page name without a resource behind it: after each one,
    // page and anchor must be as before.
    for (const char* outside : {"https://example.org/", "file:///etc/passwd", "missing.html"}) {
        emit window->browser()->anchorClicked(QUrl(QString::fromLatin1(outside)));
        EXPECT_EQ(shownPage(), qrcUrl(QStringLiteral(":/help/panel_23.html#summen"))) << outside;
    }
}

// A dialog's help must be usable while that dialog is modal, and must outlive it.
TEST_F(HelpSystemTest, HelpFromAModalDialogIsNotBlockedAndOutlivesIt) {
    {
        QDialog dialog;
        dialog.setModal(true);
        dialog.show();
        m_help.showHelpPanel(100);
        ASSERT_NE(m_help.window(), nullptr);
        ASSERT_NE(dialog.windowHandle(), nullptr);
        // Qt lets a window take input during a modal dialog if the dialog is its ancestor, and
        // with IncludeTransients the chain of transient parents counts too.
        EXPECT_TRUE(dialog.windowHandle()->isAncestorOf(m_help.window()->windowHandle(),
                                                        QWindow::IncludeTransients));
        dialog.hide();
    }
    ASSERT_NE(m_help.window(), nullptr);
    EXPECT_TRUE(m_help.window()->isVisible());
    m_help.showHelpPanel(105);
    EXPECT_EQ(shownPage(), qrcUrl(QStringLiteral(":/help/panel_105.html")));
}

TEST(HelpSystem, WithoutSetUpOrAfterCloseNothingIsShown) {
    HelpSystem help;
    help.showHelpPanel(1);
    EXPECT_EQ(help.window(), nullptr);
    // A null main widget is refused, and the request after it must still open nothing.
    EXPECT_FALSE(help.setUp(nullptr));
    help.showHelpIndex();
    EXPECT_EQ(help.window(), nullptr);

    QWidget main;
    ASSERT_TRUE(help.setUp(&main));
    help.showHelpPanel(1);
    ASSERT_NE(help.window(), nullptr);
    // close() also ends the effect of setUp(): the next request is ignored although the main
    // widget still exists.
    help.close();
    EXPECT_EQ(help.window(), nullptr);
    help.showHelpForHelp();
    EXPECT_EQ(help.window(), nullptr);
}

} // namespace
} // namespace varnoli
