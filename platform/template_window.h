#pragma once

// Windows built from dialog templates (platform/dialog_template.h).
//
// TemplateWidget is the client area: it creates one child widget per control, each with
// objectName = its id in decimal, placed by dialog units with y flipped. Window procedures find
// controls with control<T>(id) and receive every push button through the one command(int id)
// signal; help buttons give helpRequested() instead.
//
// Control kinds map to: static text -> QLabel, group box -> QGroupBox (kept below the other
// controls), entry field -> QLineEdit (setMaxLength(textLimit); a border with "margin" or when
// editable), radio button -> GroupRadioButton (one exclusive QButtonGroup per radio group; a group
// starts at each control with the "group" flag), check box -> QCheckBox, push button ->
// QPushButton, list box -> QListWidget, combo box -> QComboBox (not editable), icon -> QLabel
// with the program icon. Check boxes and radio buttons are widened to their text if needed.
//
// TemplateDialog is a QDialog around a TemplateWidget, as the old dialog boxes behaved:
//   - every push button, Enter and Escape arrive at the virtual onCommand(int id), after the
//     command(id) signal (a notification only);
//   - Enter presses the focused push button, else the default button, else gives DID_OK (1);
//   - Escape and closing the window give DID_CANCEL (2), or the id set by setCancelCommand;
//   - the default onCommand, like the old default dialog procedure, dismisses the dialog with
//     the command's id as exec()'s result (DID_OK 1, DID_CANCEL 2, a button its id); window
//     procedures override onCommand, handle their ids and call dismiss(result) themselves;
//   - the help button and F1 emit helpRequested(panel) with the template's help panel.

#include "engine/export.h"
#include "platform/dialog_template.h"
#include "res/ids.h"

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QRadioButton>
#include <QWidget>
#include <cstdint>
#include <optional>

class QButtonGroup;
class QAbstractButton;

namespace varnoli {

class HelpSystem;

// Dialog units of a font: 1/4 of its average character width (the mean advance of A-Z and
// a-z), 1/8 of its height.
struct VARNOLI_CORE_EXPORT DialogUnits {
    double cx = 2.0; // pixels per horizontal unit
    double cy = 2.0; // pixels per vertical unit

    static DialogUnits forFont(const QFont& font);
    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    // A rectangle in units (origin bottom left of a client area `clientHeight` units high) as
    // a Qt rectangle (origin top left) in pixels.
    QRect toPixels(int x, int y, int width, int height, int clientHeight) const;
};

// The font a template asks for ("8.Helv": 8 points, a sans-serif face), else `fallback`.
QFont templateFont(const DialogTemplate& tmpl, const QFont& fallback);

// A template's radio button. Its group, not autoExclusive, makes it exclusive, and it still tells
// assistive tools that it is a radio button.
class GroupRadioButton : public QRadioButton {
    Q_OBJECT
public:
    GroupRadioButton(const QString& text, QWidget* parent);
};

class VARNOLI_CORE_EXPORT TemplateWidget : public QWidget {
    Q_OBJECT
public:
    explicit TemplateWidget(DialogTemplate tmpl, QWidget* parent = nullptr);

    const DialogTemplate& dialogTemplate() const { return m_template; }
    const DialogUnits& units() const { return m_units; }

    // The control with this id (the first one for a repeated id; ids 0 are not looked up),
    // or nullptr if there is none or it is no T.
    template <typename T = QWidget>
    T* control(int id) const {
        return qobject_cast<T*>(m_controls.value(id, nullptr));
    }
    // Every control in template order, ids 0 included.
    const QList<QWidget*>& allControls() const { return m_all; }
    // The exclusive group of a radio button, nullptr for other controls.
    QButtonGroup* radioGroupOf(int id) const;

signals:
    void command(int id);
    void helpRequested();

protected:
    // A radio group is one tab stop: Tab enters it at its checked button and leaves it at once.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* createControl(const ControlTemplate& c);
    void setUpControl(QWidget* w, const ControlTemplate& c);
    void place(QWidget* w, const ControlTemplate& c);
    void keepLabelsOffTheirFields();
    void nameComboBoxesByTheirLabels();

