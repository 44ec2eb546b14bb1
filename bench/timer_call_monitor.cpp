// The call monitor's cost, in one run against a router played on 127.0.0.1.
//
//   bench_timer_call_monitor [calls] [idle seconds]     (default 100 and 10)
//
// First: from the CONNECT line leaving the router to the source's "answered", over the given
// number of calls, paced below the flood limit (the meter starts and charges its first unit in that
// same handler), as the median, the 99th percentile and the latest. Goal: within 50 ms. Second: the
// process's wake-ups (voluntary context switches) while idle, with no source and with a source
// connected to a quiet router. Goal: the same: the socket is a notifier, nothing polls.

#include "platform/call_monitor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace varnoli;

namespace {

long wakeUps() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

double idleWakeUpsPerSecond(int seconds) {
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit); // settle
    loop.exec();
    const long before = wakeUps();
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return static_cast<double>(wakeUps() - before) / seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int idleSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

    const double idleBare = idleWakeUpsPerSecond(idleSeconds);

    QTcpServer router;
    if (!router.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "no port on 127.0.0.1\n");
        return 1;
    }
    CallMonitorSource source(QStringLiteral("127.0.0.1"), router.serverPort(), {});
    source.start();
    while (!router.hasPendingConnections() || !source.connected()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        router.waitForNewConnection(10);
    }
    std::unique_ptr<QTcpSocket> peer(router.nextPendingConnection());
    while (!source.connected()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }

    const double idleConnected = idleWakeUpsPerSecond(idleSeconds);

    std::vector<double> latencyMs;
    QElapsedTimer clock;
    bool answered = false;
    QObject::connect(&source, &CallSource::answered, &source, [&] {
        latencyMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        answered = true;
    });
    for (int i = 0; i < calls; ++i) {
        const QByteArray id = QByteArray::number(i % 10);
        peer->write("26.12.26 10:15:00;CALL;" + id + ";10;12345;07111234;SIP0;\r\n");
        peer->flush();
        answered = false;
        clock.start();
        peer->write("26.12.26 10:15:05;CONNECT;" + id + ";10;07111234;\r\n");
        peer->flush();
        while (!answered) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        peer->write("26.12.26 10:16:05;DISCONNECT;" + id + ";60;\r\n");
        peer->flush();
        // Three lines a call: below CallMonitorParser::maxLinesPerSecond.
        QEventLoop pause;
        QTimer::singleShot(1000 * 3 / CallMonitorParser::maxLinesPerSecond + 10, &pause,
                           &QEventLoop::quit);
        pause.exec();
    }
    std::sort(latencyMs.begin(), latencyMs.end());
    const auto at = [&](double q) {
        return latencyMs[static_cast<std::size_t>(q * static_cast<double>(latencyMs.size() - 1))];
    };
    std::printf("| measure | value |\n|---|---|\n");
    std::printf("| CONNECT to answered, median | %.3f ms |\n", at(0.5));
    std::printf("| CONNECT to answered, p99 | %.3f ms |\n", at(0.99));
    std::printf("| CONNECT to answered, latest | %.3f ms |\n", latencyMs.back());
    std::printf("| idle wake-ups, no source | %.2f /s |\n", idleBare);
    std::printf("| idle wake-ups, source connected | %.2f /s |\n", idleConnected);
    return 0;
}
