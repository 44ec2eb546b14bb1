/*
 * Follows a router's call monitor over TCP and turns its lines into answered and ended signals for
 * outgoing calls. A connection object resolves the host, tries its addresses and passes raw bytes
 * on. A parser cuts them into lines and checks each one strictly, and the source keeps a table of
 * running calls by router id to pair each event with its call. Except for the name lookup, which
 * has its own thread, everything runs on the event loop. A lost connection arms a retry timer, and
 * that timer builds a fresh connection object while the parser and call table live on.
 */
#include "platform/call_monitor.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <functional>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace varnoli {

namespace {

constexpr int kMaxNumberChars = 32;
// Limits m_calls after each new call. Ids have up to three digits, so calls whose end was missed
// could otherwise pile up to 1000 entries.
constexpr int kMaxCalls = 16;

// With minChars 0 an empty field passes, which is how an absent extension is accepted. The
// maxChars limits used here also keep a later toInt() within the range of int.
bool allDigits(const QByteArray& field, int minChars, int maxChars) {
    if (field.size() < minChars || field.size() > maxChars) {
        return false;
    }
    for (const char c : field) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// "dd.mm.yy hh:mm:ss"; its value is not used: the router's clock is not this computer's.
bool isDate(const QByteArray& field) {
    // A '0' in the form stands for any digit and every other character must match itself. Only the
    // shape is checked, so "99.99.99 99:99:99" passes. The size comparison takes one off sizeof
    // for the terminating null, leaving 17.
    static constexpr char kForm[] = "00.00.00 00:00:00";
    if (field.size() != static_cast<qsizetype>(sizeof(kForm) - 1)) {
        return false;
    }
    for (qsizetype i = 0; i < field.size(); ++i) {
        const bool digit = field[i] >= '0' && field[i] <= '9';
        if (kForm[i] == '0' ? !digit : field[i] != kForm[i]) {
            return false;
        }
    }
    return true;
}

// A telephone number as the router writes it: digits, a leading "+", "#" and "*".
std::optional<QString> numberField(const QByteArray& field, bool mayBeEmpty) {
    // An empty optional means a bad field, while an optional holding an empty string means a
    // permitted empty one. Callers must test the optional, not the string.
    if (field.isEmpty()) {
        return mayBeEmpty ? std::optional(QString()) : std::nullopt;
    }
    if (field.size() > kMaxNumberChars) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        const bool ok = (c >= '0' && c <= '9') || c == '#' || c == '*' || (c == '+' && i == 0);
        if (!ok) {
            return std::nullopt;
        }
    }
    return QString::fromLatin1(field);
}

// Milliseconds since the first call of this function, so the first reading is about 0. Only
// differences between readings mean anything.
std::int64_t steadyMs() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// The router's name, looked up on a thread of its own, since the lookup may wait for a name
// server; the answer comes back through an event counter that the window's loop watches.
// Whichever side lets go last frees it, so a source gone meanwhile leaves nothing behind.
struct NameLookup {
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<addrinfo*> found{nullptr};
    std::atomic<int> error{0};

