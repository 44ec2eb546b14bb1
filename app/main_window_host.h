/*
 * Adapts MainWindow to the MeterHost interface, so that code holding a MeterHost can read and
 * drive the window without depending on its widgets. The definitions forward to the window that
 * the object was built with.
 */
#pragma once

// The meter's view of the main window: its controls, timers, boxes and the program's state.
// Only app/main_window.cpp includes this.

#include "app/main_window.h"
#include "engine/meter_host.h"

namespace varnoli {

// Nested in MainWindow, which gives its methods access to the window's private members without a
// friend declaration.
class MainWindow::Host : public MeterHost {
public:
    explicit Host(MainWindow& w) : m_w(w) {}
    DateTime currentDateTime() override;
    bool isHolidayBoxTicked() override;
    void tickHolidayBox() override;
    bool isButtonSelected(int id) override;
    void setButtonEnabled(int id, bool enabled) override;
    void setFieldText(int id, const std::string& text) override;
    std::string infoFieldText() override;
    void setInfoFieldText(const std::string& text) override;
    void startUnitTimer(std::int64_t periodMs) override;
    void stopUnitTimer() override;
    void beep(int hz, int ms) override;
    void showInformation(const std::string& text) override;
    void appendToLog(const CallRecord& record) override;
    void armRemoteStop() override;
    void disarmRemoteStop() override;
    void openCompactWindow() override;
    void showCompactValue(DisplayField field, const std::string& text) override;
    void raiseCompactWindow() override;
    MeterSettings meterSettings() override;
    CountryChoice countryChoice() override;
    std::optional<OwnTariff> selectedOwnTariff() override;

private:
    // Not owned and never rebound: the window must outlive this object.
    MainWindow& m_w;
};

} // namespace varnoli
