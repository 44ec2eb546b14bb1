/*
 * Shows the compact window's options in the template's controls and reads them back on "OK". The
 * constructor checks the buttons from the settings, then moves each side's buttons into their
 * frame; onCommand collects the state into m_chosen, which stays empty on any other way out. Both
 * directions rely on kFieldOrder: a button's id is its side's first id plus the field's place in
 * that array, so the array and the ids must keep the same order.
 */
#include "dialogs/display_options_dialog.h"

#include "platform/help.h"
#include "res/ids.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <array>

namespace varnoli {

namespace {

// The radio buttons of one side, first to last.
constexpr std::array<DisplayField, 4> kFieldOrder{DisplayField::Duration, DisplayField::Costs,
                                                  DisplayField::Units, DisplayField::Seconds};

// A field missing from the array gives the last index, 3, which is Seconds, the same fallback
// checkedField uses.
int fieldIndex(DisplayField field) {
    for (std::size_t i = 0; i < kFieldOrder.size(); ++i) {
        if (kFieldOrder[i] == field) {
            return static_cast<int>(i);
        }
    }
    return static_cast<int>(kFieldOrder.size()) - 1;
}

} // namespace

DisplayOptionsDialog::DisplayOptionsDialog(const DisplayOptions& settings, HelpSystem* help,
                                           QWidget* owner)
    : TemplateDialog(ids::options::Dialog, owner) {
    setCancelCommand(ids::options::Cancel);
    setHelpSystem(help);

    checkField(ids::options::LeftDuration, settings.leftField);
    checkField(ids::options::RightDuration, settings.rightField);
    // Each side's buttons inside their frame, so that a screen reader says "links" or
    // "rechts" with "Dauer"; where they stand does not change.
    const QList<QGroupBox*> frames = client()->findChildren<QGroupBox*>();
    // Relies on four consecutive ids per side, starting at the one for Duration.
    for (const int first : {ids::options::LeftDuration, ids::options::RightDuration}) {
        for (int id = first; id < first + static_cast<int>(kFieldOrder.size()); ++id) {
            QWidget* button = control(id);
            if (button == nullptr) {
                continue;
            }
            for (QGroupBox* frame : frames) {
                if (frame->geometry().contains(button->geometry())) {
                    // The position is converted while the button still has its old parent, because
                    // pos() is relative to the parent. Moving it to the result keeps it at the
                    // same place on screen.
                    const QPoint at = frame->mapFrom(client(), button->pos());
                    button->setParent(frame);
                    button->move(at);
                    // setParent hides a widget, so it has to be shown again.
                    button->show();
                    break;
                }
            }
        }
    }
    // The keyboard starts on the chosen field of the left side, as the help says.
    if (QWidget* chosen = control(ids::options::LeftDuration + fieldIndex(settings.leftField))) {
        chosen->setFocus(Qt::OtherFocusReason);
    }
    setChecked(ids::options::MinimizeDuringCall, settings.minimizeDuringCall);
    setChecked(ids::options::StopOnRestore, settings.stopOnRestore);
    setChecked(ids::options::AlwaysOnTop, settings.alwaysOnTop);
    // Shown as it is stored, but not to be switched where the platform ignores it.
    if (auto* onTop = control<QAbstractButton>(ids::options::AlwaysOnTop);
        onTop != nullptr && !windowPlacementAvailable()) {
        // A disabled button keeps its check mark, and onCommand reads it all the same, so "OK"
        // gives the stored value back unchanged.
        onTop->setEnabled(false);
        onTop->setToolTip(noPlacementReason());
        onTop->setAccessibleDescription(noPlacementReason());
    }
}

void DisplayOptionsDialog::onCommand(int id) {
    // Enter gives DID_OK here (the template has no default button): it must keep the choice.
    if (id == ids::DID_OK) {
        id = ids::options::Ok;
    }
    if (id == ids::options::Ok) {
        DisplayOptions settings;
        settings.rightField = checkedField(ids::options::RightDuration);
        settings.leftField = checkedField(ids::options::LeftDuration);
        settings.minimizeDuringCall = isChecked(ids::options::MinimizeDuringCall);
        settings.stopOnRestore = isChecked(ids::options::StopOnRestore);
        settings.alwaysOnTop = isChecked(ids::options::AlwaysOnTop);
        m_chosen = settings;
    }
    // Runs for every id, so any command closes the dialog; only the "OK" branch has filled
    // m_chosen by then.
    dismiss(id);
}

// The loop leaves out the last button: Seconds is the result both when that one is checked and
// when none is.
DisplayField DisplayOptionsDialog::checkedField(int firstId) const {
    for (std::size_t i = 0; i + 1 < kFieldOrder.size(); ++i) {
        if (isChecked(firstId + static_cast<int>(i))) {
            return kFieldOrder[i];
        }
    }
    return DisplayField::Seconds;
}

// Unlike fieldIndex there is no fallback: a field missing from the array checks nothing.
void DisplayOptionsDialog::checkField(int firstId, DisplayField field) {
    for (std::size_t i = 0; i < kFieldOrder.size(); ++i) {
        if (kFieldOrder[i] == field) {
            setChecked(firstId + static_cast<int>(i), true);
        }
    }
}

// A control the template lacks reads as unchecked, and setChecked passes over it in the same way.
bool DisplayOptionsDialog::isChecked(int id) const {
    const auto* button = control<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

void DisplayOptionsDialog::setChecked(int id, bool on) {
    if (auto* button = control<QAbstractButton>(id)) {
        button->setChecked(on);
    }
}

std::optional<DisplayOptions> runDisplayOptionsDialog(const DialogContext& context,
                                                      const DisplayOptions& options) {
    DisplayOptionsDialog dialog(options, context.help, context.owner);
    // The result of exec is not needed, since chosen() is empty unless "OK" filled it.
    dialog.exec();
    return dialog.chosen();
}

} // namespace varnoli
