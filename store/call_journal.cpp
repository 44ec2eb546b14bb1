#include "store/call_journal.h"

#include "engine/calendar.h"
#include "engine/utf8.h"
#include "store/folder_files.h"
#include "store/numbers.h"
#include "store/safe_file.h"
#include "store/text_codec.h"
#include "store/verified_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace varnoli {

namespace {

constexpr const char* kVersionLine = "Varnoli-Lauf 1";
// A journal is a few hundred bytes; anything much larger is not one.
constexpr qsizetype kMaxJournalSize = 8 * 1024;
constexpr std::size_t kMaxNameBytes = 100;
// No call runs a year: a longer span is a broken clock or file.
constexpr long long kMaxCallDays = 366;

QByteArray twoDigits(unsigned value) {
    return QByteArray::number(value).rightJustified(2, '0');
}

QByteArray dateText(const LogDate& date) {
    // Four digits for the year, as the reader takes it.
    return twoDigits(date.day) + '.' + twoDigits(date.month) + '.' +
           QByteArray::number(date.year).rightJustified(4, '0');
}

QByteArray clockText(const Clock3& clock) {
    return twoDigits(clock.hour) + ':' + twoDigits(clock.minute) + ':' + twoDigits(clock.second);
}

// Exact, with every decimal, so that a recovered entry costs what was charged.
QByteArray exactAmount(Money money) {
    const std::int64_t value = money.millionths();
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s%llu.%0*llu", value < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / Money::kScale), Money::kDecimals,
                  static_cast<unsigned long long>(magnitude % Money::kScale));
    return buffer;
}

// "hh:mm:ss" with two digits each.
std::optional<Clock3> parseClock(QByteArrayView text, unsigned maxHour) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') {
        return std::nullopt;
    }
    const auto h = digitsUpTo(text.sliced(0, 2), maxHour);
    const auto m = digitsUpTo(text.sliced(3, 2), 59);
    const auto s = digitsUpTo(text.sliced(6, 2), 59);
    if (!h || !m || !s) {
        return std::nullopt;
    }
    return Clock3{static_cast<std::uint8_t>(*h), static_cast<std::uint8_t>(*m),
                  static_cast<std::uint8_t>(*s)};
}

// "dd.mm.yyyy".
std::optional<LogDate> parseDate(QByteArrayView text) {
    if (text.size() != 10 || text[2] != '.' || text[5] != '.') {
        return std::nullopt;
    }
    const auto d = digitsUpTo(text.sliced(0, 2), 31);
    const auto m = digitsUpTo(text.sliced(3, 2), 12);
    const auto y = digitsUpTo(text.sliced(6, 4), 9999);
    if (!d || !m || !y || *d == 0 || *m == 0 || *y == 0) {
        return std::nullopt;
    }
    // A day of the calendar: no 31 February, and 29 February only in a leap year.
    constexpr unsigned long kDaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
    if (*d > kDaysIn[*m - 1] + (*m == 2 && leap ? 1 : 0)) {
        return std::nullopt;
    }
    return LogDate{static_cast<std::uint8_t>(*d), static_cast<std::uint8_t>(*m),
                   static_cast<std::uint16_t>(*y)};
}

// "dd.mm.yyyy hh:mm:ss".
bool parseMoment(QByteArrayView text, LogDate& date, Clock3& clock) {
    if (text.size() != 19 || text[10] != ' ') {
        return false;
    }
    const auto d = parseDate(text.sliced(0, 10));
    const auto c = parseClock(text.sliced(11), 23);
    if (!d || !c) {
        return false;
    }
    date = *d;
    clock = *c;
    return true;
}

std::optional<std::string> parseText(QByteArrayView text, std::size_t maxBytes) {
    if (!isValidUtf8(text.data(), static_cast<std::size_t>(text.size()))) {
        return std::nullopt;
    }
    return cutUtf8(std::string(text.data(), static_cast<std::size_t>(text.size())), maxBytes);
}

