#include "platform/remote_control.h"

#include <algorithm>

namespace varnoli {

RemoteControl::RemoteControl(std::function<void()> stop, std::function<void()> end, QObject* parent)
    : QObject(parent), m_stop(std::move(stop)), m_end(std::move(end)) {}

bool RemoteControl::offer(RemoteRequest request) {
    if (m_ending && m_ending()) {
        return false;
    }
    // An end queued already covers this one; after the delivered one, none reaches the window.
    if (request == RemoteRequest::End && m_endDone) {
        return false;
    }
    m_queue.push_back(Item{request, false, {}, {}});
    schedule();
    if (request == RemoteRequest::End && !m_ready && m_endWaiting) {
        m_endWaiting();
    }
    return true;
}

void RemoteControl::offerStart(const QStringList& args, RemoteServer::StartReply reply) {
    if (m_ending && m_ending()) {
        reply(QStringLiteral("Varnoli wird gerade beendet."));
        return;
    }
    m_queue.push_back(Item{RemoteRequest::Stop, true, args, std::move(reply)});
    schedule();
}

void RemoteControl::setReady() {
    if (!m_ready) {
        m_ready = true;
        schedule();
    }
}

void RemoteControl::schedule() {
    // Never from inside the caller (a socket's signal): the work may run a nested event loop.
    QMetaObject::invokeMethod(this, &RemoteControl::process, Qt::QueuedConnection);
}

void RemoteControl::process() {
    if (!m_ready) {
        return;
    }
    if (m_busy) {
        // A stop's handling waits in a box's loop. An end behind it goes ahead: it closes the
        // box, and the stop then finishes as the end leaves it. The stops between them find
        // nothing armed, since the stop under way disarmed it.
        const auto end = std::find_if(m_queue.begin(), m_queue.end(), [](const Item& item) {
            return !item.start && item.request == RemoteRequest::End;
        });
        if (end != m_queue.end()) {
            m_queue.erase(m_queue.begin(), end + 1);
            deliverEnd();
        }
        return; // the outer run goes on with the queue once its handler returns
    }
    m_busy = true;
    while (!m_queue.empty()) {
        if (m_queue.front().start) {
            Item item = std::move(m_queue.front());
            m_queue.pop_front();
            const QString refusal =
                m_start ? m_start(item.args) : QStringLiteral("Varnoli nimmt keinen Start an.");
            if (item.reply) {
                item.reply(refusal);
            }
            continue;
        }
        if (m_queue.front().request == RemoteRequest::Stop) {
            m_queue.pop_front();
            // The stop disarms before it can wait in a box, so a later one finds nothing.
            if (m_stopArmed && m_stopArmed() && m_stop) {
                m_stop();
            }
            continue;
        }
        m_queue.pop_front();
        deliverEnd();
    }
    m_busy = false;
}

void RemoteControl::deliverEnd() {
    if (m_endDone) {
        return;
    }
    m_endDone = true;
    if (m_end) {
        m_end();
    }
}

} // namespace varnoli
