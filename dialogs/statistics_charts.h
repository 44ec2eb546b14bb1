#pragma once

// The charts of "Auswertung", drawn from a summary of the log, and their words for a screen
// reader.

#include "store/log_statistics.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class QCategoryAxis;
class QChart;
class QFontMetrics;

namespace varnoli {

// "Dez 96" for the summary's month label "12.1996"; the label itself when it is no month.
QString monthShortLabel(const QString& label);
// "Dezember 1996".
QString monthLongLabel(const QString& label);
// The step of an axis of whole numbers up to largest: 1, 2 or 5 times a power of ten, with
// at most six steps to largest.
std::uint64_t wholeTickStep(std::uint64_t largest);
// Every how many months a label fits below a chart that wide: 1, 2, 3, 4, 6 or 12.
int monthLabelStep(int months, int chartWidth, const QFontMetrics& metrics);

// A month axis below bars or points at 0, 1, 2 … for months labelled "MM.YYYY": every
// step-th month is labelled ("Jan 24"), January always with its year, and titled "Monat".
QCategoryAxis* monthCategoryAxis(const QStringList& months, int step);

// Costs per month, one bar each; every step-th month is labelled, January always with its
// year.
QChart* monthCostsChart(const LogSummary& summary, int step);
// Every how many hours a label fits below a chart that wide: 1, 2, 3, 4 or 6.
int hourLabelStep(int chartWidth, const QFontMetrics& metrics);
// Calls per hour of the day they began; every step-th hour is labelled.
QChart* hourCallsChart(const LogSummary& summary, int step = 1);

// The figures the charts show, as text.
QString monthCostsDescription(const LogSummary& summary);
QString hourCallsDescription(const LogSummary& summary);

} // namespace varnoli