    // The list is still here only if the window's side never collected it. Taking it with exchange
    // leaves exactly one owner, so it is freed once.
    ~NameLookup() {
        if (addrinfo* list = found.exchange(nullptr)) {
            ::freeaddrinfo(list);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

} // namespace

// A TCP connection that only reads, on the window's event loop: the name looked up, each of its
// addresses tried in turn, at most kConnectMs each, then the bytes as they come. Built on the
// system's sockets rather than Qt Network, whose library and what it links (Kerberos, the
// proxy library) every start would otherwise load for a source most never use.
class MonitorLine {
public:
    // The limit is per address, not per attempt: a name with two silent addresses takes about 60 s
    // before lost() is called.
    static constexpr int kConnectMs = 30'000;
    static constexpr int kChunk = 64 * 1024; // read per wake-up, as the router's lines are short

    // All three must be set before open(), since they are called without a check for an empty
    // function. They run from the event loop, never from inside open().
    std::function<void()> connected;
    std::function<void(const QByteArray&)> received;
    std::function<void()> lost; // refused, unreachable, closed or broken

    MonitorLine() {
        m_timeout.setSingleShot(true);
        // Running out of time is handled like a refusal: the pending socket is closed and the next
        // address gets its turn.
        QObject::connect(&m_timeout, &QTimer::timeout, &m_timeout, [this] { tryNext(); });
    }
    ~MonitorLine() {
        closeSocket();
        drop(m_lookupDone);
    }
    MonitorLine(const MonitorLine&) = delete;
    MonitorLine& operator=(const MonitorLine&) = delete;

    bool isConnected() const { return m_connected; }

    // Tries the host as a numeric address first, which fails at once for a name, and only then
    // starts a lookup thread. Each outcome is delivered later through the event loop, so the
    // caller finishes its own work before a callback can arrive. The timer serves as context
    // object, which cancels a queued call when this object is destroyed.
    void open(const QString& host, int port) {
        const QByteArray name = host.toUtf8();
        const QByteArray service = QByteArray::number(port);
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        addrinfo* list = nullptr;
        // An address needs no name server: tried at once.
        if (::getaddrinfo(name.constData(), service.constData(), &hints, &list) == 0) {
            m_addresses.reset(list);
            m_next = list;
            QTimer::singleShot(0, &m_timeout, [this] { tryNext(); });
            return;
        }
        auto lookup = std::make_shared<NameLookup>();
        if (lookup->fd < 0) {
            QTimer::singleShot(0, &m_timeout, [this] { fail(); });
            return;
        }
        m_lookup = lookup;
        m_lookupDone = std::make_unique<QSocketNotifier>(lookup->fd, QSocketNotifier::Read);
        QObject::connect(m_lookupDone.get(), &QSocketNotifier::activated, m_lookupDone.get(),
                         [this] { lookedUp(); });
        // The thread holds its own copies and a share of the lookup, and never touches this
        // object. The line can therefore be destroyed while getaddrinfo still waits; the thread
        // then holds the last share, and its release frees the result and closes the counter.
        std::thread([lookup, name, service] {
            addrinfo ask{};
            ask.ai_family = AF_UNSPEC;
            ask.ai_socktype = SOCK_STREAM;
            ask.ai_flags = AI_NUMERICSERV;
            addrinfo* answer = nullptr;
            const int error = ::getaddrinfo(name.constData(), service.constData(), &ask, &answer);
            lookup->error.store(error);
            lookup->found.store(error == 0 ? answer : nullptr);
            const std::uint64_t one = 1;
            // Written after the result is stored, so that the woken side finds it there. It is
            // written on failure too: the list is then null and tryNext() ends the attempt.
            [[maybe_unused]] const auto written = ::write(lookup->fd, &one, sizeof one);
        }).detach();
    }

private:
    struct FreeAddresses {
        void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
    };

    // A notifier may be let go inside its own signal: it is silenced now and goes later.
    static void drop(std::unique_ptr<QSocketNotifier>& notifier) {
        // Disabling comes first because callers may close the descriptor right afterwards, and a
        // live notifier must not watch a closed or reused number.
        if (notifier) {
            notifier->setEnabled(false);
            notifier->disconnect();
            notifier.release()->deleteLater();
        }
    }

    void lookedUp() {
        std::uint64_t count = 0;
        // Reading sets the counter back to zero; the count itself does not matter.
        [[maybe_unused]] const auto got = ::read(m_lookup->fd, &count, sizeof count);
        m_addresses.reset(m_lookup->found.exchange(nullptr));
        // The notifier is silenced before the lookup is released, since that release may close the
        // descriptor it watches.
        drop(m_lookupDone);
        m_lookup.reset();
        m_next = m_addresses.get();
        tryNext();
    }

    // The next address, or the end of the attempt when none is left.
    void tryNext() {
        // Clears away the previous attempt, whether it timed out or was refused, before a new
        // socket takes over m_fd.
        closeSocket();
        while (m_next != nullptr) {
            const addrinfo* at = m_next;
            // Advanced before the attempt, so that any later failure of this address carries on
            // with the following one.
            m_next = m_next->ai_next;
            m_fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            at->ai_protocol);
            // For example, the system may not support this address family; another address may
            // still work.
            if (m_fd < 0) {
                continue;
            }
            // The socket does not block, so EINPROGRESS is the usual answer. An immediate success
            // takes the same path, as a connected socket is reported writable as well.
            if (::connect(m_fd, at->ai_addr, at->ai_addrlen) == 0 || errno == EINPROGRESS) {
                m_writable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
                QObject::connect(m_writable.get(), &QSocketNotifier::activated, m_writable.get(),
                                 [this] { connectDone(); });
                m_timeout.start(kConnectMs);
                return;
            }
            closeSocket();
        }
        fail();
    }

    // Writable only means that the attempt has finished, well or badly. SO_ERROR tells which, and
    // an error moves on to the next address.
    void connectDone() {
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            tryNext();
            return;
        }
        m_timeout.stop();
        drop(m_writable);
        // m_next points into this list, so the two are cleared together.
        m_addresses.reset();
        m_next = nullptr;
        // Set before connected() is called, because descriptor() gives -1 until then and the
        // handler needs it to set the keepalive options.
        m_connected = true;
        m_readable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_readable.get(), &QSocketNotifier::activated, m_readable.get(),
                         [this] { readSome(); });
        connected();
    }

