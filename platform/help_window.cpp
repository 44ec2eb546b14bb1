#include "platform/help_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <optional>

namespace varnoli {

namespace {

// A plain widget window is a filler to a screen reader, which passes over it; the help is a
// window of its own.
QAccessibleInterface* helpWindowAccessible(const QString& /*className*/, QObject* object) {
    auto* window = qobject_cast<HelpWindow*>(object);
    return window != nullptr ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

bool isCompiledInPage(const QUrl& url) {
    return url.scheme() == QLatin1String("qrc") && QFile::exists(QLatin1Char(':') + url.path());
}

} // namespace

HelpWindow::HelpWindow(QUrl indexPage) : QWidget(nullptr, Qt::Window), m_indexPage(indexPage) {
    static const bool accessible = [] {
        QAccessible::installFactory(helpWindowAccessible);
        return true;
    }();
    (void)accessible;
    setWindowTitle(QStringLiteral("Hilfe für Varnoli"));
    // An open help window must not keep the program running on its own.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    m_browser->setAccessibleName(QStringLiteral("Hilfetext"));
    // Links are checked here, so nothing outside the compiled-in pages is ever opened.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);

    m_back = new QPushButton(QStringLiteral("Zurück"), this);
    m_back->setObjectName(QStringLiteral("helpBack"));
    m_forward = new QPushButton(QStringLiteral("Vorwärts"), this);
    m_forward->setObjectName(QStringLiteral("helpForward"));
    auto* index = new QPushButton(QStringLiteral("Index"), this);
    index->setObjectName(QStringLiteral("helpIndex"));
    auto* closeButton = new QPushButton(QStringLiteral("Schließen"), this);
    closeButton->setObjectName(QStringLiteral("helpClose"));
    m_back->setEnabled(false);
    m_forward->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addWidget(index);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser);

    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(index, &QPushButton::clicked, this, [this] { followLink(m_indexPage); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);

    auto* back = new QShortcut(QKeySequence::Back, this);
    connect(back, &QShortcut::activated, m_browser, &QTextBrowser::backward);
    auto* forward = new QShortcut(QKeySequence::Forward, this);
    connect(forward, &QShortcut::activated, m_browser, &QTextBrowser::forward);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    resize(600, 520);
}

void HelpWindow::present(const QUrl& page) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != this) {
        attachTo(modal);
    } else if (modal == nullptr) {
        detach();
    }
    followLink(page);
    show();
    raise();
    activateWindow();
}

QUrl HelpWindow::currentPage() const {
    return m_browser->source();
}

void HelpWindow::followLink(const QUrl& link) {
    const QUrl target = m_browser->source().resolved(link);
    if (!isCompiledInPage(target)) {
        return;
    }
    if (target.adjusted(QUrl::RemoveFragment) ==
            m_browser->source().adjusted(QUrl::RemoveFragment) &&
        target.hasFragment()) {
        m_browser->scrollToAnchor(target.fragment());
        return;
    }
    m_browser->setSource(target);
}

// A modal dialog blocks every window but its own children, so the help window becomes one
// of them while the dialog runs and leaves it again before the dialog goes away.
void HelpWindow::attachTo(QWidget* host) {
    if (m_host == host) {
        return;
    }
    detach();
    const bool visible = isVisible();
    // The frame's place (move, not setGeometry: that would put the client area there and the
    // title bar above it); a window never placed keeps none.
    const std::optional<QPoint> place =
        testAttribute(Qt::WA_Moved) ? std::optional<QPoint>(pos()) : std::nullopt;
    setParent(host, Qt::Window);
    if (place) {
        move(*place);
    }
    host->installEventFilter(this);
    m_host = host;
    if (visible) {
        show();
    }
}

void HelpWindow::detach() {
    if (m_host == nullptr) {
        return;
    }
    m_host->removeEventFilter(this);
    m_host = nullptr;
    const bool visible = isVisible();
    const std::optional<QPoint> place =
        testAttribute(Qt::WA_Moved) ? std::optional<QPoint>(pos()) : std::nullopt;
    setParent(nullptr, Qt::Window);
    if (place) {
        move(*place);
    }
    if (visible) {
        show();
    }
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
        detach();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace varnoli
