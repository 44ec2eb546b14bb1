/*
 * Carries the meter's requests to the main window's controls, services, compact window and
 * application state, keeping nothing itself but a reference to the window. Controls are looked up
 * by id on each call; a lookup that yields null reads as unticked or empty, and writes to it are
 * dropped. Text changes here between UTF-8 std::string and QString. The clock and the compact
 * window may be absent and are checked for, whereas the unit timer, the beeper and the message
 * boxes must be set before a call that uses them.
 */
#include "app/main_window_host.h"

#include "platform/clock.h"
#include "platform/services.h"
#include "platform/template_window.h"
#include "platform/timers.h"
#include "res/ids.h"
#include "store/app_state.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <limits>

namespace varnoli {

DateTime MainWindow::Host::currentDateTime() {
    // The clock service is optional: when it is empty, the local time is read instead of calling
    // an empty function.
    return m_w.m_services.clock ? m_w.m_services.clock() : localNow();
}

bool MainWindow::Host::isHolidayBoxTicked() {
    const auto* box = m_w.m_dialog->control<QCheckBox>(ids::main::Holiday);
    return box != nullptr && box->isChecked();
}

void MainWindow::Host::tickHolidayBox() {
    m_w.tickHolidayBox();
}

bool MainWindow::Host::isButtonSelected(int id) {
    const auto* button = m_w.m_dialog->control<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

void MainWindow::Host::setButtonEnabled(int id, bool enabled) {
    QWidget* w = m_w.m_dialog->control(id);
    if (w == nullptr) {
        return;
    }
    // "Starten" and "Stoppen" hand the focus to each other as they swap, instead of Qt
    // passing it on to whatever follows in the tab order.
    if (!enabled && w->window()->focusWidget() == w &&
        (id == ids::main::Start || id == ids::main::Stop)) {
        QWidget* other =
            m_w.m_dialog->control(id == ids::main::Start ? ids::main::Stop : ids::main::Start);
        // The focus moves only to a partner that is already enabled, so a swap has to enable the
        // one button before it disables the other.
        if (other != nullptr && other->isEnabled()) {
            other->setFocus(Qt::OtherFocusReason);
        }
    }
    // Disabling comes last, because Qt moves the focus away from a widget as it is disabled, and
    // the check above would then no longer find it here.
    w->setEnabled(enabled);
}

void MainWindow::Host::setFieldText(int id, const std::string& text) {
    const QString t = QString::fromStdString(text);
    if (auto* edit = m_w.m_dialog->control<QLineEdit>(id)) {
        edit->setText(t);
    } else if (auto* label = m_w.m_dialog->control<QLabel>(id)) {
        label->setText(t);
    }
}

std::string MainWindow::Host::infoFieldText() {
    const auto* edit = m_w.m_dialog->control<QLineEdit>(ids::main::Info);
    return edit != nullptr ? edit->text().toStdString() : std::string();
}

void MainWindow::Host::setInfoFieldText(const std::string& text) {
    m_w.setInfoField(QString::fromStdString(text));
}

void MainWindow::Host::startUnitTimer(std::int64_t periodMs) {
    // Clamped before the cast to int, which could otherwise turn a long period negative: 0 becomes
    // 1 ms, and 3,000,000,000 becomes 2,147,483,647 where int has 32 bits.
    m_w.m_services.unitTimer->start(
        static_cast<int>(std::clamp<std::int64_t>(periodMs, 1, std::numeric_limits<int>::max())));
}

void MainWindow::Host::stopUnitTimer() {
    m_w.m_services.unitTimer->stop();
}

void MainWindow::Host::beep(int hz, int ms) {
    m_w.m_services.beeper->beep(hz, ms);
}

void MainWindow::Host::showInformation(const std::string& text) {
    m_w.m_services.messages->information(&m_w, QString::fromStdString(text));
}

void MainWindow::Host::appendToLog(const CallRecord& record) {
    m_w.appendCall(record);
}

void MainWindow::Host::armRemoteStop() {
    m_w.setRemoteStopArmed(true);
}

void MainWindow::Host::disarmRemoteStop() {
    m_w.setRemoteStopArmed(false);
}

void MainWindow::Host::openCompactWindow() {
    if (m_w.m_compact != nullptr) {
        if (m_w.isVisible()) {
            // Taken before open() and only while the window is visible, so that opening the strip
            // from a hidden window leaves the frame kept earlier in place.
            m_w.m_frameWhenHidden = m_w.frameToKeep();
        }
        m_w.m_compact->open();
    }
}

void MainWindow::Host::showCompactValue(DisplayField field, const std::string& text) {
    // Every tick of a call: nothing to convert while the strip is not shown.
    if (m_w.m_compact != nullptr && m_w.m_compact->shown()) {
        m_w.m_compact->showValue(field, QString::fromStdString(text));
    }
}

void MainWindow::Host::raiseCompactWindow() {
    if (m_w.m_compact != nullptr) {
        m_w.m_compact->raise();
    }
}

MeterSettings MainWindow::Host::meterSettings() {
    const Settings& s = m_w.m_state.settings;
    MeterSettings m;
    m.toneEnabled = s.toneEnabled;
    m.toneSeconds = s.toneSeconds;
    m.logEnabled = s.logEnabled;
    m.minimizeDuringCall = s.minimizeDuringCall;
    return m;
}

CountryChoice MainWindow::Host::countryChoice() {
    return m_w.m_state.country;
}

std::optional<OwnTariff> MainWindow::Host::selectedOwnTariff() {
    const AppState& st = m_w.m_state;
    // With three tariffs in use, selections 0 to 2 pass, while -1 and 3 give no tariff. The test
    // for a negative value must precede the cast below, which would turn -1 into a huge index.
    if (!st.tariffChosen || st.selectedTariff < 0 || st.selectedTariff >= st.tariffsInUse()) {
        return std::nullopt;
    }
    return withUtf8Name(st.ownTariffs.at(static_cast<std::size_t>(st.selectedTariff)));
}

} // namespace varnoli