    // Reads one chunk per wake-up. The notifier fires again while data remains, so a larger
    // backlog arrives in several turns and the loop stays responsive.
    void readSome() {
        QByteArray bytes(kChunk, Qt::Uninitialized);
        const ssize_t got = ::read(m_fd, bytes.data(), static_cast<size_t>(bytes.size()));
        if (got > 0) {
            bytes.truncate(static_cast<qsizetype>(got));
            received(bytes);
            return;
        }
        // Nothing to read just now is not a loss; the next wake-up tries again. A result of 0, the
        // peer's orderly close, goes on to fail().
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        }
        fail(); // closed by the router, or broken
    }

    // Everything is reset before lost() is called, so a handler that asks isConnected() already
    // gets false.
    void fail() {
        closeSocket();
        m_addresses.reset();
        m_next = nullptr;
        lost();
    }

    // May be called repeatedly and with no socket open. The notifiers go before the descriptor is
    // closed.
    void closeSocket() {
        m_timeout.stop();
        drop(m_writable);
        drop(m_readable);
        m_connected = false;
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

public:
    // The socket descriptor while connected, for its options; -1 otherwise.
    int descriptor() const { return m_connected ? m_fd : -1; }

private:
    int m_fd = -1;
    bool m_connected = false;
    std::unique_ptr<addrinfo, FreeAddresses> m_addresses;
    // Points into m_addresses and owns nothing; null when no address is left.
    const addrinfo* m_next = nullptr;
    std::shared_ptr<NameLookup> m_lookup;
    std::unique_ptr<QSocketNotifier> m_lookupDone;
    std::unique_ptr<QSocketNotifier> m_writable;
    std::unique_ptr<QSocketNotifier> m_readable;
    QTimer m_timeout;
};

namespace {} // namespace

std::optional<MonitorEvent> CallMonitorParser::parseLine(const QByteArray& line) {
    QList<QByteArray> fields = line.split(';');
    // The closing ";" leaves an empty last field: "date;DISCONNECT;1;75;" splits into five, and
    // four remain. Only one such field is removed.
    if (!fields.isEmpty() && fields.last().isEmpty()) {
        fields.removeLast();
    }
    // The size test must stay first, as it guards the indexing after it. An id is at most three
    // digits, so 0 to 999.
    if (fields.size() < 4 || fields.size() > 7 || !isDate(fields[0]) ||
        !allDigits(fields[2], 1, 3)) {
        return std::nullopt;
    }
    MonitorEvent event;
    event.id = fields[2].toInt();
    const QByteArray& kind = fields[1];
    // The count protects fields[5]; the line field after it may be absent. A CALL with fewer
    // fields matches no other branch and ends as nullopt.
    if (kind == "CALL" && fields.size() >= 6) {
        const auto own = numberField(fields[4], true);
        const auto dialled = numberField(fields[5], false);
        if (!allDigits(fields[3], 0, 4) || !own || !dialled) {
            return std::nullopt;
        }
        event.kind = MonitorEvent::Kind::Call;
        event.extension = QString::fromLatin1(fields[3]);
        event.ownNumber = *own;
        event.number = *dialled;
        return event;
    }
    if (kind == "RING" && fields.size() >= 5) {
        const auto caller = numberField(fields[3], true);
        const auto own = numberField(fields[4], true);
        if (!caller || !own) {
            return std::nullopt;
        }
        event.kind = MonitorEvent::Kind::Ring;
        event.number = *caller;
        event.ownNumber = *own;
        return event;
    }
    if (kind == "CONNECT" && fields.size() >= 5) {
        const auto other = numberField(fields[4], true);
        if (!allDigits(fields[3], 0, 4) || !other) {
            return std::nullopt;
        }
        event.kind = MonitorEvent::Kind::Connect;
        event.extension = QString::fromLatin1(fields[3]);
        event.number = *other;
        return event;
    }
    // Seven digits at most, so the largest length, 9999999, fits an int.
    if (kind == "DISCONNECT" && fields.size() == 4 && allDigits(fields[3], 1, 7)) {
        event.kind = MonitorEvent::Kind::Disconnect;
        event.seconds = fields[3].toInt();
        return event;
    }
    return std::nullopt;
}

