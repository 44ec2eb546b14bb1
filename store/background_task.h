#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace varnoli {

// Runs a computation on a thread of its own and hands its result to the owner's thread
// through the thread's queued finished signal. The work gets only what its closure copied
// and a cancel flag; a newer run cancels the older ones and their results are dropped.
class BackgroundTask : public QObject {
public:
    explicit BackgroundTask(QObject* parent = nullptr) : QObject(parent) {}
    ~BackgroundTask() override {
        for (Run& run : m_runs) {
            run.cancel->store(true);
        }
        for (Run& run : m_runs) {
            run.thread->wait();
            delete run.thread;
        }
    }

    template <typename Result>
    void run(std::function<Result(const std::atomic<bool>& cancel)> work,
             std::function<void(Result)> done) {
        for (Run& old : m_runs) {
            old.cancel->store(true);
        }
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        auto result = std::make_shared<std::optional<Result>>();
        QThread* thread = QThread::create(
            [work = std::move(work), cancel, result] { result->emplace(work(*cancel)); });
        const unsigned generation = ++m_generation;
        connect(thread, &QThread::finished, this,
                [this, thread, generation, result, done = std::move(done)] {
                    finished(thread);
                    if (generation == m_generation && result->has_value()) {
                        done(std::move(**result));
                    }
                });
        m_runs.push_back({thread, cancel});
        thread->start();
    }

    bool busy() const { return !m_runs.empty(); }
    // Asks the running computations to stop; the newest one's result still arrives.
    void cancel() {
        for (Run& run : m_runs) {
            run.cancel->store(true);
        }
    }

private:
    struct Run {
        QThread* thread;
        std::shared_ptr<std::atomic<bool>> cancel;
    };

    void finished(QThread* thread) {
        for (auto it = m_runs.begin(); it != m_runs.end(); ++it) {
            if (it->thread == thread) {
                m_runs.erase(it);
                break;
            }
        }
        thread->wait();
        thread->deleteLater();
    }

    std::vector<Run> m_runs;
    unsigned m_generation = 0;
};

} // namespace varnoli
