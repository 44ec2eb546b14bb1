#include "dialogs/display_options_dialog.h"

#include "app/app_state.h"
#include "platform/help.h"
#include "store/profile.h"

#include <QAbstractButton>
#include <array>

namespace varnoli {

namespace {

// The radio buttons of one side, first to last.
constexpr std::array<DisplayField, 4> kFieldOrder{DisplayField::Duration, DisplayField::Costs,
                                                  DisplayField::Units, DisplayField::Seconds};

} // namespace

DisplayOptionsDialog::DisplayOptionsDialog(DialogContext& context)
    : TemplateDialog(1000, context.owner), m_state(context.state) {
    setCancelCommand(displayOptions::Cancel);
    setHelpSystem(context.state.help);

    Settings& settings = m_state.settings;
    // The profile's values win over a "-klein" of this run.
    if (m_state.profile) {
        m_state.profile->readDisplayOptions(settings);
    }
    checkField(displayOptions::LeftDuration, settings.leftField);
    checkField(displayOptions::RightDuration, settings.rightField);
    setChecked(displayOptions::MinimizeDuringCall, settings.minimizeDuringCall);
    setChecked(displayOptions::StopOnRestore, settings.stopOnRestore);
    setChecked(displayOptions::AlwaysOnTop, settings.alwaysOnTop);
}

void DisplayOptionsDialog::onCommand(int id) {
    if (id == displayOptions::Ok) {
        Settings& settings = m_state.settings;
        settings.rightField = checkedField(displayOptions::RightDuration);
        settings.leftField = checkedField(displayOptions::LeftDuration);
        settings.minimizeDuringCall = isChecked(displayOptions::MinimizeDuringCall);
        settings.stopOnRestore = isChecked(displayOptions::StopOnRestore);
        settings.alwaysOnTop = isChecked(displayOptions::AlwaysOnTop);
        if (m_state.profile) {
            m_state.profile->writeDisplayOptions(settings);
        }
    }
    dismiss(id);
}

DisplayField DisplayOptionsDialog::checkedField(int firstId) const {
    for (std::size_t i = 0; i + 1 < kFieldOrder.size(); ++i) {
        if (isChecked(firstId + static_cast<int>(i))) {
            return kFieldOrder[i];
        }
    }
    return DisplayField::Seconds;
}

void DisplayOptionsDialog::checkField(int firstId, DisplayField field) {
    for (std::size_t i = 0; i < kFieldOrder.size(); ++i) {
        if (kFieldOrder[i] == field) {
            setChecked(firstId + static_cast<int>(i), true);
        }
    }
}

bool DisplayOptionsDialog::isChecked(int id) const {
    const auto* button = control<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

void DisplayOptionsDialog::setChecked(int id, bool on) {
    if (auto* button = control<QAbstractButton>(id)) {
        button->setChecked(on);
    }
}

void runDisplayOptionsDialog(DialogContext& context) {
    DisplayOptionsDialog dialog(context);
    dialog.exec();
}

} // namespace varnoli
