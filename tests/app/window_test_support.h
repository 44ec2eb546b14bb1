#pragma once

// What the tests of the windows share: a main window's services made of fakes, and a way to
// act inside a modal dialog that a command opens.

#include "app/main_window.h"
#include "engine/types.h"
#include "platform/fakes.h"

#include <QApplication>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace varnoli::test {

// Nothing waits, shows a box, sounds or opens a file; the clock says what the test says.
inline MainWindowServices fakeServices(std::function<DateTime()> clock = [] {
    return DateTime{};
}) {
    MainWindowServices s;
    s.clock = std::move(clock);
    s.messages = std::make_shared<ScriptedMessageBoxes>();
    s.beeper = std::make_shared<RecordingBeeper>();
    s.viewer = std::make_shared<RecordingViewer>();
    s.files = std::make_shared<ScriptedFileChooser>();
    s.secondTicker = new FakeTimerSource;
    s.unitTimer = new FakeTimerSource;
    s.quitLoop = [] {};
    return s;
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

// Runs drive on the dialog of type D once it is open and modal; call it before the command
// that opens the dialog.
template <typename D>
void whenModalOpen(std::function<void(D&)> drive) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, drive] {
        if (auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget())) {
            timer->deleteLater();
            drive(*dialog);
        } else if (++*tries > 500) {
            timer->deleteLater();
            ADD_FAILURE() << "the dialog did not open";
        }
    });
    timer->start(5);
}

} // namespace varnoli::test
