#include "store/log_totals.h"

#include "store/log_columns.h"
#include "store/pending_append.h"
#include "store/safe_file.h"

#include <QObject>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace varnoli {

std::optional<LogTotals> parseLogEntry(const char* line, std::size_t size) {
    LogTotals totals;
    if (readLogAmounts(line, size, totals.units, totals.costs)) {
        return totals;
    }
    return std::nullopt;
}

void LogTotalsScanner::Add::operator()(const char* line, std::size_t size) const {
    std::uint32_t units = 0;
    Money costs;
    // Lines as written are read here, without a call; any other by the column rules.
    if (writtenline::readWrittenAmounts(line, size, units, costs) ||
        readLogAmounts(line, size, units, costs)) {
        totals.units = addUnits(totals.units, units);
        totals.costs += costs;
    }
}

namespace {

constexpr std::size_t kReadChunk = 1024 * 1024;
// The rule line is looked for this far back from the end.
constexpr long long kTailWindow = 64 * 1024;

long long preadSome(int fd, char* data, std::size_t size, long long offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n;
    }
}

// Where an append would put its entries: the rule line at the end, else the end when the
// last line is whole; -1 when it cannot be read.
long long appendPoint(int fd, long long size) {
    const long long window = std::min(size, kTailWindow);
    const long long base = size - window;
    std::vector<char> tail(static_cast<std::size_t>(window) + 1);
    // One byte before the window tells whether it begins a line.
    const long long from = base > 0 ? base - 1 : 0;
    const long long want = size - from;
    long long got = 0;
    while (got < want) {
        const long long n =
            preadSome(fd, tail.data() + got, static_cast<std::size_t>(want - got), from + got);
        if (n <= 0) {
            return -1;
        }
        got += n;
    }
    const char* data = tail.data() + (base > 0 ? 1 : 0);
    const bool startsAtLineStart = base == 0 || tail[0] == '\n';
    const auto rule = findLogRuleLine(data, static_cast<std::size_t>(window), startsAtLineStart);
    if (rule) {
        return base + static_cast<long long>(*rule);
    }
    return size == 0 || tail[static_cast<std::size_t>(want - 1)] == '\n' ? size : -1;
}

// A count that takes more than a few milliseconds runs behind the thread that asked, so that
// a wake-up of a window's thread never waits for a time slice of the count on the same
// processor; a short one is done before that could matter.
void yieldIfLong(int fd) {
    constexpr off_t kLong = 4 * 1024 * 1024;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < kLong) {
        return;
    }
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0) {
        ::setpriority(PRIO_PROCESS, self, std::min(nice + 10, 19));
    }
}

} // namespace

LogFileMark logFileMarkOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return {};
    }
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<long long>(info.st_size),
            static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

LogCount countLog(int fd, long long from, bool pastHeader, LogTotals base,
                  const std::atomic<bool>* cancelled) {
    LogCount count;
    count.mark = logFileMarkOf(fd);
    const long long size = count.mark.size;
    // The point to go on from is taken first: bytes changed before it while counting change
    // its guard, and the next count starts afresh.
    count.end = appendPoint(fd, size);
    if (count.end >= 0) {
        const auto guard = guardBefore(fd, count.end);
        count.end = guard ? count.end : -1;
        count.guard = guard.value_or(0);
    }
    LogTotalsScanner scanner(pastHeader);
    std::vector<char> buffer(kReadChunk);
    const auto feed = [&](long long from, long long to) {
        for (long long offset = from; offset < to;) {
            if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed)) {
                return false;
            }
            const auto want = static_cast<std::size_t>(
                std::min(static_cast<long long>(buffer.size()), to - offset));
            const long long n = preadSome(fd, buffer.data(), want, offset);
            if (n < 0) {
                return false;
            }
            if (n == 0) {
                break; // cut short meanwhile
            }
            scanner.feed(buffer.data(), static_cast<std::size_t>(n));
            offset += n;
        }
        return true;
    };
    // Up to the point to go on from, to know whether it lies behind the header, then the rest.
    const long long split = count.end >= 0 ? std::clamp(count.end, from, size) : size;
    if (!feed(from, split)) {
        return count;
    }
    count.pastHeader = scanner.pastHeader();
    if (!feed(split, size)) {
        return count;
    }
    const LogTotals counted = scanner.finish();
    count.totals = {addUnits(base.units, counted.units), base.costs + counted.costs};
    count.ok = true;
    return count;
}

BackgroundCount::BackgroundCount(const QString& path, std::function<void(const LogCount&)> done,
                                 std::function<void(const std::atomic<bool>&)> start)
    : m_shared(std::make_shared<Shared>(Shared{std::move(done), false})), m_receiver(new QObject) {
    m_thread = std::thread(
        [this, path, shared = m_shared, receiver = m_receiver, start = std::move(start)] {
            if (start) {
                start(m_cancelled);
            }
            const int fd = openOwnFile(path, O_RDONLY);
            if (fd >= 0) {
                yieldIfLong(fd);
                m_result = countLog(fd, 0, false, {}, &m_cancelled);
                ::close(fd);
            }
            m_finished.store(true, std::memory_order_release);
            if (m_cancelled.load()) {
                return;
            }
            QMetaObject::invokeMethod(
                receiver,
                [shared, result = m_result] {
                    if (shared->delivered) {
                        return;
                    }
                    shared->delivered = true;
                    // A copy: the call may start another count, which drops this one's.
                    if (const auto done = shared->done) {
                        done(result);
                    }
                },
                Qt::QueuedConnection);
        });
}

BackgroundCount::~BackgroundCount() {
    m_cancelled = true;
    m_shared->done = nullptr;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Later, as this may run inside the receiver's own queued call.
    m_receiver->deleteLater();
}

void BackgroundCount::setDone(std::function<void(const LogCount&)> done) {
    m_shared->done = std::move(done);
}

LogCount BackgroundCount::wait() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_shared->delivered = true;
    return m_result;
}

std::optional<LogCount> BackgroundCount::waitFor(std::chrono::milliseconds limit) {
    if (!waitDone(limit)) {
        return std::nullopt;
    }
    return wait();
}

bool BackgroundCount::waitDone(std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    // Polled: the worker only sets a flag, so that no lock is shared with it.
    while (!m_finished.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace varnoli
