#pragma once

// Compiled into the program only for benchmark builds (VARNOLI_BENCH_HOOKS). With
// VARNOLI_BENCH_EXIT_AT_PAINT set, the program prints the CLOCK_MONOTONIC time of its main
// window's first paint in nanoseconds and ends at once, leaving every file as it was.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>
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
    // The window's expose or update request is handed on from here, so that the time is taken
    // the moment its painting and the flush to the screen are done, before anything that the
    // program queued behind them.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            m_painted = true;
            return false;
        }
        if (m_inside || watched != m_window->windowHandle() ||
            (event->type() != QEvent::Expose && event->type() != QEvent::UpdateRequest)) {
            return false;
        }
        m_inside = true;
        const bool handled = watched->event(event);
        m_inside = false;
        if (m_painted) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("painted %lld\n",
                        static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            std::_Exit(0);
        }
        return handled;
    }

private:
    QWidget* m_window;
    bool m_painted = false;
    bool m_inside = false;
};

} // namespace varnoli::bench
