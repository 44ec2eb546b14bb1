#pragma once

#include "engine/export.h"
#include "platform/remote_server.h"

#include <QObject>
#include <deque>
#include <functional>

namespace varnoli {

// Turns remote requests into the main window's commands on the UI thread, in arrival order.
// Requests wait until setReady(): the window is shown, its start-up boxes are answered and
// the commands of the start's own options (a "-starten") have run. A stop acts only while
// armed (from a call's start to its stop; the call keeps the arm), as the missing stop signal
// of a call-less instance does; an end acts once. Handling a stop may open a modal box with a
// nested event loop: a stop arriving meanwhile waits for it, but an end goes ahead at once,
// since the end closes every box and dialog itself; nothing waits for someone to answer one.
//
// offer() is the server's acceptor: a request is taken (and then acknowledged) only when it
// will be carried out: none once the program is ending, no end after the one delivered.
class VARNOLI_CORE_EXPORT RemoteControl : public QObject {
    Q_OBJECT

public:
    RemoteControl(std::function<void()> stop, std::function<void()> end, QObject* parent = nullptr);

    bool offer(RemoteRequest request);
    // A start from another program: carried out in its turn with the start handler, which
    // gives why it could not start (empty: the call runs); reply gets that answer. Refused at
    // once once the program is ending.
    void offerStart(const QStringList& args, RemoteServer::StartReply reply);
    void setStartHandler(std::function<QString(const QStringList&)> start) {
        m_start = std::move(start);
    }
    void requestStop() { offer(RemoteRequest::Stop); }
    void requestEnd() { offer(RemoteRequest::End); }

    void setReady();
    bool ready() const { return m_ready; }

    bool endDelivered() const { return m_endDone; }

    // Whether a stop may act now; the call keeps the arm, the control only asks. Unset: never.
    void setStopArmedCheck(std::function<bool()> check) { m_stopArmed = std::move(check); }

    // Whether the program is ending, so that nothing more can be carried out. A seam.
    void setEndingCheck(std::function<bool()> check) { m_ending = std::move(check); }
    // Called when an end is taken that must wait for the start-up to be done: the start-up's
    // boxes would hold it up, and are to be closed.
    void setEndWaiting(std::function<void()> waiting) { m_endWaiting = std::move(waiting); }

private:
    void schedule();
    void process();

    struct Item {
        RemoteRequest request = RemoteRequest::Stop;
        bool start = false;
        QStringList args;
        RemoteServer::StartReply reply;
    };

    std::function<void()> m_stop;
    std::function<void()> m_end;
    std::function<QString(const QStringList&)> m_start;
    std::function<bool()> m_ending;
    std::function<void()> m_endWaiting;
    std::function<bool()> m_stopArmed;
    void deliverEnd();

    std::deque<Item> m_queue;
    bool m_ready = false;
    bool m_endDone = false;
    bool m_busy = false;
};

} // namespace varnoli