long long secondsOf(const Clock3& clock) {
    return clock.hour * 3600LL + clock.minute * 60LL + clock.second;
}

long long momentOf(const LogDate& date, const Clock3& clock) {
    return julianDay(date.day, date.month, date.year) * 86400LL + secondsOf(clock);
}

// The local zone's offset from UTC in seconds at a moment (seconds since 1970, UTC).
long long localOffsetAt(long long utc) {
    const auto moment = static_cast<std::time_t>(utc);
    std::tm parts{};
    if (::localtime_r(&moment, &parts) == nullptr) {
        return 0;
    }
    return parts.tm_gmtoff;
}

// The offsets from UTC the local clock may have had when it showed this wall time: one on
// most days, two in the hour that is repeated when summer time ends.
std::vector<long long> offsetsOfWallTime(const LogDate& date, const Clock3& clock) {
    constexpr long long kUnixEpochDay = 2440588; // the day number of 1.1.1970
    const long long wall =
        (julianDay(date.day, date.month, date.year) - kUnixEpochDay) * 86400LL + secondsOf(clock);
    // Every zone's offset lies within 14 hours; its offsets near the wall time are these.
    std::vector<long long> near;
    for (const long long probe : {wall - 14 * 3600LL, wall, wall + 14 * 3600LL}) {
        const long long offset = localOffsetAt(probe);
        if (std::find(near.begin(), near.end(), offset) == near.end()) {
            near.push_back(offset);
        }
    }
    std::vector<long long> fitting;
    for (const long long offset : near) {
        if (localOffsetAt(wall - offset) == offset) {
            fitting.push_back(offset);
        }
    }
    // A wall time the clock skipped cannot have been read from it; take what is near.
    return fitting.empty() ? near : fitting;
}

// Whether the duration fits the span from the begin to the last moment. The duration counts
// the seconds that ticked and starts again after 23:59:59; the moments are the local wall
// clock, which a change to or from summer time moves: the span may run back by an hour in
// the hour repeated in autumn, and skip one in spring. A second or two either way is the
// rounding of the two clocks.
bool durationFits(const JournalEntry& entry) {
    constexpr long long kTolerance = 2;
    constexpr long long kDay = 86400;
    const long long span = momentOf(entry.record.date, entry.lastSeen) -
                           momentOf(entry.startDate, entry.record.startTime);
    const long long counted = secondsOf(entry.record.duration);
    ::tzset();
    const std::vector<long long> atBegin =
        offsetsOfWallTime(entry.startDate, entry.record.startTime);
    const std::vector<long long> atLast = offsetsOfWallTime(entry.record.date, entry.lastSeen);
    for (const long long begin : atBegin) {
        for (const long long last : atLast) {
            // The time that passed: the wall clock's span less what its offset moved.
            const long long passed = span + begin - last;
            const long long off = passed - counted;
            if (passed < 0 || off < -kTolerance) {
                continue; // the last moment before the begin, or less than was counted
            }
            const long long days = (off + kTolerance) / kDay;
            if ((off + kTolerance) % kDay <= 2 * kTolerance && days <= kMaxCallDays) {
                return true;
            }
        }
    }
    return false;
}

// The "key=value" lines after the version line, each key once; nullopt unless the text is
// whole lines of that form.
std::optional<std::map<QByteArray, QByteArrayView>> journalValues(QByteArrayView text) {
    if (text.size() > kMaxJournalSize) {
        return std::nullopt;
    }
    QList<QByteArrayView> lines;
    while (!text.isEmpty()) {
        const qsizetype end = text.indexOf('\n');
        if (end < 0) {
            return std::nullopt; // the last line must be whole
        }
        QByteArrayView line = text.first(end);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        lines.append(line);
        text = text.sliced(end + 1);
    }
    if (lines.isEmpty() || lines.front() != QByteArrayView(kVersionLine)) {
        return std::nullopt;
    }
    std::map<QByteArray, QByteArrayView> values;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf('=');
        if (eq <= 0 ||
            !values.emplace(lines[i].first(eq).toByteArray(), lines[i].sliced(eq + 1)).second) {
            return std::nullopt;
        }
    }
    return values;
}

} // namespace

