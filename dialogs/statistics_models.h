#pragma once

// The tables of "Auswertung": the log's entries, sortable by every column, and rows of sums.

#include "store/log_entries.h"
#include "store/log_statistics.h"

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace varnoli {

// The entries of a log, one row each, in the order of the rows given; sortable by every
// column.
class LogEntriesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Date, Begin, Duration, Units, Costs, Place, Info, ColumnCount };

    explicit LogEntriesModel(QObject* parent = nullptr);

    void setEntries(std::shared_ptr<const LogEntries> entries, std::vector<std::uint32_t> rows);
    const std::vector<std::uint32_t>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    void sortRows();
    // The order by comparing fields, for values too large for a sort key.
    void sortRowsByFields(const std::vector<std::uint32_t>& placeRank);
    void rankInfoTexts();

    std::shared_ptr<const LogEntries> m_entries;
    std::vector<std::uint32_t> m_rows;
    // Per entry: the rank of its info text among the log's texts; made at the first sort by
    // the column.
    std::vector<std::uint32_t> m_infoRank;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// Rows of sums: label, calls, duration, units, costs; the last row is the total.
class SummaryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    SummaryModel(QString labelTitle, QObject* parent = nullptr);
    void setRows(std::vector<SummaryRow> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString m_labelTitle;
    std::vector<SummaryRow> m_rows;
};

} // namespace varnoli
