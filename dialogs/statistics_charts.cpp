#include "dialogs/statistics_charts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QValueAxis>
#include <algorithm>

namespace varnoli {

QChart* monthCostsChart(const LogSummary& summary) {
    auto* costs = new QChart;
    costs->setTitle(QStringLiteral("Kosten je Monat"));
    costs->legend()->hide();
    auto* costSet = new QBarSet(QStringLiteral("Kosten"));
    QStringList months;
    double maxCosts = 0.0;
    for (const SummaryRow& row : summary.months) {
        const double dm = static_cast<double>(row.costs.roundedCents()) / 100.0;
        *costSet << dm;
        maxCosts = std::max(maxCosts, dm);
        months << row.label;
    }
    auto* costSeries = new QBarSeries;
    costSeries->append(costSet);
    costs->addSeries(costSeries);
    auto* monthAxis = new QBarCategoryAxis;
    monthAxis->append(months);
    monthAxis->setTitleText(QStringLiteral("Monat"));
    auto* dmAxis = new QValueAxis;
    dmAxis->setTitleText(QStringLiteral("Kosten (DM)"));
    dmAxis->setLabelFormat(QStringLiteral("%.2f"));
    dmAxis->setRange(0.0, maxCosts > 0.0 ? maxCosts * 1.1 : 1.0);
    dmAxis->applyNiceNumbers();
    costs->addAxis(monthAxis, Qt::AlignBottom);
    costs->addAxis(dmAxis, Qt::AlignLeft);
    costSeries->attachAxis(monthAxis);
    costSeries->attachAxis(dmAxis);
    return costs;
}

QChart* hourCallsChart(const LogSummary& summary) {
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
    auto* hourAxis = new QBarCategoryAxis;
    hourAxis->append(hourLabels);
    hourAxis->setTitleText(QStringLiteral("Beginn (Stunde)"));
    auto* countAxis = new QValueAxis;
    countAxis->setTitleText(QStringLiteral("Gespräche"));
    countAxis->setLabelFormat(QStringLiteral("%.0f"));
    countAxis->setRange(0.0, maxCalls > 0 ? static_cast<double>(maxCalls) * 1.1 : 1.0);
    countAxis->applyNiceNumbers();
    hours->addAxis(hourAxis, Qt::AlignBottom);
    hours->addAxis(countAxis, Qt::AlignLeft);
    callSeries->attachAxis(hourAxis);
    callSeries->attachAxis(countAxis);
    return hours;
}

} // namespace varnoli
