#include "app/call_recovery.h"

#include "store/call_log.h"

#include <QFileInfo>
#include <unistd.h>

namespace varnoli {

namespace {

QString twoDigits(unsigned value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString dateText(const LogDate& date) {
    return twoDigits(date.day) + QLatin1Char('.') + twoDigits(date.month) + QLatin1Char('.') +
           QString::number(date.year);
}

QString clockText(const Clock3& clock) {
    return twoDigits(clock.hour) + QLatin1Char(':') + twoDigits(clock.minute) + QLatin1Char(':') +
           twoDigits(clock.second);
}

QString unreadableMessage(const QString& path, const QString& aside) {
    const QString text =
        QStringLiteral("Die Datei %1 eines nicht ordentlich beendeten Gesprächs konnte nicht "
                       "gelesen werden.")
            .arg(path);
    if (aside.isEmpty()) {
        return text;
    }
    return text + QStringLiteral(" Sie wurde unverändert als %1 aufbewahrt.").arg(aside);
}

void recoverCall(const QString& path, const AskCreateLog& askCreate, WriteFailureSink* failures,
                 QStringList& told) {
    const JournalRead read = readJournal(path);
    if (read.status == JournalRead::Status::Missing) {
        return;
    }
    CallLog log;
    log.setWriteFailureSink(failures);
    const QString logName = logNameOfJournal(path, read.entry);
    const bool named = log.setLogFileName(logName) && log.logFileName() == logName;
    if (read.status == JournalRead::Status::Defective || !named) {
        told << unreadableMessage(path, moveAside(path));
        return;
    }
    // Finishes an append that was cut short, so that its entry is seen below.
    log.readLogTotals();
    const CallRecord record = recoveredRecord(read.entry);
    if (log.holdsEntry(read.entry.record) || log.holdsEntry(record)) {
        removeSyncing(path); // the entry went in before the journal could go
        return;
    }
    bool declined = false;
    const bool logged = log.appendCallToLog(record, [&](const QString& fullPath) {
        const std::optional<bool> answer = askCreate ? askCreate(fullPath) : false;
        declined = answer.has_value() && !*answer;
        return answer.value_or(false);
    });
    if (logged) {
        removeSyncing(path);
        told << recoveredCallMessage(read.entry);
    } else if (declined) {
        removeSyncing(path);
    }
    // Otherwise the journal stays for the next start.
}

} // namespace

QString recoveredCallMessage(const JournalEntry& entry) {
    const CallRecord& r = entry.record;
    const bool sameDay = r.date.day == entry.startDate.day &&
                         r.date.month == entry.startDate.month &&
                         r.date.year == entry.startDate.year;
    const QString until = sameDay ? clockText(entry.lastSeen)
                                  : dateText(r.date) + QLatin1Char(' ') + clockText(entry.lastSeen);
    return QStringLiteral("Ein Gespräch vom %1 um %2 wurde nicht ordentlich beendet. Es wurde bis "
                          "%3 mit %4 (%5 DM) in die Logdatei nachgetragen.")
        .arg(dateText(entry.startDate), clockText(r.startTime), until,
             r.units == 1 ? QStringLiteral("1 Einheit")
                          : QStringLiteral("%1 Einheiten").arg(r.units),
             QString::fromStdString(r.costs.toText()));
}

QStringList recoverCalls(const QString& dir, const AskCreateLog& askCreate,
                         WriteFailureSink* failures) {
    QStringList told;
    removeLeftTemporaries(dir);
    for (const QString& path : findJournals(dir)) {
        // A journal another program still holds belongs to a call that runs.
        const int lock = lockLeftJournal(path);
        if (lock == -1) {
            continue;
        }
        recoverCall(path, askCreate, failures, told);
        if (lock >= 0) {
            ::close(lock);
        }
    }
    return told;
}

} // namespace varnoli