// An unfinished line stays in m_line until a later call brings its end, so one event may span
// several calls. All lines completed in one call share nowMs: with a new second and 45 valid
// lines, 40 become events and 5 are dropped.
std::vector<MonitorEvent> CallMonitorParser::feed(const QByteArray& bytes, std::int64_t nowMs) {
    std::vector<MonitorEvent> events;
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', from);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        if (!m_skipping) {
            m_line.append(bytes.constData() + from, stop - from);
            // The extra byte leaves room for a "\r" before the line end: 512 bytes plus "\r" make
            // 513 and pass, while 514 start skipping. The memory held stays bounded even if no
            // line end ever comes.
            if (m_line.size() > maxLineBytes + 1) {
                m_skipping = true;
                m_line.clear();
                ++m_dropped;
            }
        }
        if (end < 0) {
            break;
        }
        from = end + 1;
        // The end of an over-long line. It was counted when skipping began, so it is not counted
        // again.
        if (m_skipping) {
            m_skipping = false;
            continue;
        }
        QByteArray line = std::exchange(m_line, QByteArray());
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.isEmpty()) {
            continue;
        }
        // Catches a line of 513 bytes that had no "\r" to remove.
        if (line.size() > maxLineBytes) {
            ++m_dropped;
            continue;
        }
        // The second starts with the first line after the previous one ran out, not on a fixed
        // beat. A reading below the start also opens a new second, so a clock that steps back
        // cannot prolong the block.
        if (!m_started || nowMs - m_secondStart >= 1000 || nowMs < m_secondStart) {
            m_started = true;
            m_secondStart = nowMs;
            m_linesThisSecond = 0;
        }
        if (++m_linesThisSecond > maxLinesPerSecond) {
            ++m_dropped;
            continue;
        }
        if (auto event = parseLine(line)) {
            events.push_back(std::move(*event));
        } else {
            ++m_dropped;
        }
    }
    return events;
}

// The flood window and the count of dropped lines carry over, so reconnecting does not grant a
// fresh allowance.
void CallMonitorParser::restart() {
    m_line.clear();
    m_skipping = false;
}

CallMonitorSource::CallMonitorSource(QString host, int port, QStringList ownNumbers,
                                     QObject* parent)
    : CallSource(parent), m_host(std::move(host)), m_port(port),
      m_ownNumbers(std::move(ownNumbers)) {
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &CallMonitorSource::connectNow);
    setStatus(QStringLiteral("keine Verbindung"));
}

// Defined here because MonitorLine is only declared in the header, and the unique_ptr needs the
// full type to delete it.
CallMonitorSource::~CallMonitorSource() = default;

void CallMonitorSource::start() {
    connectNow();
}

bool CallMonitorSource::connected() const {
    return m_line && m_line->isConnected();
}

void CallMonitorSource::connectNow() {
    // Replacing the object closes the old socket. This runs from start() or the retry timer, not
    // from a callback of the line being replaced.
    m_line = std::make_unique<MonitorLine>();
    m_line->connected = [this] { onConnected(); };
    m_line->received = [this](const QByteArray& bytes) { onReceived(bytes); };
    m_line->lost = [this] { onLost(); };
    setStatus(QStringLiteral("verbinde mit %1:%2 …").arg(m_host).arg(m_port));
    m_line->open(m_host, m_port);
}

void CallMonitorSource::onConnected() {
    // A successful connection resets the waiting time, so the next loss is retried after 1 s
    // again.
    m_retrySeconds = 1;
    m_parser.restart();
    // A router that is switched off sends nothing: the connection must be seen dead within
    // minutes, not the system's two hours.
    const int fd = m_line->descriptor();
    if (fd >= 0) {
        const int on = 1;
        // The first probe goes out after 60 s of silence, then three at 10 s intervals, so a dead
        // peer is noticed after roughly 90 s.
        const int idle = 60;
        const int interval = 10;
        const int probes = 3;
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    }
    setStatus(QStringLiteral("verbunden mit %1:%2").arg(m_host).arg(m_port));
}

