#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace varnoli::test {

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
