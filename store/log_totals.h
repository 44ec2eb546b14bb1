#pragma once

// The totals of the call log: the sums its total line shows.

#include "engine/export.h"
#include "engine/money.h"
#include "store/log_reader.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QObject;

namespace varnoli {

// A sum of units stops at the largest count a log's column reads instead of wrapping.
constexpr std::uint32_t addUnits(std::uint32_t sum, std::uint32_t units) {
    return units > UINT32_MAX - sum ? UINT32_MAX : sum + units;
}

struct LogTotals {
    std::uint32_t units = 0;
    Money costs;
    friend bool operator==(const LogTotals&, const LogTotals&) = default;
};

// Sums the entries of a log fed in pieces of any size: every entry line (see
// LogLineScanner) counts whose date, start time, duration, units and costs all read.
class LogTotalsScanner {
public:
    // pastHeader: the pieces begin behind the header, at a line start.
    explicit LogTotalsScanner(bool pastHeader = false) : m_lines(pastHeader) {}
    bool pastHeader() const { return m_lines.pastHeader(); }
    void feed(const char* data, std::size_t size) { m_lines.feed(data, size, Add{m_totals}); }
    LogTotals finish() {
        m_lines.finish(Add{m_totals});
        return m_totals;
    }

private:
    struct Add {
        LogTotals& totals;
        void operator()(const char* line, std::size_t size) const;
    };
    LogLineScanner m_lines;
    LogTotals m_totals;
};

// The units and costs of one entry line, as readLogEntry reads them.
std::optional<LogTotals> parseLogEntry(const char* line, std::size_t size);

// Where a log file stood: which file, how long, when last changed.
struct LogFileMark {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    long long size = 0;
    long long modifiedNs = 0;
    friend bool operator==(const LogFileMark&, const LogFileMark&) = default;
};
LogFileMark logFileMarkOf(int fd);

// The totals of a log's entries, and where they stop: `end` is a line start (its rule line,
// where an append goes, or its end), -1 when there is none. While the file is the same and
// the bytes just before `end` still give `guard` (store/pending_append.h), only what lies
// behind `end` needs counting.
struct LogCount {
    bool ok = false;
    LogFileMark mark;
    long long end = -1;
    std::uint64_t guard = 0;
    bool pastHeader = false; // the line at `end` lies behind the header
    LogTotals totals;
};

// Counts the entries of the log open at fd from `from` on (0, or an `end` of an earlier count
// with its pastHeader) up to the size it has now, adding to `base`; not ok on a read error or
// once `cancelled` is set.
LogCount countLog(int fd, long long from, bool pastHeader, LogTotals base,
                  const std::atomic<bool>* cancelled);

// Counts a log on a thread of its own, on a descriptor of its own, so that a long or huge
// log never holds up the thread that asked; the result comes back to that thread by a
// queued call to `done`. Destroying it stops the count.
class BackgroundCount {
public:
    // start, when given, runs on the count's thread first (a seam for tests).
    BackgroundCount(const QString& path, std::function<void(const LogCount&)> done,
                    std::function<void(const std::atomic<bool>& cancelled)> start = {});
    ~BackgroundCount();
    BackgroundCount(const BackgroundCount&) = delete;
    BackgroundCount& operator=(const BackgroundCount&) = delete;

    // Called instead of the one given at the start (the owner moved).
    void setDone(std::function<void(const LogCount&)> done);
    bool delivered() const { return m_shared->delivered; }
    // Waits for the count and gives it; `done` is then not called.
    LogCount wait();
    // The same, waiting at most `limit`; nullopt when the count is not in by then (it goes on).
    std::optional<LogCount> waitFor(std::chrono::milliseconds limit);
    // Waits at most `limit` for the count to be done, leaving it to be handed over as usual;
    // gives whether it is.
    VARNOLI_CORE_EXPORT bool waitDone(std::chrono::milliseconds limit) const;

private:
    struct Shared {
        std::function<void(const LogCount&)> done;
        bool delivered = false;
    };
    std::shared_ptr<Shared> m_shared;
    QObject* m_receiver;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false}; // m_result is complete
    LogCount m_result;                   // the worker's, read only after the join
    std::thread m_thread;
};

} // namespace varnoli
