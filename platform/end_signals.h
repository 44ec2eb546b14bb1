#pragma once

#include "engine/export.h"

#include <QObject>
#include <array>
#include <csignal>

class QSocketNotifier;

namespace varnoli {

// SIGTERM, SIGINT and SIGHUP as a Qt signal in the thread that owns this object: the
// handler only writes a byte into a pipe, which a socket notifier reads. One instance per
// process; the previous handlers come back when it goes.
class VARNOLI_CORE_EXPORT EndSignals : public QObject {
    Q_OBJECT
public:
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // False when the pipe or a handler could not be set up; the signals then keep their
    // default action.
    bool install();

signals:
    // Once for every signal that arrived, in the order they came.
    void endRequested(int signal);

private:
    void readPipe();

    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
    int m_readFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::array<struct sigaction, kSignals.size()> m_previous{};
    bool m_installed = false;
};

} // namespace varnoli
