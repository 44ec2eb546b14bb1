/*
 * Process signals are carried into the Qt event loop through a pipe. The handler writes the signal
 * number as one byte, the notifier wakes the owning thread, and readPipe emits endRequested for
 * each byte. The write end is a global because a handler receives no object pointer, and it also
 * shows that a pipe is already in use.
 */
#include "platform/end_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace varnoli {

namespace {

volatile sig_atomic_t g_writeFd = -1;

extern "C" void onEndSignal(int signal) {
    // write() may change errno, and the interrupted code may be about to read it.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // Nothing but write() here; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t n = ::write(g_writeFd, &byte, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {}

EndSignals::~EndSignals() {
    // The handlers go back before the pipe is closed, so that a late signal cannot write to a
    // closed or reused descriptor.
    if (m_installed) {
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            ::sigaction(kSignals[i], &m_previous[i], nullptr);
        }
    }
    if (g_writeFd >= 0 && m_readFd >= 0) {
        ::close(g_writeFd);
        g_writeFd = -1;
    }
    if (m_readFd >= 0) {
        ::close(m_readFd);
    }
}

bool EndSignals::install() {
    if (m_installed || g_writeFd >= 0) {
        return m_installed;
    }
    int fds[2];
    // Non-blocking on both ends: the handler must not hang on a full pipe, and readPipe needs
    // read() to fail once the pipe is drained.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    m_readFd = fds[0];
    g_writeFd = fds[1];
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (::sigaction(kSignals[i], &action, &m_previous[i]) != 0) {
            for (std::size_t j = 0; j < i; ++j) {
                ::sigaction(kSignals[j], &m_previous[j], nullptr);
            }
            return false;
        }
    }
    m_installed = true;
    return true;
}

void EndSignals::readPipe() {
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(m_readFd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            emit endRequested(bytes[i]);
        }
    }
}

} // namespace varnoli
