#pragma once

// Compiled into the program only for benchmark builds (VARNOLI_BENCH_HOOKS). With
// VARNOLI_BENCH_EXIT_AT_PAINT set, the program prints the CLOCK_MONOTONIC time of its main
// window's first paint in nanoseconds and ends at once, leaving every file as it was.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace varnoli::bench {

class PaintExitProbe : public QObject {
public:
    explicit PaintExitProbe(QWidget* window) : QObject(window), m_window(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    static bool wanted() { return std::getenv("VARNOLI_BENCH_EXIT_AT_PAINT") != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            m_seen = true;
            // After this pass, so the painted surface has been flushed to the screen.
            QTimer::singleShot(0, this, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("painted %lld\n",
                            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    QWidget* m_window;
    bool m_seen = false;
};

} // namespace varnoli::bench