// Waits 1, 2, 4, 8, 16, 32 and then 60 s between failed attempts, as 64 is cut to maxRetrySeconds.
// m_calls is left alone, so an end reported after reconnecting still finds its call.
void CallMonitorSource::onLost() {
    if (m_retry.isActive()) {
        return;
    }
    bool callUnderWay = false;
    // Only metered outgoing calls are ever marked answered, so a ringing or incoming call does not
    // lead to lineLost().
    for (const auto& [id, call] : m_calls) {
        callUnderWay = callUnderWay || call.answered;
    }
    const int wait = m_retrySeconds;
    m_retrySeconds = std::min(m_retrySeconds * 2, maxRetrySeconds);
    m_retry.start(wait * m_retryUnitMs);
    setStatus(QStringLiteral("keine Verbindung, neuer Versuch in %1 s").arg(wait));
    if (callUnderWay) {
        emit lineLost();
    }
}

void CallMonitorSource::onReceived(const QByteArray& bytes) {
    const std::vector<MonitorEvent> events = m_parser.feed(bytes, steadyMs());
    for (const MonitorEvent& event : events) {
        handle(event);
    }
}

// An entry matches the extension or the own number exactly, or the end of the own number if it has
// at least three characters. So "123456" matches "030123456", while "12" must be equal.
bool CallMonitorSource::meters(const MonitorEvent& call) const {
    if (m_ownNumbers.isEmpty()) {
        return true;
    }
    for (const QString& own : m_ownNumbers) {
        if (own == call.extension || own == call.ownNumber ||
            (own.size() >= 3 && call.ownNumber.endsWith(own))) {
            return true;
        }
    }
    return false;
}

// The router's ids come round again, so the serial keeps two calls with id 0 apart, as in
// "monitor:0:7" and "monitor:0:8". answered and ended must build the key from the same stored
// call.
QString CallMonitorSource::key(int id, const Call& call) const {
    return QStringLiteral("monitor:%1:%2").arg(id).arg(call.serial);
}

void CallMonitorSource::handle(const MonitorEvent& event) {
    switch (event.kind) {
    case MonitorEvent::Kind::Call:
    case MonitorEvent::Kind::Ring: {
        // A call whose end was not seen keeps its meter; the new one is a call of its own.
        Call call;
        call.outgoing = event.kind == MonitorEvent::Kind::Call;
        // Incoming calls are stored too, but never metered, so their CONNECT is recognised and
        // ignored.
        call.metered = call.outgoing && meters(event);
        call.number = event.number;
        call.serial = ++m_serial;
        m_calls[event.id] = call;
        keepBounded();
        break;
    }
    case MonitorEvent::Kind::Connect: {
        const auto it = m_calls.find(event.id);
        // A CONNECT without its CALL (one from before this connection) starts nothing.
        if (it == m_calls.end() || !it->second.metered || it->second.answered) {
            break;
        }
        it->second.answered = true;
        emit answered(key(event.id, it->second), it->second.number);
        break;
    }
    case MonitorEvent::Kind::Disconnect: {
        const auto it = m_calls.find(event.id);
        if (it == m_calls.end()) {
            break;
        }
        // Copied because the entry is erased before the signal goes out, and the key still needs
        // its serial.
        const Call call = it->second;
        m_calls.erase(it);
        // ended is sent only for a call that was reported as answered; one that was never picked
        // up just leaves the table.
        if (call.answered) {
            emit ended(key(event.id, call), event.seconds);
        }
        break;
    }
    }
}

void CallMonitorSource::keepBounded() {
    // Calls whose end never came are forgotten, the oldest unanswered first.
    while (static_cast<int>(m_calls.size()) > kMaxCalls) {
        auto oldest = m_calls.end();
        for (auto it = m_calls.begin(); it != m_calls.end(); ++it) {
            if (oldest == m_calls.end() || it->second.serial < oldest->second.serial) {
                oldest = it;
            }
        }
        m_calls.erase(oldest);
    }
}

void CallMonitorSource::setStatus(const QString& text) {
    // The text is stored before the signal, so a listener reading status() gets the new one, and
    // an unchanged text raises no signal.
    if (text != m_status) {
        m_status = text;
        emit statusChanged();
    }
}

std::unique_ptr<CallSource> startCallMonitor(const QString& host, int port,
                                             const QStringList& ownNumbers) {
    auto source = std::make_unique<CallMonitorSource>(host, port, ownNumbers);
    // Network results arrive only once the event loop runs, so the caller can still connect to
    // answered and ended after this returns. The status has already changed by then and should be
    // read with status().
    source->start();
    return source;
}

} // namespace varnoli
