/*
 * Edits the 24 hourly slots of one tariff. Applying parses the input fields, writes them through
 * m_tariff straight into the caller's record and rebuilds the list from it; taking back copies a
 * chosen row into the fields again. There is no working copy, so leaving by Cancel rolls back
 * nothing already applied. Row number and hour are the same thing throughout, which ties takeBack
 * to the order in which fillList adds the rows.
 */
#include "dialogs/tariff_editor_dialog.h"

#include "dialogs/byte_limit.h"
#include "dialogs/list_rows.h"
#include "platform/help.h"
#include "res/ids.h"
#include "store/data_files.h"
#include "store/numbers.h"

#include <QLineEdit>
#include <QListWidget>
#include <algorithm>

namespace varnoli {

namespace {

constexpr int kHours = 24;

} // namespace

QString hourLine(int hour, const TariffSlot& slot) {
    // Both numbers are zero-padded to five characters: hour 7 with price 0.12 and length 90 gives
    // "07      00.12      90.00".
    return QString::asprintf("%02d      %05.02f      %05.02f", hour,
                             static_cast<double>(slot.unitPrice),
                             static_cast<double>(slot.unitSeconds));
}

TariffEditorDialog::TariffEditorDialog(Mode mode, OwnTariff& tariff, HelpSystem* help,
                                       QWidget* owner)
    : TemplateDialog(ids::editor::Dialog, owner), m_mode(mode), m_tariff(tariff) {
    setCancelCommand(ids::editor::Cancel);
    // The template gives no title; a screen reader still says which editor opened.
    setAccessibleName(mode == Mode::Add ? QString::fromUtf8("Eintrag hinzufügen")
                                        : QString::fromUtf8("Eintrag ändern"));
    if (auto* name = control<QLineEdit>(ids::editor::Name)) {
        // 38 bytes of UTF-8: 32 umlauts would not fit.
        name->setValidator(new Utf8ByteLimit(kTariffNameMax, name));
    }
    setHelpSystem(help);
    fillList();
}

void TariffEditorDialog::onCommand(int id) {
    switch (id) {
    case ids::editor::Apply:
        applyToHours();
        break;
    case ids::editor::TakeBack:
        takeBack();
        break;
    case ids::editor::Accept:
        // Add: the list stores the pending record as a new tariff; Change: the name is the
        // last thing not yet stored.
        readName();
        dismiss(ids::editor::Accept);
        break;
    case ids::editor::Cancel:
        dismiss(ids::editor::Cancel);
        break;
    default:
        // Enter in a field gives ids::DID_OK; closing on it would throw away the hours built so
        // far.
        break;
    }
}

void TariffEditorDialog::fillList() {
    auto* list = control<QListWidget>(ids::editor::HourList);
    if (list != nullptr) {
        list->setUpdatesEnabled(false);
        list->clear();
        for (int hour = 0; hour < kHours; ++hour) {
            list->addItem(hourLine(hour, m_tariff.hours.at(static_cast<std::size_t>(hour))));
        }
        list->setUpdatesEnabled(true);
    }
    // In Change mode each refill overwrites the name field with the stored name, so text typed
    // there has to be stored beforehand. In Add mode the field is left alone.
    if (m_mode == Mode::Change) {
        if (auto* name = control<QLineEdit>(ids::editor::Name)) {
            name->setText(recordText(m_tariff.name));
        }
    }
}

void TariffEditorDialog::readName() {
    if (auto* name = control<QLineEdit>(ids::editor::Name)) {
        setRecordText(m_tariff.name, name->text(), kTariffNameMax);
    }
}

void TariffEditorDialog::applyToHours() {
    // The fillList call at the end would otherwise put the stored name back over a newly typed
    // one.
    if (m_mode == Mode::Change) {
        readName();
    }
    auto text = [this](int id) {
        auto* field = control<QLineEdit>(id);
        return field != nullptr ? field->text() : QString();
    };
    const QString from = text(ids::editor::From);
    // A "Von" that is no hour of the day changes no hour, like an empty one.
    const std::optional<std::int16_t> first = wholeShort(from);
    if (!from.isEmpty() && first && *first >= 0 && *first < kHours) {
        const int h = *first;
        TariffSlot& slot = m_tariff.hours.at(static_cast<std::size_t>(h));
        slot.unitPrice = leadingFloat(text(ids::editor::Price));
        slot.unitSeconds = leadingFloat(text(ids::editor::Length));
        const std::optional<std::int16_t> last = wholeShort(text(ids::editor::To));
        // Both ends belong to the range: 8 to 12 fills five hours, and 22 to 30 is cut to 22 and
        // 23. An end not after the start leaves just the first hour set, so 22 to 6 does not run
        // over midnight.
        if (last && *last > h) {
            const int b = std::min<int>(*last, kHours - 1);
            for (int hour = h + 1; hour <= b; ++hour) {
                // Copying from the hour before passes the first slot along, which works only in
                // ascending order.
                m_tariff.hours.at(static_cast<std::size_t>(hour)) =
                    m_tariff.hours.at(static_cast<std::size_t>(hour - 1));
            }
        }
    }
    fillList();
}

void TariffEditorDialog::takeBack() {
    const int hour = selectedRow(control<QListWidget>(ids::editor::HourList));
    if (hour < 0 || hour >= kHours) {
        return;
    }
    const TariffSlot& slot = m_tariff.hours.at(static_cast<std::size_t>(hour));
    auto set = [this](int id, const QString& value) {
        if (auto* field = control<QLineEdit>(id)) {
            field->setText(value);
        }
    };
    set(ids::editor::From, QString::asprintf("%2d", hour));
    set(ids::editor::Price, QString::asprintf("%5.2f", static_cast<double>(slot.unitPrice)));
    set(ids::editor::Length, QString::asprintf("%5.2f", static_cast<double>(slot.unitSeconds)));
    // A leftover end hour would spread the next apply over later hours. In Change mode it stays in
    // the field and still counts.
    if (m_mode == Mode::Add) {
        set(ids::editor::To, QString());
    }
}

} // namespace varnoli
