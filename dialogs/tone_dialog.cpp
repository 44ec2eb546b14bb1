#include "dialogs/tone_dialog.h"

#include "dialogs/dialogs.h"
#include "platform/help.h"
#include "platform/template_window.h"
#include "res/ids.h"
#include "store/numbers.h"

#include <QLineEdit>

namespace varnoli {

ToneDialog::ToneDialog(const ToneChoice& tone, HelpSystem* help, QWidget* owner)
    : TemplateDialog(ids::tone::Dialog, owner), m_tone(tone) {
    if (auto* field = control<QLineEdit>(ids::tone::Seconds)) {
        field->setText(QString::number(m_tone.seconds));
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
        ToneChoice chosen = m_tone;
        const auto* field = control<QLineEdit>(ids::tone::Seconds);
        if (field != nullptr) {
            if (const std::optional<std::int16_t> seconds = wholeShort(field->text())) {
                chosen.seconds = *seconds;
            }
        }
        chosen.enabled = chosen.seconds != 0;
        m_chosen = chosen;
        dismiss(ids::tone::Ok);
        break;
    }
    case ids::tone::NoTone:
        m_chosen = ToneChoice{m_tone.seconds, false};
        dismiss(ids::tone::NoTone);
        break;
    default:
        // Escape: nothing changes.
        dismiss(id);
        break;
    }
}

std::optional<ToneChoice> runToneDialog(const DialogContext& context, const ToneChoice& tone) {
    ToneDialog dialog(tone, context.help, context.owner);
    dialog.exec();
    return dialog.chosen();
}

} // namespace varnoli
