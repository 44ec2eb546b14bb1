/*
 * A proxy style answers one request, the tool bar extension icon asked for without a style option,
 * with a QIcon that knows just the base style and which icon is meant. The first question about
 * pixels, sizes or nullness fetches the real icon from that style, and the engine keeps it for
 * later questions. deferMenuBarIcons installs the proxy over a new instance of the current style.
 */
#include "deferred_icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

namespace varnoli {

namespace {

// A style's standard icon, read at its first use. It is read without a style option, as
// the menu bar asks for it.
class DeferredIconEngine final : public QIconEngine {
public:
    DeferredIconEngine(QStyle* style, QStyle::StandardPixmap which)
        : m_style(style), m_which(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, 1.0, mode, state);
    }
    // At scale 2 a request for 32 by 32 goes on as 16 by 16 with ratio 2, which QIcon multiplies
    // back to 32 by 32.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // `size` is in device pixels already.
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("varnoli.deferred"); }
    QIconEngine* clone() const override {
        auto* copy = new DeferredIconEngine(m_style, m_which);
        copy->m_icon = m_icon;
        copy->m_read = m_read;
        return copy;
    }

private:
    const QIcon& icon() {
        // Marked as read before the style is asked, so there is one attempt per engine; if the
        // style is already gone, the icon stays null.
        if (!m_read) {
            m_read = true;
            if (m_style) {
                m_icon = m_style->standardIcon(m_which);
            }
        }
        return m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QIcon m_icon;
    bool m_read = false;
};

class DeferredIconStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton && option == nullptr) {
            // The engine gets the base style, not this proxy: asking the proxy again without an
            // option would yield another deferred icon, without end.
            return QIcon(new DeferredIconEngine(baseStyle(), which));
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

} // namespace

QStyle* deferringMenuBarIcons(QStyle* base) {
    return new DeferredIconStyle(base);
}

void deferMenuBarIcons() {
    // A fresh copy of the chosen style behind the proxy; the application deletes its own.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (base == nullptr) {
        return;
    }
    QApplication::setStyle(deferringMenuBarIcons(base));
}

} // namespace varnoli
