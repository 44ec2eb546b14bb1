/*
 * Help requests are turned into resource pages and shown in one help window, which is created at
 * the first request. setUp must succeed before anything is shown, since showPage does nothing
 * until the ready flag is set, and close clears that flag again. The panel, index and
 * help-for-help requests all end in showPage, which places a new window once and then passes it
 * the page.
 */
#include "platform/help.h"

#include "platform/help_window.h"
#include "platform/template_window.h"

#include <QFile>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QUrl>
#include <QWidget>

namespace varnoli {

namespace {

QUrl pageUrl(const QString& resourcePath) {
    // ":/help/x.html" -> "qrc:/help/x.html", so relative links resolve inside the resources.
    return QUrl(QStringLiteral("qrc") + resourcePath);
}

// An empty page counts as missing.
bool pagePresent(const QString& resourcePath) {
    QFile page(resourcePath);
    return page.open(QIODevice::ReadOnly) && page.size() > 0;
}

} // namespace

QString helpIndexPage() {
    return QStringLiteral(":/help/index.html");
}

QString helpForHelpPage() {
    return QStringLiteral(":/help/using_help.html");
}

// The help-for-help panel is tested first because it has a page of its own; any other number that
// is not a known panel leads to the index.
QString helpPageForPanel(int panel) {
    if (panel == helpForHelpPanel) {
        return helpForHelpPage();
    }
    if (!isHelpPanel(panel)) {
        return helpIndexPage();
    }
    return QStringLiteral(":/help/panel_%1.html").arg(panel);
}

HelpSystem::HelpSystem() = default;

HelpSystem::~HelpSystem() {
    close();
}

bool HelpSystem::setUp(QWidget* mainWindow) {
    m_mainWindow = mainWindow;
    // Cleared first, so that a failed repeat of setUp also turns help off; one missing panel page
    // is enough to fail.
    m_ready = false;
    if (mainWindow == nullptr || !pagePresent(helpIndexPage()) || !pagePresent(helpForHelpPage())) {
        return false;
    }
    for (int panel : helpPanels) {
        if (!pagePresent(helpPageForPanel(panel))) {
            return false;
        }
    }
    m_ready = true;
    return true;
}

void HelpSystem::showHelpPanel(int panel) {
    showPage(helpPageForPanel(panel));
}

void HelpSystem::showHelpIndex() {
    showPage(helpIndexPage());
}

void HelpSystem::showHelpForHelp() {
    showPage(helpForHelpPage());
}

void HelpSystem::close() {
    m_ready = false;
    delete m_window.data();
}

void HelpSystem::showPage(const QString& resourcePath) {
    if (!m_ready) {
        return;
    }
    const bool firstShow = m_window == nullptr;
    if (firstShow) {
        m_window = new HelpWindow(pageUrl(helpIndexPage()));
    }
    // The first time, open beside the main window when the screen has room for it, else in
    // the middle of the screen, whatever window asks first.
    if (firstShow) {
        const QScreen* screen = m_mainWindow != nullptr ? m_mainWindow->screen() : nullptr;
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        const QRect room = screen != nullptr ? screen->availableGeometry() : QRect();
        QPoint topLeft = room.center() - QPoint(m_window->width() / 2, m_window->height() / 2);
        if (m_mainWindow != nullptr && m_mainWindow->isVisible()) {
            const QRect main = m_mainWindow->frameGeometry();
            // right() is the last column inside the frame: a main window 800 wide at x 0 gives
            // 799, so the help window starts at 807.
            const QPoint beside(main.right() + 8, main.top());
            if (room.contains(QRect(beside, m_window->size()))) {
                topLeft = beside;
            }
        }
        // Without a screen the room is empty and the position above means nothing, so the window
        // is not moved.
        if (!room.isEmpty()) {
            m_window->move(keptOnScreen(topLeft.x(), topLeft.y(), m_window->size()));
        }
    }
    m_window->present(pageUrl(resourcePath));
}

} // namespace varnoli