QByteArray journalText(const JournalEntry& entry) {
    const CallRecord& r = entry.record;
    const QByteArray crlf("\r\n");
    QByteArray text = QByteArray(kVersionLine) + crlf;
    text += "beginn=" + dateText(entry.startDate) + ' ' + clockText(r.startTime) + crlf;
    text += "zuletzt=" + dateText(r.date) + ' ' + clockText(entry.lastSeen) + crlf;
    text += "dauer=" + clockText(r.duration) + crlf;
    text += "art=" + QByteArray::number(static_cast<int>(r.callKind)) + crlf;
    text += "auslandszone=" + QByteArray::number(static_cast<int>(r.countryZone)) + crlf;
    text += "land=" + blankControls(r.countryName) + crlf;
    text += "feiertag=" + QByteArray(r.isHoliday ? "1" : "0") + crlf;
    text += "feiertagsname=" + blankControls(r.holidayName) + crlf;
    text += "einheiten=" + QByteArray::number(r.units) + crlf;
    text += "kosten=" + exactAmount(r.costs) + crlf;
    text += "info=" + blankControls(r.infoText) + crlf;
    if (!entry.logName.empty()) {
        text += "logdatei=" + blankControls(entry.logName) + crlf;
    }
    return text;
}

std::optional<JournalEntry> parseJournal(QByteArrayView text) {
    const std::optional<std::map<QByteArray, QByteArrayView>> parsed = journalValues(text);
    if (!parsed) {
        return std::nullopt;
    }
    const std::map<QByteArray, QByteArrayView>& values = *parsed;
    const auto value = [&values](const char* key) -> std::optional<QByteArrayView> {
        const auto it = values.find(QByteArray(key));
        if (it == values.end()) {
            return std::nullopt;
        }
        return it->second;
    };

    JournalEntry entry;
    CallRecord& r = entry.record;
    const auto begin = value("beginn");
    const auto last = value("zuletzt");
    const auto duration = value("dauer");
    const auto kind = value("art");
    const auto zone = value("auslandszone");
    const auto units = value("einheiten");
    const auto costs = value("kosten");
    const auto holiday = value("feiertag");
    if (!begin || !last || !duration || !kind || !zone || !units || !costs || !holiday) {
        return std::nullopt;
    }
    if (!parseMoment(*begin, entry.startDate, r.startTime) ||
        !parseMoment(*last, r.date, entry.lastSeen)) {
        return std::nullopt;
    }
    const auto d = parseClock(*duration, 23);
    const auto k = digitsUpTo(*kind, 5);
    const auto z = digitsUpTo(*zone, 5);
    const auto u = digitsUpTo(*units, 0xFFFFFFFFUL);
    const auto h = digitsUpTo(*holiday, 1);
    const auto money = exactAmount(std::string_view(costs->data(), costs->size()));
    if (!d || !k || !z || !u || *u == 0 || !h || !money) {
        return std::nullopt;
    }
    // Costs are never negative; the log's columns and totals could not show them.
    if (*money < Money()) {
        return std::nullopt;
    }
    r.duration = *d;
    r.callKind = static_cast<CallKind>(*k);
    r.countryZone = static_cast<ForeignZone>(*z);
    r.units = static_cast<std::uint32_t>(*u);
    r.costs = *money;
    r.isHoliday = *h == 1;
    const auto country = parseText(value("land").value_or(QByteArrayView()), kMaxNameBytes);
    const auto holidayName =
        parseText(value("feiertagsname").value_or(QByteArrayView()), kMaxNameBytes);
    const auto info = parseText(value("info").value_or(QByteArrayView()), 200);
    if (!country || !holidayName || !info) {
        return std::nullopt;
    }
    r.countryName = *country;
    r.holidayName = *holidayName;
    r.infoText = *info;
    if (const auto logName = value("logdatei")) {
        const auto name = parseText(*logName, kMaxNameBytes);
        if (!name || name->empty()) {
            return std::nullopt;
        }
        entry.logName = *name;
    }
    if (!durationFits(entry)) {
        return std::nullopt;
    }
    return entry;
}

