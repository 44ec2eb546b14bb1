/*
 * Turns a log summary into two bar charts, costs per month and calls per hour, and into sentences
 * that give the same figures. The label step functions work out from the chart's width and font
 * how many axis labels fit; their result is passed to the chart builders as step. Month labels
 * arrive as text, are parsed by one helper and are shown unchanged when they name no month. Both
 * builders follow one order: fill the bar set, add the series to the chart, add the axes, then
 * attach the series to them.
 */
#include "dialogs/statistics_charts.h"

#include "dialogs/insight_formats.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QFontMetrics>
#include <QStringList>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <limits>

namespace varnoli {

namespace {

// The month and year of "MM.YYYY"; false for anything else.
bool monthOf(const QString& label, int& month, int& year) {
    // "12.1996" gives 12 and 1996; "13.1996" passes the digit test but fails the month range.
    // month and year may already be overwritten when false is returned, so use them only after
    // true.
    if (label.size() != 7 || label[2] != QLatin1Char('.')) {
        return false;
    }
    bool monthOk = false;
    bool yearOk = false;
    month = label.left(2).toInt(&monthOk);
    year = label.mid(3).toInt(&yearOk);
    return monthOk && yearOk && month >= 1 && month <= 12;
}

} // namespace

QString monthShortLabel(const QString& label) {
    static const std::array<const char*, 12> names{"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                                   "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    int month = 0;
    int year = 0;
    if (!monthOf(label, month, year)) {
        return label;
    }
    // The year is cut to two digits and padded with a zero, so 2005 becomes "05".
    return QString::fromUtf8(names[static_cast<std::size_t>(month - 1)]) + QLatin1Char(' ') +
           QStringLiteral("%1").arg(year % 100, 2, 10, QLatin1Char('0'));
}

QString monthLongLabel(const QString& label) {
    int month = 0;
    int year = 0;
    if (!monthOf(label, month, year)) {
        return label;
    }
    return monthName(static_cast<std::uint32_t>(month)) + QLatin1Char(' ') + QString::number(year);
}

std::uint64_t wholeTickStep(std::uint64_t largest) {
    // About five ticks up to the largest value.
    std::uint64_t power = 1;
    for (;;) {
        for (const std::uint64_t factor : {1U, 2U, 5U}) {
            // Tries 1, 2, 5, 10, 20 and so on until fewer than six whole steps fit. For 23 the
            // quotients are 23, 11 and 4, so the step is 5; for 0 it is 1.
            if (largest / factor / power < 6) {
                return factor * power;
            }
        }
        // Bounds power so that neither the multiplication by ten nor factor * power in the next
        // round can overflow 64 bits.
        if (power > std::numeric_limits<std::uint64_t>::max() / 100) {
            return power;
        }
        power *= 10;
    }
}

int monthLabelStep(int months, int chartWidth, const QFontMetrics& metrics) {
    // The axis has the chart's width less its margins and the value axis' labels.
    const int room = std::max(1, chartWidth - 12 * metrics.height());
    const int label = metrics.horizontalAdvance(QStringLiteral("Mär 00")) + metrics.height();
    // These steps divide 12, so the same months are labelled every year. The label count is
    // rounded up: 24 months at 60 pixels in a room of 700 need 1440, 720 and then 480, which gives
    // step 3.
    for (const int step : {1, 2, 3, 4, 6}) {
        if ((months + step - 1) / step * label <= room) {
            return step;
        }
    }
    return 12;
}

QCategoryAxis* monthCategoryAxis(const QStringList& months, int step) {
    // Labels sit below the months they name, so a label can be left out without moving the
    // others.
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const int count = static_cast<int>(months.size());
    // Bars are centred on 0, 1, 2 and so on, so half a unit on either side keeps the outer ones
    // whole. Without months the range is still -0.5 to 0.5, not empty.
    axis->setRange(-0.5, std::max(0, count - 1) + 0.5);
    // A step of 0 would divide by zero in the remainders below.
    step = std::max(1, step);
    for (int i = 0; i < count; ++i) {
        int month = 0;
        int year = 0;
        const QString& label = months[i];
        const bool isMonth = monthOf(label, month, year);
        // With thinned labels the months of a step keep their place in the year: every
        // quarter begins in January, April …
        const bool shown = step == 1 || (isMonth ? (month - 1) % step == 0 : i % step == 0);
        // The value is the month's index even when labels before it were left out. With step 3, a
        // log that begins in 11.1996 gets its first label at index 2, January.
        if (shown) {
            axis->append(monthShortLabel(label), i);
        }
    }
    axis->setTitleText(QStringLiteral("Monat"));
    axis->setGridLineVisible(false);
    return axis;
}

QChart* monthCostsChart(const LogSummary& summary, int step) {
    auto* costs = new QChart;
    costs->setTitle(QStringLiteral("Kosten je Monat"));
    costs->legend()->hide();
    auto* costSet = new QBarSet(QStringLiteral("Kosten"));
    double maxCosts = 0.0;
    for (const SummaryRow& row : summary.months) {
        // The bar has the height of the amount rounded to whole cents, in DM.
        const double dm = static_cast<double>(row.costs.roundedCents()) / 100.0;
        *costSet << dm;
        maxCosts = std::max(maxCosts, dm);
    }
    auto* costSeries = new QBarSeries;
    costSeries->append(costSet);
    costs->addSeries(costSeries);
    QStringList months;
    for (const SummaryRow& row : summary.months) {
        months << row.label;
    }
    QCategoryAxis* monthAxis = monthCategoryAxis(months, step);
    auto* dmAxis = new QValueAxis;
    dmAxis->setTitleText(QStringLiteral("Kosten (DM)"));
    dmAxis->setLabelFormat(QStringLiteral("%.2f"));
    // Leaves a tenth of headroom above the highest bar; without any costs a range up to 1 avoids
    // an axis of zero length. applyNiceNumbers then rounds the range, so it must come after
    // setRange.
    dmAxis->setRange(0.0, maxCosts > 0.0 ? maxCosts * 1.1 : 1.0);
    dmAxis->applyNiceNumbers();
    costs->addAxis(monthAxis, Qt::AlignBottom);
    costs->addAxis(dmAxis, Qt::AlignLeft);
    // A series can be attached only to axes its chart already holds, so addSeries and addAxis come
    // first.
    costSeries->attachAxis(monthAxis);
    costSeries->attachAxis(dmAxis);
    return costs;
}

int hourLabelStep(int chartWidth, const QFontMetrics& metrics) {
    // As for the months: the axis has the chart's width less its margins and the value axis.
    const int room = std::max(1, chartWidth - 12 * metrics.height());
    const int label = metrics.horizontalAdvance(QStringLiteral("00")) + metrics.height();
    // These steps and the fallback 6 divide 24, so the labels are evenly spread over the day. With
    // 30 pixels a label and a room of 400, step 1 needs 720 and step 2 needs 360, so 2 is taken.
    for (const int step : {1, 2, 3, 4}) {
        if ((24 + step - 1) / step * label <= room) {
            return step;
        }
    }
    return 6;
}

QChart* hourCallsChart(const LogSummary& summary, int step) {
    auto* hours = new QChart;
    hours->setTitle(QStringLiteral("Gespräche je Tageszeit"));
    hours->legend()->hide();
    auto* callSet = new QBarSet(QStringLiteral("Gespräche"));
    QStringList hourLabels;
    std::uint64_t maxCalls = 0;
    for (std::size_t h = 0; h < 24; ++h) {
        *callSet << static_cast<double>(summary.hours[h].calls);
        maxCalls = std::max(maxCalls, summary.hours[h].calls);
        hourLabels << QString::number(h);
    }
    auto* callSeries = new QBarSeries;
    callSeries->append(callSet);
    hours->addSeries(callSeries);
    // Below the bars they name, so that a narrow chart can leave labels out.
    auto* hourAxis = new QCategoryAxis;
    hourAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    hourAxis->setRange(-0.5, 23.5);
    hourAxis->setGridLineVisible(false);
    // A step below 1 would keep this loop from ending.
    for (int h = 0; h < 24; h += std::max(1, step)) {
        hourAxis->append(hourLabels[h], h);
    }
    hourAxis->setTitleText(QStringLiteral("Beginn (Uhr)"));
    auto* countAxis = new QValueAxis;
    countAxis->setTitleText(QStringLiteral("Gespräche"));
    countAxis->setLabelFormat(QStringLiteral("%.0f"));
    // Calls are whole: the ticks step by a whole 1, 2 or 5 times a power of ten, so no label
    // rounds to its neighbour's number.
    const std::uint64_t tick = wholeTickStep(maxCalls);
    // The next tick above the largest value, even when that value lies on a tick: 10 calls give
    // tick 2 and top 12. Without calls it is 1, so the range is never empty.
    const std::uint64_t top = (maxCalls / tick + 1) * tick;
    countAxis->setRange(0.0, static_cast<double>(top));
    // Anchor and interval take effect only with dynamic ticks.
    countAxis->setTickType(QValueAxis::TicksDynamic);
    countAxis->setTickAnchor(0.0);
    countAxis->setTickInterval(static_cast<double>(tick));
    hours->addAxis(hourAxis, Qt::AlignBottom);
    hours->addAxis(countAxis, Qt::AlignLeft);
    callSeries->attachAxis(hourAxis);
    callSeries->attachAxis(countAxis);
    return hours;
}

QString monthCostsDescription(const LogSummary& summary) {
    if (summary.months.empty()) {
        return QStringLiteral("Kosten je Monat: keine Einträge.");
    }
    QStringList parts;
    for (const SummaryRow& row : summary.months) {
        parts << QStringLiteral("%1: %2 DM").arg(monthLongLabel(row.label), moneyText(row.costs));
    }
    return QStringLiteral("Kosten je Monat: ") + parts.join(QStringLiteral("; ")) +
           QLatin1Char('.');
}

QString hourCallsDescription(const LogSummary& summary) {
    QStringList parts;
    for (int h = 0; h < 24; ++h) {
        const std::uint64_t calls = summary.hours[static_cast<std::size_t>(h)].calls;
        // Hours without calls are left out of the sentence; if that leaves none, the text for an
        // empty log is given.
        if (calls > 0) {
            parts << QStringLiteral("%1: %2").arg(hourText(h)).arg(calls);
        }
    }
    if (parts.isEmpty()) {
        return QStringLiteral("Gespräche je Tageszeit: keine Einträge.");
    }
    return QStringLiteral("Gespräche je Tageszeit: ") + parts.join(QStringLiteral("; ")) +
           QLatin1Char('.');
}

} // namespace varnoli
