#include "store/call_journal.h"
#include "store/call_log.h"
#include "store/log_recovery.h"
#include "store/verified_write.h"
#include "store_fixture.h"
#include "tests/support/zone.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace varnoli::test {
namespace {

// A call of 30 s that began on 18.12.1996 at 09:00 plus the given minutes.
JournalEntry callAt(int minutes, const char* info) {
    JournalEntry e;
    e.startDate = {18, 12, 1996};
    e.record.date = e.startDate;
    e.record.startTime = {static_cast<std::uint8_t>(9 + minutes / 60),
                          static_cast<std::uint8_t>(minutes % 60), 0};
    e.lastSeen = {e.record.startTime.hour, e.record.startTime.minute, 30};
    e.record.duration = {0, 0, 30};
    e.record.units = 1;
    e.record.costs = Money::fromCents(12);
    e.record.infoText = info;
    e.logName = "varnoli.log";
    return e;
}

class LogRecoveryTest : public StoreFixture {
protected:
    QString path(const QString& name) const { return exeDir() + "/" + name; }
    std::vector<RecoveredJournal> recover(const AskCreateLog& ask = {}) {
        return recoverLeftCalls(exeDir(), QStringLiteral("anruf.log"), ask);
    }
    void writeLog() {
        CallLog log;
        ASSERT_EQ(
            log.appendCallToLog(callAt(-60, "vorher").record, [](const QString&) { return true; }),
            AppendOutcome::Logged);
    }
    // The info texts of the log's entries, in their order.
    QStringList infos() const {
        QStringList found;
        readLogEntries(path("varnoli.log"), [&found](const LogEntry& e) {
            found << QString::fromUtf8(e.rest.data(), static_cast<qsizetype>(e.rest.size()))
                         .section(QStringLiteral("     "), -1);
        });
        return found;
    }
};

TEST_F(LogRecoveryTest, JournalsGoInByTheirBeginNotByTheirNames) {
    writeLog();
    // By name ".10" and ".2" come before the plain one; by begin the plain one is last.
    ASSERT_TRUE(writeJournal(path("varnoli.log.lauf"), callAt(30, "drittes")));
    ASSERT_TRUE(writeJournal(path("varnoli.log.2.lauf"), callAt(20, "zweites")));
    ASSERT_TRUE(writeJournal(path("varnoli.log.10.lauf"), callAt(10, "erstes")));
    const auto journals = recover();
    ASSERT_EQ(journals.size(), 3U);
    EXPECT_EQ(infos(), QStringList({"vorher", "erstes (nachgetragen)", "zweites (nachgetragen)",
                                    "drittes (nachgetragen)"}));
    for (const RecoveredJournal& j : journals) {
        EXPECT_EQ(j.outcome, RecoveredJournal::Outcome::Logged);
        EXPECT_FALSE(QFileInfo::exists(j.path));
    }
    EXPECT_EQ(journals.front().path, path("varnoli.log.10.lauf"));
}

TEST_F(LogRecoveryTest, MissingLogIsAskedForOnce) {
    for (const bool yes : {false, true}) {
        QFile::remove(path("varnoli.log"));
        for (int i = 0; i < 5; ++i) {
            const QString name = i == 0 ? QStringLiteral("varnoli.log.lauf")
                                        : QStringLiteral("varnoli.log.%1.lauf").arg(i + 1);
            ASSERT_TRUE(writeJournal(path(name), callAt(i, "x")));
        }
        int asked = 0;
        const auto journals = recover([&](const QString&) {
            ++asked;
            return std::optional<bool>(yes);
        });
        EXPECT_EQ(asked, 1);
        ASSERT_EQ(journals.size(), 5U);
        for (const RecoveredJournal& j : journals) {
            EXPECT_EQ(j.outcome, yes ? RecoveredJournal::Outcome::Logged
                                     : RecoveredJournal::Outcome::Declined);
        }
        EXPECT_EQ(QFileInfo::exists(path("varnoli.log")), yes);
        EXPECT_EQ(infos().size(), yes ? 5 : 0);
    }
}

TEST_F(LogRecoveryTest, UnsoundJournalIsSetAsideAndTheRestGoIn) {
    writeLog();
    JournalEntry wrong = callAt(5, "falsch");
    wrong.record.duration = {23, 59, 59};
    ASSERT_TRUE(writeJournal(path("varnoli.log.lauf"), wrong));
    ASSERT_TRUE(writeJournal(path("varnoli.log.2.lauf"), callAt(6, "gut")));
    const auto journals = recover();
    ASSERT_EQ(journals.size(), 2U);
    EXPECT_EQ(journals[0].outcome, RecoveredJournal::Outcome::SetAside);
    EXPECT_EQ(journals[0].asidePath, path("varnoli.log.lauf.defekt"));
    EXPECT_TRUE(QFileInfo::exists(path("varnoli.log.lauf.defekt")));
    EXPECT_EQ(journals[1].outcome, RecoveredJournal::Outcome::Logged);
    EXPECT_EQ(infos(), QStringList({"vorher", "gut (nachgetragen)"}));
}

// A call cut off in the hour that is repeated when summer time ends: its last moment reads
// before its begin on the wall clock, and it still goes into the log. The same journal on a
// night without a change is set aside, never dropped.
TEST_F(LogRecoveryTest, CallCutInTheRepeatedAutumnHourIsRecovered) {
    const ScopedZone berlin("Europe/Berlin");
    writeLog();
    const auto cut = [](LogDate day, const char* info) {
        JournalEntry e = callAt(0, info);
        e.startDate = day;
        e.record.date = day;
        e.record.startTime = {2, 59, 30}; // summer time
        e.lastSeen = {2, 0, 15};          // 45 s later, winter time
        e.record.duration = {0, 0, 45};
        return e;
    };
    ASSERT_TRUE(writeJournal(path("varnoli.log.lauf"), cut({26, 10, 2025}, "Oktober")));
    ASSERT_TRUE(writeJournal(path("varnoli.log.2.lauf"), cut({19, 10, 2025}, "Woche davor")));
    const auto journals = recover();
    ASSERT_EQ(journals.size(), 2U);
    EXPECT_EQ(journals[0].outcome, RecoveredJournal::Outcome::SetAside);
    EXPECT_EQ(journals[0].asidePath, path("varnoli.log.2.lauf.defekt"));
    EXPECT_TRUE(QFileInfo::exists(path("varnoli.log.2.lauf.defekt")));
    EXPECT_EQ(journals[1].outcome, RecoveredJournal::Outcome::Logged);
    EXPECT_FALSE(QFileInfo::exists(path("varnoli.log.lauf")));
    EXPECT_EQ(infos(), QStringList({"vorher", "Oktober (nachgetragen)"}));
}

// What kills left of the verified writes of the profile, the data files and the logs goes:
// names of exactly the verified write's form. A temporary that a running write holds,
// another user's file, a link and names that only look alike (a backup of the user's
// "varnoli.ini.orig~") stay.
TEST_F(LogRecoveryTest, LeftTemporariesOfEveryWriterGoAtTheStart) {
    const QString r = QStringLiteral("0a1b2c3d4e5f6"); // 13 of 0-9, a-z
    const QStringList left{"varnoli.ini." + r + "~",      "adressen.dat.0000000000000~",
                           "tarife.dat.zzzzzzzzzzzzz~",   "varnoli.log." + r + "~",
                           "anruf.log." + r + "~",        "varnoli.log.lauf." + r + "~",
                           "varnoli.ini.bak3." + r + "~", "anruf.log.neu." + r + "~"};
    const QStringList kept{"varnoli.ini~",
                           "brief.txt~",
                           "varnoli.ini.orig~",
                           "varnoli.log.2026~",
                           "varnoli.ini.1a2b3c~",
                           "tarife.dat.zzzzzzz~",
                           "varnoli.log.lauf.ab~",
                           "varnoli.ini.0a1b2c3d4e5f~",   // one short
                           "varnoli.ini.0a1b2c3d4e5f67~", // one long
                           "varnoli.ini.0A1B2C3D4E5F6~",
                           "varnoli.ini.0a1b2c3d4e5f-~",
                           "varnoli.ini." + r,
                           "fremd.log." + r + "~",
                           "varnoli.ini.live" + r.left(9) + "~"};
    for (const QString& name : left + kept) {
        writeBytes(path(name), "halb");
    }
    writeBytes(cwd() + "/adressen.dat", "");
    writeBytes(cwd() + "/adressen.dat." + r + "~", "halb");
    const int live =
        ::open(QFile::encodeName(path("varnoli.ini.live" + r.left(9) + "~")).constData(), O_RDONLY);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    // A link of the form, to a file of the user's: neither goes.
    writeBytes(path("eigen.txt"), "eigen");
    ASSERT_TRUE(QFile::link(path("eigen.txt"), path("tarife.dat." + r + "~")));
    // Another user's, where root can make one.
    const QString foreign = path("adressen.dat." + r + "~");
    writeBytes(foreign, "fremd");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 54321, 54321), 0);
    }
    recover();
    for (const QString& name : left) {
        EXPECT_FALSE(QFileInfo::exists(path(name))) << name.toStdString();
    }
    for (const QString& name : kept) {
        EXPECT_TRUE(QFileInfo::exists(path(name))) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(path("tarife.dat." + r + "~")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(path("eigen.txt")));
    EXPECT_EQ(QFileInfo::exists(foreign), root);
    EXPECT_FALSE(QFileInfo::exists(cwd() + "/adressen.dat." + r + "~"));
    ::close(live);
}

