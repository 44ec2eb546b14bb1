#pragma once

// Windows built from dialog templates (platform/dialog_template.h): their client area
// (platform/template_widget.h), measure (platform/dialog_units.h), frame
// (platform/window_frame.h) and place (platform/window_position.h), and the dialog around
// them.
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
#include "platform/dialog_units.h"
#include "platform/template_widget.h"
#include "platform/window_frame.h"
#include "platform/window_position.h"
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

} // namespace varnoli