    DialogTemplate m_template;
    DialogUnits m_units;
    int m_clientHeight = 0; // units
    QHash<int, QWidget*> m_controls;
    QList<QWidget*> m_all;
    QHash<int, QButtonGroup*> m_radioGroups; // by control id
};

class VARNOLI_CORE_EXPORT TemplateDialog : public QDialog {
    Q_OBJECT
public:
    // Builds the dialog from `tmpl`, fixed size, frame and title as the template says, placed
    // by placeWindow() against `owner` (the desktop when nullptr).
    explicit TemplateDialog(DialogTemplate tmpl, QWidget* owner = nullptr);
    // Loads ":/templates/dialog_<id>.json"; an unknown id gives an empty dialog.
    explicit TemplateDialog(int templateId, QWidget* owner = nullptr);

    TemplateWidget* client() const { return m_client; }
    template <typename T = QWidget>
    T* control(int id) const {
        return m_client->control<T>(id);
    }
    int helpPanel() const { return m_client->dialogTemplate().helpPanel; }
    // The help button and F1 show the template's panel there; nullptr (or a help system that
    // could not be set up) shows nothing. Not owned.
    void setHelpSystem(HelpSystem* help) { m_help = help; }

    // Ends the dialog (exec() returns `result`).
    void dismiss(int result) { QDialog::done(result); }
    // The command that Escape and closing the window give; DID_CANCEL unless a dialog maps
    // them to its own cancel button.
    void setCancelCommand(int id) { m_cancelCommand = id; }

    void reject() override; // Escape and close: onCommand(cancel command)

signals:
    void command(int id);
    void helpRequested(int panel);

protected:
    virtual void onCommand(int id);
    void keyPressEvent(QKeyEvent* event) override;

private:
    TemplateWidget* m_client = nullptr;
    int m_cancelCommand = ids::DID_CANCEL;
    HelpSystem* m_help = nullptr;
};

// Window flags for a template's frame (title bar, system menu/close, minimise button; never a
// maximise button). TemplateDialog always has a fixed size: its controls sit at fixed places.
Qt::WindowFlags windowFlagsFor(const FrameFlags& frame, Qt::WindowFlags base);
// Moves a top-level window to the template's x, y: relative to the bottom left of the screen
// for "alignScreen" or without owner, else to the owner's bottom-left corner; kept on screen.
VARNOLI_CORE_EXPORT void placeWindow(QWidget* window, const DialogTemplate& tmpl,
                                     const QWidget* owner);

// Positions as the profile keeps them have their origin at the bottom-left corner of the
// primary screen; Qt's is at the top left.
// The bottom-left corner of a frame in that convention.
VARNOLI_CORE_EXPORT QPoint bottomLeftOf(const QRect& frame);
// The top-left corner of a frame of `size` whose bottom-left corner is (x, y) in that
// convention, kept reachable (see keptOnScreen). 64-bit, so hand-edited values cannot overflow.
VARNOLI_CORE_EXPORT QPoint topLeftForBottomLeft(std::int64_t x, std::int64_t y, const QSize& size);
// A frame wholly on some screen stays where it is; any other is moved onto the usable area
// of the screen under its centre (or the primary screen), so it can never be out of reach.
QPoint keptOnScreen(std::int64_t left, std::int64_t top, const QSize& size);

// Sets a window's title; an empty one becomes a blank, since Qt would show the program's
// file name ("varnoli") for an empty title.
void setFrameTitle(QWidget* window, const QString& title);

// Native Wayland neither tells a program where its windows stand nor keeps one on top at its
// asking; X11, Xwayland too, does both. Without it positions are not saved (the stored ones
// stay) and "always on top" is not offered.
VARNOLI_CORE_EXPORT bool windowPlacementAvailable();
// Why "always on top" is not offered, for the control that would switch it.
VARNOLI_CORE_EXPORT QString noPlacementReason();

VARNOLI_CORE_EXPORT void setProgramIcon(QWidget* window);
// The program's icon in every size the resources hold (empty when they hold none).
QIcon programIcon();

} // namespace varnoli
