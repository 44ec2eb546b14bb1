#include "platform/call_monitor.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace varnoli {

namespace {

constexpr int kMaxNumberChars = 32;
constexpr int kMaxCalls = 16;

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

std::int64_t steadyMs() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

std::optional<MonitorEvent> CallMonitorParser::parseLine(const QByteArray& line) {
    QList<QByteArray> fields = line.split(';');
    if (!fields.isEmpty() && fields.last().isEmpty()) {
        fields.removeLast();
    }
    if (fields.size() < 4 || fields.size() > 7 || !isDate(fields[0]) ||
        !allDigits(fields[2], 1, 3)) {
        return std::nullopt;
    }
    MonitorEvent event;
    event.id = fields[2].toInt();
    const QByteArray& kind = fields[1];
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
    if (kind == "DISCONNECT" && fields.size() == 4 && allDigits(fields[3], 1, 7)) {
        event.kind = MonitorEvent::Kind::Disconnect;
        event.seconds = fields[3].toInt();
        return event;
    }
    return std::nullopt;
}

std::vector<MonitorEvent> CallMonitorParser::feed(const QByteArray& bytes, std::int64_t nowMs) {
    std::vector<MonitorEvent> events;
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', from);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        if (!m_skipping) {
            m_line.append(bytes.constData() + from, stop - from);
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
        if (line.size() > maxLineBytes) {
            ++m_dropped;
            continue;
        }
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

CallMonitorSource::~CallMonitorSource() {
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void CallMonitorSource::start() {
    connectNow();
}

bool CallMonitorSource::connected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void CallMonitorSource::connectNow() {
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket.release()->deleteLater();
    }
    m_socket = std::make_unique<QTcpSocket>();
    // The router's lines are short; a larger backlog is a peer that does not stop.
    m_socket->setReadBufferSize(64 * 1024);
    connect(m_socket.get(), &QTcpSocket::connected, this, &CallMonitorSource::onConnected);
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &CallMonitorSource::onReadyRead);
    connect(m_socket.get(), &QTcpSocket::disconnected, this, &CallMonitorSource::onLost);
    connect(m_socket.get(), &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError) { onLost(); });
    setStatus(QStringLiteral("verbinde mit %1:%2 …").arg(m_host).arg(m_port));
    m_socket->connectToHost(m_host, static_cast<quint16>(m_port));
}

void CallMonitorSource::onConnected() {
    m_retrySeconds = 1;
    m_parser.restart();
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // A router that is switched off sends nothing: the connection must be seen dead within
    // minutes, not the system's two hours.
    const auto fd = static_cast<int>(m_socket->socketDescriptor());
    if (fd >= 0) {
        const int idle = 60;
        const int interval = 10;
        const int probes = 3;
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    }
    setStatus(QStringLiteral("verbunden mit %1:%2").arg(m_host).arg(m_port));
}

void CallMonitorSource::onLost() {
    if (m_retry.isActive()) {
        return;
    }
    bool callUnderWay = false;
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

void CallMonitorSource::onReadyRead() {
    if (!m_socket) {
        return;
    }
    const std::vector<MonitorEvent> events = m_parser.feed(m_socket->readAll(), steadyMs());
    for (const MonitorEvent& event : events) {
        handle(event);
    }
}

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
        const Call call = it->second;
        m_calls.erase(it);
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
    if (text != m_status) {
        m_status = text;
        emit statusChanged();
    }
}

std::unique_ptr<CallSource> startCallMonitor(const QString& host, int port,
                                             const QStringList& ownNumbers) {
    auto source = std::make_unique<CallMonitorSource>(host, port, ownNumbers);
    source->start();
    return source;
}

} // namespace varnoli
