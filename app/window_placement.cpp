#include "app/window_placement.h"

#include "platform/template_window.h"
#include "store/profile.h"

#include <QWidget>

namespace varnoli {

void WindowPlacement::placeAtTemplate(const DialogTemplate& tmpl) {
    placeWindow(&m_window, tmpl, nullptr);
    m_placedCorner = bottomLeftOf(m_window.frameGeometry());
    m_placedFrame = m_window.frameGeometry().size();
}

bool WindowPlacement::restore(const Profile& profile) {
    const std::optional<WindowPos> pos = profile.restoreMainWindowPos();
    if (!pos) {
        return false;
    }
    // The size stays; the saved bottom-left corner is what counts. The saved height is the
    // frame's with its decorations, which the window system may report only some time after
    // the first show: converting with it keeps the corner in place.
    const QRect current = m_window.frameGeometry();
    const QSize frame(pos->width > 0 ? pos->width : current.width(),
                      pos->height > 0 ? pos->height : current.height());
    m_window.move(topLeftForBottomLeft(pos->x, pos->y, frame));
    m_placedCorner = QPoint(pos->x, pos->y);
    m_placedFrame = frame;
    return true;
}

void WindowPlacement::keepFrameBeforeHiding() {
    if (m_window.isVisible()) {
        m_frameWhenHidden = frameToKeep();
    }
}

std::optional<WindowPos> WindowPlacement::placeToSave() const {
    // A platform that cannot report where windows stand (native Wayland) saves nothing.
    if (!windowPlacementAvailable()) {
        return std::nullopt;
    }
    const QRect frame =
        m_window.isVisible() || !m_frameWhenHidden ? frameToKeep() : *m_frameWhenHidden;
    const QPoint corner = bottomLeftOf(frame);
    return WindowPos{corner.x(), corner.y(), frame.width(), frame.height()};
}

QRect WindowPlacement::frameToKeep() const {
    const QRect frame = m_window.frameGeometry();
    if (m_placedCorner && frame.height() != m_placedFrame.height()) {
        return {topLeftForBottomLeft(m_placedCorner->x(), m_placedCorner->y(), m_placedFrame),
                m_placedFrame};
    }
    return frame;
}

void WindowPlacement::moved() {
    if (!m_placedCorner || !m_window.isVisible()) {
        return;
    }
    const QRect frame = m_window.frameGeometry();
    // Until the window manager has told the decorations, the frame reads as the bare window:
    // converting with that would put the title bar above the screen's top.
    if (frame == m_window.geometry() && !m_window.windowFlags().testFlag(Qt::FramelessWindowHint)) {
        return;
    }
    if (frame.height() != m_placedFrame.height()) {
        const QPoint corner = *m_placedCorner;
        m_placedCorner.reset();
        m_window.move(topLeftForBottomLeft(corner.x(), corner.y(), frame.size()));
    }
}

} // namespace varnoli
