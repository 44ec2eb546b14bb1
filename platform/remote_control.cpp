#include "platform/remote_control.h"

#include <QApplication>

namespace varnoli {

RemoteControl::RemoteControl(std::function<void()> stop, std::function<void()> end, QObject* parent)
    : QObject(parent), m_stop(std::move(stop)), m_end(std::move(end)), m_modalOpen([] {
          return QApplication::activeModalWidget() != nullptr ||
                 QApplication::activePopupWidget() != nullptr;
      }) {
    m_retry.setSingleShot(true);
    m_retry.setInterval(modalRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &RemoteControl::process);
}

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
    if (m_busy || !m_ready) {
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
            if (m_armed) {
                m_armed = false;
                if (m_stop) {
                    m_stop();
                }
            }
            continue;
        }
        if (m_endDone) {
            m_queue.pop_front();
            continue;
        }
        if (m_modalOpen && m_modalOpen()) {
            m_retry.start();
            break;
        }
        m_queue.pop_front();
        m_endDone = true;
        if (m_end) {
            m_end();
        }
    }
    m_busy = false;
}

} // namespace varnoli
