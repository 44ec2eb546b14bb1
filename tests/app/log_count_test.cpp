// The log's totals with an event loop to bring a count back: a log changed under the program
// is never read whole on this thread; what waits in memory goes in once the count is in.
#include "store/call_log.h"
#include "store/places.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace varnoli {
namespace {

CallRecord callOf(std::uint32_t units, std::int64_t cents, const char* info) {
    CallRecord call;
    call.date = {18, 12, 1996};
    call.startTime = {9, 0, 0};
    call.duration = {0, 2, 30};
    call.units = units;
    call.costs = Money::fromCents(cents);
    call.callKind = CallKind::City;
    call.infoText = info;
    return call;
}

class LogCountTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        qunsetenv("VARNOLI_PROGRAM_DIR");
        setPlaces(Places{m_dir.path(), m_dir.path(), m_dir.path()});
        ASSERT_EQ(
            m_log.appendCallToLog(callOf(1, 12, "erstes"), [](const QString&) { return true; }),
            AppendOutcome::Logged);
    }
    void TearDown() override { setPlaces(Places{}); }

    QString logPath() const { return m_dir.filePath(QStringLiteral("varnoli.log")); }
    QByteArray logBytes() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    AppendOutcome append(const CallRecord& call) {
        return m_log.appendCallToLog(call, [](const QString&) { return true; });
    }
    // Runs the event loop until the count is in (or a generous limit passes).
    void awaitCount() {
        const QDeadlineTimer limit(30'000);
        while (m_log.countingTotals() && !limit.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        QCoreApplication::processEvents();
    }

    // Saves the log anew, as an editor does, with one entry more before the rule line.
    void editorAdds(const char* info, std::uint32_t units) {
        QByteArray edited = logBytes();
        edited.insert(edited.lastIndexOf(logRuleLine()),
                      logEntryLine(callOf(units, 12 * units, info)) + "\r\n");
        const QString temp = logPath() + ".editor";
        QFile file(temp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(edited), edited.size());
        file.close();
        ASSERT_EQ(std::rename(QFile::encodeName(temp).constData(),
                              QFile::encodeName(logPath()).constData()),
                  0);
    }

    QTemporaryDir m_dir;
    CallLog m_log;
};

// Another writer added an entry: only what it added is read, at once.
TEST_F(LogCountTest, EntryAnotherWriterAddedIsReadWithoutACount) {
    CallLog other;
    other.readLogTotals();
    ASSERT_EQ(other.appendCallToLog(callOf(5, 60, "anderes"), {}), AppendOutcome::Logged);
    EXPECT_EQ(append(callOf(2, 24, "drittes")), AppendOutcome::Logged);
    EXPECT_FALSE(m_log.countingTotals());
    EXPECT_TRUE(logBytes().endsWith(logTotalLine(8, Money::fromCents(96), false) + "\r\n"));
}

// An editor saved the log anew with an entry more: it is counted in the background, the new
// entry waits in memory meanwhile and goes in, in order, once the count is in.
TEST_F(LogCountTest, LogReplacedByAnEditorIsCountedInTheBackground) {
    int told = 0;
    m_log.setWaitingWritten([&told] { ++told; });
    editorAdds("von Hand", 10);
    EXPECT_EQ(append(callOf(2, 24, "drittes")), AppendOutcome::Waiting);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(m_log.pendingEntries(), 1U);
    EXPECT_TRUE(m_log.countingTotals());
    awaitCount();
    EXPECT_EQ(m_log.pendingEntries(), 0U);
    // Whoever keeps the waiting entry's journal learns that it is in.
    EXPECT_EQ(told, 1);
    const QByteArray log = logBytes();
    EXPECT_LT(log.indexOf("von Hand"), log.indexOf("drittes"));
    EXPECT_TRUE(log.endsWith(logTotalLine(13, Money::fromCents(156), false) + "\r\n"))
        << log.right(70).constData();
}

// Saved anew again while the count ran: the count that comes back no longer fits, so the
// entry waits for the next one, which counts both entries the editor added.
TEST_F(LogCountTest, LogReplacedAgainDuringTheCountIsCountedOnceMore) {
    editorAdds("von Hand", 10);
    EXPECT_EQ(append(callOf(2, 24, "drittes")), AppendOutcome::Waiting);
    // The first count is done, but not handed over before the next save.
    ASSERT_TRUE(m_log.awaitCountDone(std::chrono::seconds(10)));
    EXPECT_TRUE(m_log.countingTotals()) << "not handed over yet";
    editorAdds("noch einmal", 20);
    awaitCount();
    EXPECT_EQ(m_log.pendingEntries(), 0U);
    const QByteArray log = logBytes();
    EXPECT_LT(log.indexOf("noch einmal"), log.indexOf("drittes"));
    EXPECT_TRUE(log.endsWith(logTotalLine(33, Money::fromCents(396), false) + "\r\n"))
        << log.right(70).constData();
}

// A sparse log of a terabyte: the append neither reads it nor waits for it, and the count
// stops when the log goes, so that the program can end at once.
TEST_F(LogCountTest, TerabyteLogHoldsUpNothing) {
    ASSERT_EQ(::truncate(QFile::encodeName(logPath()).constData(), 1LL << 40), 0);
    EXPECT_EQ(append(callOf(2, 24, "drittes")), AppendOutcome::Waiting);
    EXPECT_TRUE(m_log.countingTotals());
    EXPECT_EQ(m_log.pendingEntries(), 1U);
    EXPECT_FALSE(m_log.writePending()) << "still counting";
    EXPECT_FALSE(m_log.awaitCount(std::chrono::milliseconds(50))) << "not in by then";
    EXPECT_TRUE(m_log.countingTotals());
    QCoreApplication::processEvents();
    m_log = CallLog(); // stops the count
    EXPECT_FALSE(m_log.countingTotals());
}

// The first count after the start runs in the background too; an append meanwhile neither
// waits for it nor reads the log: it goes on from the log's own total line. The count is held
// back, as by a slow disk, until the entry is in.
TEST_F(LogCountTest, CountAfterTheStartRunsInTheBackground) {
    CallLog fresh;
    std::atomic<bool> release{false};
    fresh.setCountStartForTesting([&release](const std::atomic<bool>& cancelled) {
        while (!release && !cancelled) {
            std::this_thread::yield();
        }
    });
    fresh.readLogTotalsOnNeed();
    fresh.countTotalsInBackground();
    EXPECT_TRUE(fresh.countingTotals());
    EXPECT_EQ(fresh.appendCallToLog(callOf(2, 24, "zweites"), {}), AppendOutcome::Logged);
    EXPECT_TRUE(logBytes().endsWith(logTotalLine(3, Money::fromCents(36), false) + "\r\n"));
    release = true;
    const QDeadlineTimer limit(30'000);
    while (fresh.countingTotals() && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(fresh.pendingEntries(), 0U);
    EXPECT_EQ(fresh.totalUnits(), 3U);
    EXPECT_TRUE(logBytes().endsWith(logTotalLine(3, Money::fromCents(36), false) + "\r\n"));
}

} // namespace
} // namespace varnoli