CallRecord recoveredRecord(const JournalEntry& entry) {
    CallRecord record = entry.record;
    const std::string mark(kRecoveredMark);
    record.infoText = cutUtf8(record.infoText, 200 - mark.size()) + mark;
    return record;
}

QString journalPathFor(const QString& logPath) {
    return logPath + QLatin1String(kJournalSuffix);
}

QString logNameOfJournal(const QString& journalPath, const JournalEntry& entry) {
    if (!entry.logName.empty()) {
        return QString::fromStdString(entry.logName);
    }
    QString name = QFileInfo(journalPath).fileName();
    name.chop(static_cast<qsizetype>(std::char_traits<char>::length(kJournalSuffix)));
    return name;
}

QStringList findJournals(const QString& dir) {
    const QString pattern = QLatin1Char('*') + QLatin1String(kJournalSuffix);
    QStringList paths;
    const QStringList names = filesMatching(dir, {pattern}, QDir::Name);
    for (const QString& name : names) {
        paths << QDir(dir).filePath(name);
    }
    return paths;
}

bool writeJournal(const QString& path, const JournalEntry& entry) {
    return writeFileVerified(path, journalText(entry)).ok;
}

OwnJournal::~OwnJournal() {
    release();
}

OwnJournal::OwnJournal(OwnJournal&& other) noexcept
    : m_path(std::move(other.m_path)), m_logPath(std::move(other.m_logPath)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_folderUnsynced(std::exchange(other.m_folderUnsynced, false)) {
    other.m_path.clear();
}

OwnJournal& OwnJournal::operator=(OwnJournal&& other) noexcept {
    if (this != &other) {
        release();
        m_path = std::move(other.m_path);
        m_logPath = std::move(other.m_logPath);
        m_fd = std::exchange(other.m_fd, -1);
        m_folderUnsynced = std::exchange(other.m_folderUnsynced, false);
        other.m_path.clear();
    }
    return *this;
}

void OwnJournal::release() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_path.clear();
    m_logPath.clear();
    m_folderUnsynced = false;
}

WriteResult OwnJournal::write(const QString& logPath, JournalEntry entry) {
    return write(logPath, std::move(entry), true);
}

WriteResult OwnJournal::writeBeforeAppend(const QString& logPath, JournalEntry entry) {
    return write(logPath, std::move(entry), false);
}

int OwnJournal::syncPendingFolder() {
    if (!m_folderUnsynced || !held()) {
        return 0;
    }
    const int error = syncFolderAt(QFile::encodeName(QFileInfo(m_path).absolutePath()));
    if (error == 0) {
        m_folderUnsynced = false;
    }
    return error;
}

WriteResult OwnJournal::write(const QString& logPath, JournalEntry entry, bool syncFolder) {
    entry.logName = QFileInfo(logPath).fileName().toStdString();
    const QByteArray text = journalText(entry);
    int fd = -1;
    if (held() && logPath == m_logPath) {
        const WriteResult written =
            writeFileVerified(m_path, text, WriteOptions{false, &fd, syncFolder});
        if (!written) {
            return written;
        }
        ::close(m_fd);
        m_fd = fd;
        m_folderUnsynced = !syncFolder;
        return {};
    }
    for (int n = 1; n <= 100; ++n) {
        const QString path = n == 1 ? journalPathFor(logPath)
                                    : logPath + QLatin1Char('.') + QString::number(n) +
                                          QLatin1String(kJournalSuffix);
        // A new name is always synced: the journal of the log in force before goes now.
        const WriteResult written = writeFileVerified(path, text, WriteOptions{true, &fd});
        if (written) {
            // The journal of the log in force before goes once the new one is in place.
            remove();
            m_path = path;
            m_logPath = logPath;
            m_fd = fd;
            return {};
        }
        if (written.error != EEXIST) {
            return written;
        }
    }
    return WriteResult{false, EEXIST};
}

