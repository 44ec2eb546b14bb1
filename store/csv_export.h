#pragma once

// CSV as German spreadsheets open it directly: UTF-8 with a byte order mark, ";" between
// fields, a decimal comma, CR LF line ends and RFC 4180 quoting.

#include "engine/export.h"
#include "engine/money.h"
#include "store/log_statistics.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace varnoli {

inline constexpr char kCsvRecordEnd[] = "\r\n";
// The fields, already quoted, between ";" and a record end.
QByteArray csvRecord(const QList<QByteArray>& fields);
// A field quoted when it holds ";", a quote, a line end or blanks at either end.
QByteArray csvField(const QString& text);
// A text field that a spreadsheet would take for a formula gets a leading apostrophe, so a
// hand-edited info text cannot run as one.
QByteArray csvTextField(const QString& text);
// "0,84", "-3,50".
QByteArray csvAmount(Money amount);

// The header and one record per entry of rows.
VARNOLI_CORE_EXPORT QByteArray entriesCsv(const LogEntries& entries,
                                          const std::vector<std::uint32_t>& rows);
// The header and one record per month, then the sum.
VARNOLI_CORE_EXPORT QByteArray monthsCsv(const LogSummary& summary);

// Writes bytes to path by the verified write, under the own-file rule: the old file stays
// byte for byte unless every byte of the new one is on the disk. On failure gives false and
// a German message in error that names the file and the reason.
VARNOLI_CORE_EXPORT bool saveCsvFile(const QString& path, const QByteArray& bytes, QString& error);

} // namespace varnoli
