#pragma once

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>

namespace varnoli {

class RemoteServer;

// Turns remote requests into the main window's commands on the UI thread, in arrival order.
// A stop acts only while armed (from a call's start to its stop), as the missing stop signal
// of a call-less instance does; an end acts once, and not while a modal dialog or popup is
// open (it waits for it to close, nothing lost). Handling a stop may open a modal box with a
// nested event loop; requests arriving meanwhile wait until that handling has returned.
class RemoteControl : public QObject {
    Q_OBJECT

public:
    static constexpr int modalRetryMs = 200;

    RemoteControl(std::function<void()> stop, std::function<void()> end, QObject* parent = nullptr);

    // Defined with the server, in varnoli_remote.
    void attach(RemoteServer* server);

    void requestStop();
    void requestEnd();

    void armRemoteStop() { m_armed = true; }
    void disarmRemoteStop() { m_armed = false; }
    bool stopArmed() const { return m_armed; }
    bool endDelivered() const { return m_endDone; }

    // Whether a modal dialog or popup is open; QApplication's by default. A seam for tests.
    void setModalCheck(std::function<bool()> check) { m_modalOpen = std::move(check); }

private:
    enum class Request { Stop, End };

    void schedule();
    void process();

    std::function<void()> m_stop;
    std::function<void()> m_end;
    std::function<bool()> m_modalOpen;
    std::deque<Request> m_queue;
    QTimer m_retry;
    bool m_armed = false;
    bool m_endDone = false;
    bool m_busy = false;
};

} // namespace varnoli
