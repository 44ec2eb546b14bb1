#include "platform/first_paint.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace varnoli {

namespace {

// Watches the whole application only until the first paint: a top-level window gets its paint
// events through its children as well.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* window, std::function<void()> then)
        : QObject(window), m_window(window), m_then(std::move(then)) {
        QCoreApplication::instance()->installEventFilter(this);
        m_fallback.setSingleShot(true);
        connect(&m_fallback, &QTimer::timeout, this, &FirstPaintWatch::run);
        m_fallback.start(1000);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            QCoreApplication::instance()->removeEventFilter(this);
            m_fallback.stop();
            // After this event-loop pass, which flushes the painted surface.
            QTimer::singleShot(0, this, &FirstPaintWatch::run);
        }
        return false;
    }

private:
    void run() {
        QCoreApplication::instance()->removeEventFilter(this);
        m_fallback.stop();
        if (m_then) {
            std::function<void()> then = std::move(m_then);
            m_then = nullptr;
            then();
        }
        deleteLater();
    }

    QWidget* m_window;
    std::function<void()> m_then;
    QTimer m_fallback;
};

} // namespace

void afterFirstPaint(QWidget* window, std::function<void()> then) {
    new FirstPaintWatch(window, std::move(then));
}

} // namespace varnoli
