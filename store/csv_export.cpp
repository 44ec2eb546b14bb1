/*
 * Turns log entries or monthly sums into semicolon-separated UTF-8 text and saves it to a file.
 * Text passes through the quoting functions before csvRecord joins the fields, because the joining
 * itself escapes nothing. The two table builders return the bytes in memory, and saveCsvFile
 * writes them out as a separate step that reports failure through its error text.
 */
#include "store/csv_export.h"

#include "store/safe_file.h"
#include "store/verified_write.h"

#include <QFileInfo>

namespace varnoli {

namespace {

// Lets spreadsheet programs recognise UTF-8; without it the umlaut in "Gespräche" could come out
// garbled.
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

} // namespace

QByteArray csvRecord(const QList<QByteArray>& fields) {
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += ';';
        }
        line += fields[i];
    }
    return line + kCsvRecordEnd;
}

QByteArray csvField(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // A space at either end is quoted too, since some readers trim bare fields.
    const bool quote = utf8.contains(';') || utf8.contains('"') || utf8.contains('\n') ||
                       utf8.contains('\r') ||
                       (!utf8.isEmpty() && (utf8.front() == ' ' || utf8.back() == ' '));
    if (!quote) {
        return utf8;
    }
    QByteArray quoted = utf8;
    // Inner quotes are doubled before the outer pair is added: a"b becomes "a""b".
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

QByteArray csvTextField(const QString& text) {
    // A spreadsheet could run text with such a start as a formula, so -5 becomes '-5; csvField
    // still quotes the result where needed.
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front())) {
        return csvField(QLatin1Char('\'') + text);
    }
    return csvField(text);
}

QByteArray csvAmount(Money amount) {
    // The decimal comma needs no quoting because fields are split at semicolons.
    return QByteArray::fromStdString(amount.toText()).replace('.', ',');
}

QByteArray entriesCsv(const LogEntries& entries, const std::vector<std::uint32_t>& rows) {
    QByteArray csv = kByteOrderMark;
    csv += csvRecord({"Datum", "Beginn", "Dauer", "Einheiten", "Kosten (DM)", "Zone oder Land",
                      "Feiertag", "Info"});
    // Output follows the order of rows, and each index must lie within entries.entries, as nothing
    // checks it here.
    for (const std::uint32_t i : rows) {
        const LogRow& e = entries.entries[i];
        csv +=
            csvRecord({entryDateText(e).toUtf8(), entryBeginText(e).toUtf8(),
                       durationText(e.durationSeconds).toUtf8(), QByteArray::number(e.units),
                       csvAmount(e.costs), csvTextField(entries.places[e.place]),
                       csvTextField(entries.holidays[e.holiday]), csvTextField(entries.info(e))});
    }
    return csv;
}

QByteArray monthsCsv(const LogSummary& summary) {
    QByteArray csv = kByteOrderMark;
    csv += csvRecord({"Monat", "Gespräche", "Dauer", "Einheiten", "Kosten (DM)"});
    const auto row = [](const SummaryRow& r) {
        return csvRecord({csvField(r.label), QByteArray::number(r.calls),
                          durationText(r.seconds).toUtf8(), QByteArray::number(r.units),
                          csvAmount(r.costs)});
    };
    for (const SummaryRow& month : summary.months) {
        csv += row(month);
    }
    // The closing row comes from the summary's own total and is not added up from the months.
    csv += row(summary.total);
    return csv;
}

bool saveCsvFile(const QString& path, const QByteArray& bytes, QString& error) {
    // What a kill during an earlier export of this name left.
    if (const FileTarget target = resolveOwnFile(path); target.error == 0) {
        removeLeftTemporariesOf({target.path});
    }
    if (const WriteResult written = writeFileVerified(path, bytes); !written) {
        error = QStringLiteral("Die Datei %1 konnte nicht gespeichert werden: %2. Eine "
                               "vorhandene Datei dieses Namens ist unverändert.")
                    .arg(QFileInfo(path).absoluteFilePath(), writeErrorReason(written.error));
        return false;
    }
    return true;
}

} // namespace varnoli
