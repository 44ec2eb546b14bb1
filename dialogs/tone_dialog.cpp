#include "dialogs/tone_dialog.h"

#include "dialogs/dialogs.h"
#include "platform/help.h"
#include "platform/template_window.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/numbers.h"
#include "store/profile.h"

#include <QLineEdit>

namespace varnoli {

ToneDialog::ToneDialog(Settings& settings, HelpSystem* help, QWidget* owner)
    : TemplateDialog(ids::tone::Dialog, owner), m_settings(settings) {
    if (auto* field = control<QLineEdit>(ids::tone::Seconds)) {
        field->setText(QString::number(m_settings.toneSeconds));
        // Selected, so that typing replaces the old number instead of adding to it.
        field->selectAll();
        field->setFocus();
    }
    setHelpSystem(help);
}

void ToneDialog::onCommand(int id) {
    switch (id) {
    case ids::tone::Ok: {
        // A field without a whole 16-bit number keeps the seconds set before.
        const auto* field = control<QLineEdit>(ids::tone::Seconds);
        if (field != nullptr) {
            if (const std::optional<std::int16_t> seconds = wholeShort(field->text())) {
                m_settings.toneSeconds = *seconds;
            }
        }
        m_settings.toneEnabled = m_settings.toneSeconds != 0;
        dismiss(ids::tone::Ok);
        break;
    }
    case ids::tone::NoTone:
        m_settings.toneEnabled = false;
        dismiss(ids::tone::NoTone);
        break;
    default:
        // Escape: nothing changes.
        dismiss(id);
        break;
    }
}

void runToneDialog(DialogContext& context) {
    ToneDialog dialog(context.state.settings, context.help, context.owner);
    dialog.exec();
}

} // namespace varnoli