// The verified write names its temporaries in exactly the form the cleanup takes.
TEST_F(LogRecoveryTest, TheWritesTemporariesHaveTheFormTheCleanupTakes) {
    const QString profile = path("varnoli.ini");
    QStringList seen;
    setWriteFaultHook([&](WriteStep step) {
        if (step == WriteStep::Sync) {
            seen << QDir(exeDir()).entryList({"varnoli.ini.*~"}, QDir::Files);
        }
        return 0;
    });
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(writeFileVerified(profile, "[Varnoli]\n"));
    }
    setWriteFaultHook({});
    ASSERT_EQ(seen.size(), 50);
    for (const QString& name : seen) {
        EXPECT_EQ(temporaryTargetOf(name), QStringLiteral("varnoli.ini")) << name.toStdString();
    }
}

// A write under way is never taken for a left one: its temporary is locked from its creation.
TEST_F(LogRecoveryTest, TemporaryOfAWriteUnderWayStays) {
    const QString profile = path("varnoli.ini");
    QString seen;
    setWriteFaultHook([&](WriteStep step) {
        if (step == WriteStep::Sync) {
            const QStringList names = QDir(exeDir()).entryList({"varnoli.ini.*~"}, QDir::Files);
            seen = names.value(0);
            removeLeftTemporariesOf({profile});
            EXPECT_EQ(QDir(exeDir()).entryList({"varnoli.ini.*~"}, QDir::Files), names);
        }
        return 0;
    });
    const WriteResult written = writeFileVerified(profile, "[Varnoli]\n");
    setWriteFaultHook({});
    EXPECT_TRUE(written);
    EXPECT_FALSE(seen.isEmpty());
    EXPECT_EQ(readBytes(profile), "[Varnoli]\n");
}

} // namespace
} // namespace varnoli::test
