#pragma once

// The compact window 3100: a frameless strip that stands in for the main window and shows two
// values of the running call. The main window reaches it through CompactWindowHooks
// (createCompactWindow in dialogs/dialogs.h); tests drive this class directly.

#include "dialogs/dialogs.h"
#include "platform/template_window.h"
#include "store/profile.h"

#include <QPoint>
#include <QString>
#include <functional>

namespace varnoli {

// "Dauer:", "Kosten:", "Einheiten:", "Sekunden:".
QString compactLabel(DisplayField field);

// The profile keeps the strip's bottom-left corner in pixels counted from the bottom-left
// corner of the primary screen, y upwards; Qt counts from the top left, y downwards.
WindowCorner cornerOfFrame(const QRect& frame);
// The top-left point for a frame of `size` whose bottom-left corner is `corner`, moved onto
// the screen when the corner lies (partly) off every screen.
QPoint topLeftForCorner(const WindowCorner& corner, const QSize& size);

class CompactWindow : public TemplateDialog {
    Q_OBJECT
public:
    // Built hidden, without parent (the strip is a window of its own on the desktop);
    // context.owner is the main window that it hides and shows again. cornerLeft is told
    // where the strip stood when it leads back, where the platform says so.
    explicit CompactWindow(DialogContext context,
                           std::function<void(const WindowCorner&)> cornerLeft = {});

    // Keeps the main window's position, hides it and shows the strip with the display
    // options and at the corner given. Does nothing more than a raise while the strip is
    // already shown.
    void openCompactWindow(const CompactValues& values);
    // Sets the text into each side that shows `field`; nothing while the strip is closed.
    void showCompactValue(DisplayField field, const QString& text);
    // Back to the top of the z-order, without activation, when "Immer im Vordergrund" was on
    // as the strip opened.
    void raiseCompactWindow();

    bool compactShown() const { return m_shown; }

protected:
    void onCommand(int id) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void initialise(const CompactValues& values);
    void setPair(DisplayField field, int labelId, int valueId);
    void restoreMainWindow();
    void takeKeyboard();

    DialogContext m_context;
    std::function<void(const WindowCorner&)> m_cornerLeft;
    bool m_stopOnRestore = false;
    bool m_shown = false;
    // The choice in force since the strip opened; the options dialog cannot change it while
    // the strip is shown.
    DisplayField m_leftField = DisplayField::Units;
    DisplayField m_rightField = DisplayField::Duration;
    bool m_alwaysOnTop = true;
    QPoint m_mainWindowPos;
    // Where the strip stands: where the program put it or the user dragged it. Qt's own
    // position can be stale right after the native window is made anew at an opening.
    QPoint m_topLeft;
    bool m_userMoved = false;
    bool m_haveMainWindowPos = false;
    // A drag the window system does not run itself: the press point relative to the frame.
    bool m_dragging = false;
    QPoint m_dragOffset;
};

} // namespace varnoli
