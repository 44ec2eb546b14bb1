#pragma once

// The router's call monitor: a TCP service (port 1012) without a login that sends one line per
// event, fields separated by ";":
//   DATUM;CALL;ID;NEBENSTELLE;EIGENE_NUMMER;GEWÄHLTE_NUMMER;LEITUNG;   an outgoing call is dialled
//   DATUM;RING;ID;ANRUFER;EIGENE_NUMMER;LEITUNG;                       an incoming one rings
//   DATUM;CONNECT;ID;NEBENSTELLE;NUMMER;                               answered: charging begins
//   DATUM;DISCONNECT;ID;SEKUNDEN;                                      ended, the router's seconds
// Anyone on the network may speak to that port, so the lines are only ever read as these
// events: a line that is too long, of another event or with a bad field is dropped and counted.

#include "engine/export.h"
#include "platform/call_source.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace varnoli {

class MonitorLine;

struct MonitorEvent {
    enum class Kind { Call, Ring, Connect, Disconnect };
    Kind kind = Kind::Call;
    int id = 0;
    QString extension; // CALL, CONNECT
    QString ownNumber; // CALL, RING
    QString number;    // CALL: dialled; RING: the caller; CONNECT: the other side
    int seconds = 0;   // DISCONNECT
};

// Cuts the stream into lines, whatever the packets were, and reads each line as an event.
class VARNOLI_CORE_EXPORT CallMonitorParser {
public:
    static constexpr int maxLineBytes = 512;
    // More lines than this within one second are a flood: the rest of that second is dropped.
    static constexpr int maxLinesPerSecond = 40;

    // nowMs: a steady clock, for the flood limit.
    std::vector<MonitorEvent> feed(const QByteArray& bytes, std::int64_t nowMs);
    // A new connection: a line cut by the old one is dropped, not joined to the new stream.
    void restart();
    // Lines dropped since construction: too long, unknown, bad fields, flood.
    int dropped() const { return m_dropped; }

    static std::optional<MonitorEvent> parseLine(const QByteArray& line);

private:
    QByteArray m_line;
    bool m_skipping = false; // inside an over-long line, until its end
    std::int64_t m_secondStart = 0;
    int m_linesThisSecond = 0;
    bool m_started = false;
    int m_dropped = 0;
};

class VARNOLI_CORE_EXPORT CallMonitorSource : public CallSource {
    Q_OBJECT
public:
    static constexpr int defaultPort = 1012;
    static constexpr int maxRetrySeconds = 60;

    // ownNumbers: the own numbers or extensions whose calls are metered; empty: all.
    CallMonitorSource(QString host, int port, QStringList ownNumbers, QObject* parent = nullptr);
    ~CallMonitorSource() override;

    void start();

    QString status() const override { return m_status; }
    bool connected() const override;
    int droppedLines() const { return m_parser.dropped(); }
    // The first wait before a new attempt, doubled up to maxRetrySeconds. A seam for tests.
    void setRetryUnitMs(int ms) { m_retryUnitMs = ms; }

private:
    struct Call {
        bool outgoing = false;
        bool metered = false;
        bool answered = false;
        QString number;
        std::uint64_t serial = 0;
    };

    void connectNow();
    void onConnected();
    void onLost();
    void onReceived(const QByteArray& bytes);
    void handle(const MonitorEvent& event);
    bool meters(const MonitorEvent& call) const;
    void setStatus(const QString& text);
    QString key(int id, const Call& call) const;
    void keepBounded();

    QString m_host;
    int m_port;
    QStringList m_ownNumbers;
    std::unique_ptr<MonitorLine> m_line;
    QTimer m_retry;
    int m_retrySeconds = 1;
    int m_retryUnitMs = 1000;
    CallMonitorParser m_parser;
    std::map<int, Call> m_calls;
    std::uint64_t m_serial = 0;
    QString m_status;
};

} // namespace varnoli
