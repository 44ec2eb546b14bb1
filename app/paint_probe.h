#pragma once

// Compiled into the program only for benchmark builds (VARNOLI_BENCH_HOOKS).
//
// VARNOLI_BENCH_EXIT_AT_PAINT set: the program prints "painted NS", the CLOCK_MONOTONIC time of
// its main window's first paint, and ends at once, leaving every file as it was (bench_launch).
//
// VARNOLI_BENCH_CLOCK_PAINTS=NAME: each time the widget of that object name has been painted
// and flushed to the screen, the program prints "clock US", the microseconds since the start
// of the wall-clock second. For the clock field (3003):
//
//   VARNOLI_BENCH_CLOCK_PAINTS=3003 varnoli | head -n 60 | sort -k2 -n | sed -n 30p

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace varnoli::bench {

class PaintProbe : public QObject {
public:
    explicit PaintProbe(QWidget* window)
        : QObject(window), m_window(window), m_exitAtPaint(exitWanted()),
          m_watched(QString::fromLocal8Bit(qgetenv("VARNOLI_BENCH_CLOCK_PAINTS"))) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    static bool exitWanted() { return std::getenv("VARNOLI_BENCH_EXIT_AT_PAINT") != nullptr; }
    static bool wanted() {
        return exitWanted() || qEnvironmentVariableIsSet("VARNOLI_BENCH_CLOCK_PAINTS");
    }

protected:
    // The window's expose or update request is handed on from here, so that the time is taken
    // the moment its painting and the flush to the screen are done, before anything that the
    // program queued behind them.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->window() == m_window) {
                m_painted = true;
                m_watchedPainted |= !m_watched.isEmpty() && widget->objectName() == m_watched;
            }
            return false;
        }
        const bool flushing = watched == m_window->windowHandle() || watched == m_window;
        if (m_inside || !flushing ||
            (event->type() != QEvent::Expose && event->type() != QEvent::UpdateRequest)) {
            return false;
        }
        m_inside = true;
        watched->event(event);
        m_inside = false;
        if (m_painted && m_exitAtPaint) {
            std::printf("painted %lld\n", static_cast<long long>(nowNs(CLOCK_MONOTONIC)));
            std::fflush(stdout);
            std::_Exit(0);
        }
        if (m_watchedPainted) {
            std::printf("clock %lld\n",
                        static_cast<long long>(nowNs(CLOCK_REALTIME) % 1000000000LL / 1000));
            std::fflush(stdout);
        }
        m_painted = false;
        m_watchedPainted = false;
        return true;
    }

private:
    static long long nowNs(clockid_t clock) {
        timespec now{};
        clock_gettime(clock, &now);
        return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    }

    QWidget* m_window;
    bool m_exitAtPaint;
    QString m_watched;
    bool m_painted = false;
    bool m_watchedPainted = false;
    bool m_inside = false;
};

} // namespace varnoli::bench
