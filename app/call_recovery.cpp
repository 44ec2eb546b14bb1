/*
 * Turns the journals of calls that were not ended properly into the German text shown to the user.
 * Small helpers format dates, clocks and units, and the two public functions build sentences from
 * those pieces. recoveryMessage sorts the journals by outcome into three lists of finished lines,
 * then writes one paragraph for each list that is not empty: a sentence for a single entry, a
 * heading with a capped list for several. The text depends on the arguments alone, and the entries
 * are not changed.
 */
#include "app/call_recovery.h"

#include <QStringList>

namespace varnoli {

namespace {

// Pads to at least two digits: 7 gives "07". A wider value is not cut, so 123 stays "123".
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

// The last moment, with its date when the call ran past midnight.
QString untilText(const JournalEntry& entry) {
    // record.date is the day of the last moment, startDate the day of the begin. All three fields
    // are compared, since the same day number in another month is another date. From 31.12. to
    // 1.1. the text becomes "01.01." with the new year, a space and the clock.
    const LogDate& last = entry.record.date;
    const bool sameDay = last.day == entry.startDate.day && last.month == entry.startDate.month &&
                         last.year == entry.startDate.year;
    return sameDay ? clockText(entry.lastSeen)
                   : dateText(last) + QLatin1Char(' ') + clockText(entry.lastSeen);
}

// Only exactly 1 takes the singular; 0 gives "0 Einheiten".
QString unitsText(std::uint32_t units) {
    return units == 1 ? QStringLiteral("1 Einheit") : QStringLiteral("%1 Einheiten").arg(units);
}

QString unreadableMessage(const QString& path, const QString& aside) {
    const QString text =
        QStringLiteral("Die Datei %1 eines nicht ordentlich beendeten Gesprächs konnte nicht "
                       "gelesen werden.")
            .arg(path);
    if (aside.isEmpty()) {
        return text;
    }
    // arg works on this second sentence alone, so a percent sign in the path already inserted
    // above is not taken for a placeholder.
    return text + QStringLiteral(" Sie wurde unverändert als %1 aufbewahrt.").arg(aside);
}

// One line of the list: the call's begin, how far it was logged, units and costs.
QString listedCall(const JournalEntry& entry) {
    const CallRecord& r = entry.record;
    const QString until = untilText(entry);
    return QStringLiteral("%1 %2 bis %3, %4 (%5 DM)")
        .arg(dateText(entry.startDate), clockText(r.startTime), until, unitsText(r.units),
             QString::fromStdString(r.costs.toText()));
}

// A long list shows its first lines and says how many more there are.
QString listed(const QStringList& lines) {
    // Exactly 20 lines appear without a suffix; 21 lines give the first 20 and "… und 1 weitere".
    constexpr qsizetype kShown = 20;
    QString text = lines.mid(0, kShown).join(QLatin1Char('\n'));
    if (lines.size() > kShown) {
        text += QStringLiteral("\n… und %1 weitere").arg(lines.size() - kShown);
    }
    return text;
}

} // namespace

QString recoveredCallMessage(const JournalEntry& entry) {
    const CallRecord& r = entry.record;
    const QString until = untilText(entry);
    return QStringLiteral("Ein Gespräch vom %1 um %2 wurde nicht ordentlich beendet. Es wurde bis "
                          "%3 mit %4 (%5 DM) in die Logdatei nachgetragen.")
        .arg(dateText(entry.startDate), clockText(r.startTime), until, unitsText(r.units),
             QString::fromStdString(r.costs.toText()));
}

QString recoveryMessage(const std::vector<RecoveredJournal>& journals) {
    QStringList logged;
    QStringList kept;
    QStringList unreadable;
    // Each pointer holds the last entry seen of its outcome. It is read only when the matching
    // list has one line, so it is then set and means that very entry. It points into the caller's
    // vector, which must stay unchanged until the text is built.
    const JournalEntry* onlyLogged = nullptr;
    const JournalEntry* onlyKept = nullptr;
    const RecoveredJournal* onlyUnreadable = nullptr;
    for (const RecoveredJournal& journal : journals) {
        if (journal.outcome == RecoveredJournal::Outcome::Logged) {
            logged << listedCall(journal.entry);
            onlyLogged = &journal.entry;
        } else if (journal.outcome == RecoveredJournal::Outcome::Kept) {
            kept << listedCall(journal.entry);
            onlyKept = &journal.entry;
        } else if (journal.outcome == RecoveredJournal::Outcome::SetAside) {
            // A list line has room for one path: where the file was set aside, or its own path if
            // there is no such place. The sentence for a single file gets both.
            unreadable << (journal.asidePath.isEmpty() ? journal.path : journal.asidePath);
            onlyUnreadable = &journal;
        }
    }
    QStringList parts;
    if (logged.size() == 1) {
        parts << recoveredCallMessage(*onlyLogged);
    } else if (logged.size() > 1) {
        // The count goes into the heading before the list is appended, so nothing in the list's
        // lines can be mistaken for a placeholder.
        parts << QStringLiteral("%1 Gespräche wurden nicht ordentlich beendet. Sie wurden bis zu "
                                "ihrem letzten Stand in die Logdatei nachgetragen:\n")
                         .arg(logged.size()) +
                     listed(logged);
    }
    if (kept.size() == 1) {
        parts << QStringLiteral("Ein Gespräch vom %1 um %2 wurde nicht ordentlich beendet. Es "
                                "konnte jetzt nicht in die Logdatei nachgetragen werden; es bleibt "
                                "aufbewahrt und wird beim nächsten Start nachgetragen.")
                     .arg(dateText(onlyKept->startDate), clockText(onlyKept->record.startTime));
    } else if (kept.size() > 1) {
        parts << QStringLiteral("%1 nicht ordentlich beendete Gespräche konnten jetzt nicht in die "
                                "Logdatei nachgetragen werden. Sie bleiben aufbewahrt und werden "
                                "beim nächsten Start nachgetragen:\n")
                         .arg(kept.size()) +
                     listed(kept);
    }
    if (unreadable.size() == 1) {
        parts << unreadableMessage(onlyUnreadable->path, onlyUnreadable->asidePath);
    } else if (unreadable.size() > 1) {
        parts << QStringLiteral("%1 Dateien nicht ordentlich beendeter Gespräche konnten nicht "
                                "gelesen werden. Sie wurden unverändert aufbewahrt:\n")
                         .arg(unreadable.size()) +
                     listed(unreadable);
    }
    // Without any parts the join gives an empty string, the sign that there is nothing to show.
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace varnoli
