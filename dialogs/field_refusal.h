#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <array>
#include <cstddef>
#include <span>

namespace varnoli {

// What is wrong with a field stands in the dialog's hint and is the field's description, so a
// screen reader says it with the field's name when the focus lands there; the other fields are
// fine again. Without a bad field every field is fine.
inline void showFieldRefusal(std::span<QLineEdit* const> fields, QLabel* hint, QLineEdit* bad,
                             const QString& text) {
    for (QLineEdit* edit : fields) {
        edit->setAccessibleDescription(QString());
    }
    if (bad == nullptr) {
        return;
    }
    hint->setText(text);
    bad->setAccessibleDescription(text);
    bad->setFocus();
    bad->selectAll();
}

// The fields' texts, in the order of the fields, as the dialogs' parsers take them.
template <std::size_t N>
std::array<QString, N> fieldTexts(const std::array<QLineEdit*, N>& fields) {
    std::array<QString, N> texts;
    for (std::size_t i = 0; i < N; ++i) {
        texts[i] = fields[i]->text();
    }
    return texts;
}

} // namespace varnoli