void OwnJournal::remove() {
    if (held()) {
        removeSyncing(m_path);
    }
    release();
}

void OwnJournal::removeLogged() {
    if (held()) {
        ::unlink(QFile::encodeName(m_path).constData());
    }
    release();
}

namespace {

// The journals with a write that may be out, of the thread that owns them; only that thread
// touches the list.
std::vector<BackgroundJournal*>& backgroundJournals() {
    thread_local std::vector<BackgroundJournal*> journals;
    return journals;
}

} // namespace

BackgroundJournal::BackgroundJournal() {
    backgroundJournals().push_back(this);
}

BackgroundJournal::~BackgroundJournal() {
    if (m_out.valid()) {
        m_out.wait();
    }
    std::erase(backgroundJournals(), this);
}

bool BackgroundJournal::startWrite(const QString& logPath, JournalEntry entry) {
    if (m_out.valid()) {
        return false;
    }
    // The thread works on copies only; the journal itself is in its hands until it is back.
    auto job = std::make_shared<Job>(Job{std::move(m_journal), {}, logPath, std::move(entry)});
    const auto work = [job] {
        job->outcome.written = job->journal.write(job->logPath, std::move(job->entry));
        job->outcome.path =
            job->journal.held() ? job->journal.path() : journalPathFor(job->logPath);
        return std::move(*job);
    };
    try {
        m_out = std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        // No thread to be had: the write runs here, as every write once did.
        std::promise<Job> done;
        done.set_value(work());
        m_out = done.get_future();
    }
    return true;
}

std::optional<BackgroundJournal::Outcome> BackgroundJournal::takeFinished() {
    if (!m_out.valid() || m_out.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return std::nullopt;
    }
    return takeBack();
}

std::optional<BackgroundJournal::Outcome> BackgroundJournal::settle() {
    if (!m_out.valid()) {
        return std::nullopt;
    }
    return takeBack();
}

std::optional<BackgroundJournal::Outcome> BackgroundJournal::takeBack() {
    Job job = m_out.get();
    m_journal = std::move(job.journal);
    return std::move(job.outcome);
}

void settleBackgroundJournals() {
    for (BackgroundJournal* journal : backgroundJournals()) {
        if (journal->writing()) {
            journal->m_out.wait();
        }
    }
}

int lockLeftJournal(const QString& path) {
    // A writer locks each new file before it renames it into place, so a lock taken on the
    // file that is still at the path afterwards is one no writer holds.
    for (int attempt = 0; attempt < 10; ++attempt) {
        int error = 0;
        const int fd = openOwnFile(path, O_RDONLY, &error);
        if (fd < 0) {
            return error == ENOENT ? -1 : -2;
        }
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ::close(fd);
            return -1;
        }
        struct stat locked {};
        struct stat now {};
        if (::fstat(fd, &locked) == 0 && ::stat(QFile::encodeName(path).constData(), &now) == 0 &&
            locked.st_dev == now.st_dev && locked.st_ino == now.st_ino) {
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

JournalRead readJournal(const QString& path) {
    JournalRead result;
    int error = 0;
    const auto bytes = readOwnFile(path, kMaxJournalSize + 1, &error);
    if (!bytes) {
        result.status =
            error == ENOENT ? JournalRead::Status::Missing : JournalRead::Status::Defective;
        return result;
    }
    const auto entry = parseJournal(*bytes);
    result.status = entry ? JournalRead::Status::Read : JournalRead::Status::Defective;
    if (entry) {
        result.entry = *entry;
    }
    return result;
}

} // namespace varnoli
