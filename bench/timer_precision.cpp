// Precision of the drift-free timers against plain repeating QTimers, in one run.
//
//   bench_timer_precision [seconds]     (default 60)
//
// For each timer: lateness of every expiry against its ideal deadline (the ticker: each wall
// second's start plus its offset; the others: start + n * period), as the latest, the mean and
// the 99th percentile, and the drift, i.e. the lateness of the last expiry. Goal for ours:
// drift within 2 ms after 60 s and p99 below 5 ms.

#include "platform/timers.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

using namespace varnoli;

namespace {

// One timer's lateness values in the order of its expiries, negative when it fired early. For all
// but the ticker the size also tells which expiry comes next, so each handler must add exactly one
// value per expiry.
struct Series {
    std::string name;
    std::vector<double> latenessMs;
};

// Sorts a copy, since the drift is the last value in order of arrival. A series without values
// gets a row of dashes, as it has no mean or last element.
void report(const Series& s) {
    if (s.latenessMs.empty()) {
        std::printf("| %-30s | %6s | %9s | %9s | %9s | %9s |\n", s.name.c_str(), "0", "-", "-", "-",
                    "-");
        return;
    }
    std::vector<double> sorted = s.latenessMs;
    std::sort(sorted.begin(), sorted.end());
    const double mean =
        std::accumulate(sorted.begin(), sorted.end(), 0.0) / static_cast<double>(sorted.size());
    // Rounds to the nearest index: 60 values give 58, the second latest, while 26 values give 25,
    // so there p99 equals the latest.
    const auto p99Index = static_cast<size_t>(0.99 * static_cast<double>(sorted.size() - 1) + 0.5);
    std::printf("| %-30s | %6zu | %9.3f | %9.3f | %9.3f | %+9.3f |\n", s.name.c_str(),
                sorted.size(), sorted.back(), mean, sorted[p99Index], s.latenessMs.back());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that is not a number counts as 0 and so becomes 1 second.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    TimeBase& time = systemTimeBase();
    constexpr std::int64_t kUnitMs = 2309;

    Series ticker{"SecondTicker (1 s, wall)", {}};
    Series unit{"UnitTimer (2309 ms)", {}};
    Series plain1000{"QTimer 1000 ms (default type)", {}};
    Series plain2309{"QTimer 2309 ms (default type)", {}};

    SecondTicker second;
    QObject::connect(&second, &TimerSource::timeout, &app, [&] {
        // Measured within the current wall second, not from the start, so a missed second does not
        // add to later values.
        const std::int64_t phase = time.wallNs() % SecondSchedule::kSecondNs;
        ticker.latenessMs.push_back(static_cast<double>(phase - SecondSchedule::kOffsetNs) / 1e6);
    });

    UnitTimer unitTimer;
    std::int64_t unitStart = 0;
    QObject::connect(&unitTimer, &TimerSource::timeout, &app, [&] {
        // The first expiry is n = 1, due 2309 ms after unitStart, the tenth at 23,090 ms. The
        // deadlines never shift with a late expiry, so lateness that adds up shows as drift.
        const auto n = static_cast<std::int64_t>(unit.latenessMs.size()) + 1;
        const std::int64_t ideal = unitStart + n * kUnitMs * 1'000'000;
        unit.latenessMs.push_back(static_cast<double>(time.bootNs() - ideal) / 1e6);
    });

    // With no timer type set, these two run as Qt::CoarseTimer.
    QTimer q1000;
    QTimer q2309;
    std::int64_t q1000Start = 0;
    std::int64_t q2309Start = 0;
    q1000.setInterval(1000);
    q2309.setInterval(static_cast<int>(kUnitMs));
    QObject::connect(&q1000, &QTimer::timeout, &app, [&] {
        const auto n = static_cast<std::int64_t>(plain1000.latenessMs.size()) + 1;
        plain1000.latenessMs.push_back(
            static_cast<double>(time.bootNs() - (q1000Start + n * 1'000'000'000)) / 1e6);
    });
    QObject::connect(&q2309, &QTimer::timeout, &app, [&] {
        const auto n = static_cast<std::int64_t>(plain2309.latenessMs.size()) + 1;
        plain2309.latenessMs.push_back(
            static_cast<double>(time.bootNs() - (q2309Start + n * kUnitMs * 1'000'000)) / 1e6);
    });

    second.start(1000);
    // Each start is read just before its timer starts, and from the clock its handler reads. The
    // handlers hold these variables by reference and first run in app.exec(), when all are set.
    unitStart = time.bootNs();
    unitTimer.start(static_cast<int>(kUnitMs));
    q1000Start = time.bootNs();
    q1000.start();
    q2309Start = time.bootNs();
    q2309.start();

    // The extra 500 ms lets an expiry due right at the end still count: in 60 s the 26th of 2309
    // ms falls at 60,034 ms. A coarse timer could itself miss the end by seconds.
    QTimer::singleShot(seconds * 1000 + 500, Qt::PreciseTimer, &app, &QCoreApplication::quit);
    app.exec();

    std::printf("Timer lateness over %d s, in ms (drift = lateness of the last expiry)\n\n",
                seconds);
    std::printf("| %-30s | %6s | %9s | %9s | %9s | %9s |\n", "timer", "fires", "latest", "mean",
                "p99", "drift");
    // Each dash run is the column's width plus the two spaces around it, such as 32 for 30.
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(32, '-').c_str(), std::string(8, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str());
    for (const Series* s : {&ticker, &unit, &plain1000, &plain2309}) {
        report(*s);
    }
    return 0;
}
