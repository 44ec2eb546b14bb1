#pragma once

// The main window's place: the template's place at creation, the saved bottom-left corner
// restored at start, and the frame that "Beenden" saves. The profile keeps the bottom-left
// corner and the frame's size (title bar included).

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

namespace varnoli {

struct DialogTemplate;
class Profile;
struct WindowPos;

class WindowPlacement {
public:
    // window must outlive it.
    explicit WindowPlacement(QWidget& window) : m_window(window) {}

    // Places the window where its template says (its size must be known).
    void placeAtTemplate(const DialogTemplate& tmpl);
    // Moves the window to the saved corner; false when the profile holds no place.
    bool restore(const Profile& profile);
    // Before the compact window hides the frame: a hidden window reports only its client
    // area, so an end while the strip is shown saves the frame as it was.
    void keepFrameBeforeHiding();
    // The place "Beenden" saves; none where the platform cannot report it.
    std::optional<WindowPos> placeToSave() const;
    // After each move: once the window system tells the real frame height, the corner is set
    // right once.
    void moved();

private:
    // Until the window system has told the frame's height, the one the window was placed
    // with.
    QRect frameToKeep() const;

    QWidget& m_window;
    std::optional<QRect> m_frameWhenHidden;
    // The bottom-left corner the frame was placed at, with the frame height that placing
    // assumed; the window system tells the real height (title bar included) only after the
    // first show.
    std::optional<QPoint> m_placedCorner;
    QSize m_placedFrame;
};

} // namespace varnoli
