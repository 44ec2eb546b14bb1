/*
 * Answers the CallView requests with the window's widgets: controls are looked up by id on each
 * call, and a null lookup reads as unticked or empty or drops the write. setInfoFieldText converts
 * its text and hands it to setInfoField, which applies the length limit, while setFieldText writes
 * uncut. The compact window is reached through a reference to its owner's slot, so one created
 * after this view is found at the next call. A question is withheld once an end has begun or is
 * waiting.
 */
#include "app/meter_view.h"

#include "app/program_end.h"
#include "app/window_placement.h"
#include "dialogs/dialogs.h"
#include "platform/services.h"
#include "platform/template_window.h"
#include "res/ids.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace varnoli {

namespace {

constexpr int kInfoFieldMaxChars = 100;

// At most `max` characters, never half a surrogate pair.
QString cutChars(const QString& text, int max) {
    if (text.size() <= max) {
        return text;
    }
    int n = max;
    // With max 100 and a surrogate pair at indexes 99 and 100, a cut at 100 would leave the high
    // half alone at the end, so n drops to 99 and the pair goes as a whole. The test for n > 0
    // keeps a max of 0 from reading index -1.
    if (n > 0 && text.at(n - 1).isHighSurrogate()) {
        --n;
    }
    return text.left(n);
}

} // namespace

MeterView::MeterView(QWidget& window, TemplateWidget& dialog, MessageBoxes& boxes,
                     WindowPlacement& placement, const EndingFlag& ending,
                     const std::unique_ptr<CompactWindowHooks>& compact)
    : m_window(window), m_dialog(dialog), m_boxes(boxes), m_placement(placement), m_ending(ending),
      m_compact(compact) {}

void MeterView::setInfoField(const QString& text) {
    if (auto* edit = m_dialog.control<QLineEdit>(ids::main::Info)) {
        edit->setText(cutChars(text, kInfoFieldMaxChars));
    }
}

void MeterView::selectZoneButton(int id) {
    if (auto* button = m_dialog.control<QRadioButton>(id)) {
        button->setChecked(true);
    }
}

bool MeterView::isHolidayBoxTicked() {
    const auto* box = m_dialog.control<QCheckBox>(ids::main::Holiday);
    return box != nullptr && box->isChecked();
}

void MeterView::tickHolidayBox() {
    if (auto* box = m_dialog.control<QCheckBox>(ids::main::Holiday)) {
        box->setChecked(true);
    }
}

bool MeterView::isButtonSelected(int id) {
    const auto* button = m_dialog.control<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

void MeterView::setButtonEnabled(int id, bool enabled) {
    QWidget* w = m_dialog.control(id);
    if (w == nullptr) {
        return;
    }
    // "Starten" and "Stoppen" hand the focus to each other as they swap, instead of Qt
    // passing it on to whatever follows in the tab order.
    if (!enabled && w->window()->focusWidget() == w &&
        (id == ids::main::Start || id == ids::main::Stop)) {
        QWidget* other =
            m_dialog.control(id == ids::main::Start ? ids::main::Stop : ids::main::Start);
        // A partner that is still disabled cannot take the focus; Qt then chooses the next widget
        // when w is disabled below. Callers that swap the two buttons therefore enable first and
        // disable second.
        if (other != nullptr && other->isEnabled()) {
            other->setFocus(Qt::OtherFocusReason);
        }
    }
    w->setEnabled(enabled);
}

void MeterView::setFieldText(int id, const std::string& text) {
    const QString t = QString::fromStdString(text);
    // The line edit is tried first, then the label; a control of another type is left unchanged.
    if (auto* edit = m_dialog.control<QLineEdit>(id)) {
        edit->setText(t);
    } else if (auto* label = m_dialog.control<QLabel>(id)) {
        label->setText(t);
    }
}

std::string MeterView::infoFieldText() {
    const auto* edit = m_dialog.control<QLineEdit>(ids::main::Info);
    return edit != nullptr ? edit->text().toStdString() : std::string();
}

void MeterView::setInfoFieldText(const std::string& text) {
    setInfoField(QString::fromStdString(text));
}

void MeterView::showInformation(const std::string& text) {
    m_boxes.information(&m_window, QString::fromStdString(text));
}

void MeterView::openCompactWindow() {
    if (m_compact != nullptr) {
        // Comes ahead of open(), so that the frame is recorded before the main window can be
        // hidden.
        m_placement.keepFrameBeforeHiding();
        m_compact->open();
    }
}

void MeterView::showCompactValue(DisplayField field, const std::string& text) {
    // Every tick of a call: nothing to convert while the strip is not shown.
    if (m_compact != nullptr && m_compact->shown()) {
        m_compact->showValue(field, QString::fromStdString(text));
    }
}

void MeterView::raiseCompactWindow() {
    if (m_compact != nullptr) {
        m_compact->raise();
    }
}

std::optional<bool> MeterView::askCreateLog(const QString& fullPath) {
    // Tested before the box is built, so that an end already under way gives the caller the same
    // result as an unanswered question.
    if (m_ending.boxesShut()) {
        return std::nullopt;
    }
    switch (m_boxes.question(
        &m_window, QStringLiteral("Soll die Logdatei %1 angelegt werden?").arg(fullPath))) {
    case Answer::Yes:
        return true;
    case Answer::No:
        return false;
    // A box closed without a choice, for instance by an end that closes the open dialogs, is not a
    // No: the caller gets nullopt and must keep it apart from false.
    case Answer::Unanswered:
        break;
    }
    return std::nullopt;
}

} // namespace varnoli
