#pragma once

// What the window tests and the gallery share: a main window's services made of fakes, sample
// addresses and own tariffs, and the Wednesday morning they run on.

#include "app/main_window.h"
#include "engine/types.h"
#include "store/app_state.h"
#include "store/data_files.h"
#include "testing/fakes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace varnoli::test {

// The fakes behind one main window, kept so that a test can script and read them. Nothing
// waits, shows a box, sounds or opens a file; the clock says what the test says.
struct Fakes {
    std::shared_ptr<ScriptedMessageBoxes> boxes = std::make_shared<ScriptedMessageBoxes>();
    std::shared_ptr<RecordingBeeper> beeper = std::make_shared<RecordingBeeper>();
    std::shared_ptr<RecordingViewer> viewer = std::make_shared<RecordingViewer>();
    std::shared_ptr<ScriptedFileChooser> files = std::make_shared<ScriptedFileChooser>();
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    // Those of the last services(); the window they went to owns them.
    FakeTimerSource* second = nullptr;
    FakeTimerSource* unit = nullptr;

    MainWindowServices services(std::function<DateTime()> clock) {
        MainWindowServices s;
        s.clock = std::move(clock);
        s.messages = boxes;
        s.beeper = beeper;
        s.viewer = viewer;
        s.files = files;
        s.notifier = notifier;
        second = new FakeTimerSource;
        unit = new FakeTimerSource;
        s.secondTicker = second;
        s.unitTimer = unit;
        s.quitLoop = [] {};
        return s;
    }
};

inline MainWindowServices fakeServices(std::function<DateTime()> clock = [] {
    return DateTime{};
}) {
    return Fakes{}.services(std::move(clock));
}

// The window's postInit(), then its event loop until the start-up is done: calls left in
// journals are logged, and told, once the window has been painted. False if that never came.
inline bool startUp(MainWindow& window) {
    bool done = false;
    QObject watch;
    QObject::connect(&window, &MainWindow::startUpDone, &watch, [&done] { done = true; });
    window.postInit();
    const QDeadlineTimer deadline(10000);
    while (!done && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done;
}

// Wednesday, 18.12.1996, 10:15:00: City units of 90 s.
inline DateTime wednesdayMorning() {
    DateTime now;
    now.day = 18;
    now.month = 12;
    now.year = 1996;
    now.weekday = 3;
    now.hour = 10;
    now.minute = 15;
    return now;
}

// Appends an own tariff with one price and unit length for every hour, and counts it.
inline void addTariff(AppState& state, const QString& name, float price = 0.12F,
                      float seconds = 60.0F) {
    const int i = state.settings.tariffCount;
    OwnTariff& t = state.ownTariffs.at(static_cast<std::size_t>(i));
    setRecordText(t.name, name, kTariffNameMax);
    for (TariffSlot& slot : t.hours) {
        slot = {seconds, price};
    }
    state.settings.tariffCount = static_cast<std::int16_t>(i + 1);
}

// Appends an address book entry and counts it.
inline void addAddress(AppState& state, const QString& name, const QString& number,
                       std::int16_t zone) {
    const int i = state.settings.addressCount;
    AddressEntry& a = state.addresses.at(static_cast<std::size_t>(i));
    setRecordText(a.name, name, kAddressNameMax);
    setRecordText(a.number, number, kAddressNumberMax);
    a.zone = zone;
    state.settings.addressCount = static_cast<std::int16_t>(i + 1);
}

} // namespace varnoli::test
