/*
 * Raises real signals in the test process and checks that they come out of the event loop as
 * endRequested, in the order raised and with the repeated one kept. Destroying the object must
 * restore the default handling, after which another instance can install itself.
 */
#include "platform/end_signals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace varnoli {
namespace {

TEST(EndSignals, EachSignalArrivesAsAnEventAndTheOldHandlersComeBack) {
    std::vector<int> received;
    {
        EndSignals ends;
        // Must succeed before anything is raised: the default action of these signals ends the
        // process.
        ASSERT_TRUE(ends.install());
        QObject::connect(&ends, &EndSignals::endRequested, &ends,
                         [&received](int signal) { received.push_back(signal); });
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGTERM}) {
            ASSERT_EQ(std::raise(signal), 0);
        }
        EXPECT_TRUE(received.empty()) << "nothing happens inside the handler";
        const QDeadlineTimer deadline(10000);
        // Ends after four entries or ten seconds, so a lost signal fails the comparison below
        // instead of hanging the test.
        while (received.size() < 4 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP, SIGTERM}));
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);

    // A new instance can take the signals again.
    EndSignals again;
    EXPECT_TRUE(again.install());
}

} // namespace
} // namespace varnoli
