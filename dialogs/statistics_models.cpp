/*
 * Feeds two read-only tables, one of log entries and one of summed rows. The entries model never
 * moves the shared log: m_rows holds indices into it, and filtering or sorting only changes that
 * vector. Sorting turns the chosen column into one 64-bit key per row and radix-sorts the keys; if
 * a date or time field is too large for its bits, a stable comparison sort takes over. Places and
 * info texts are compared by rank, and the info ranks are kept until other entries are set. The
 * summary model shows its rows in the order given.
 */
#include "dialogs/statistics_models.h"

#include "dialogs/insight_formats.h"

#include <QFont>
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace varnoli {

namespace {

// Needs only operator<, so it serves numbers, money and tied tuples alike.
template <typename T>
int threeWay(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

} // namespace

LogEntriesModel::LogEntriesModel(QObject* parent) : QAbstractTableModel(parent) {}

void LogEntriesModel::setEntries(std::shared_ptr<const LogEntries> entries,
                                 std::vector<std::uint32_t> rows) {
    beginResetModel();
    // The info ranks depend on the entries, not on which rows are shown, so they survive a new
    // selection of rows from the same log.
    if (entries != m_entries) {
        m_infoRank = {};
    }
    m_entries = std::move(entries);
    m_rows = std::move(rows);
    // Applies the column and order chosen last to the new rows, inside the reset, so views never
    // see them unsorted.
    sortRows();
    endResetModel();
}

int LogEntriesModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int LogEntriesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LogEntriesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || m_entries == nullptr ||
        static_cast<std::size_t>(index.row()) >= m_rows.size()) {
        return {};
    }
    // The view's row goes through m_rows to the entry; every index in m_rows must therefore be
    // valid for m_entries.
    const LogRow& e = m_entries->entries[m_rows[static_cast<std::size_t>(index.row())]];
    if (role == Qt::TextAlignmentRole) {
        const bool number = index.column() == Units || index.column() == Costs;
        return QVariant::fromValue(
            Qt::Alignment(number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignVCenter));
    }
    if (role == Qt::ToolTipRole) {
        return QStringLiteral("Zeile %1 der Logdatei").arg(e.lineNumber);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case Date:
        return entryDateText(e);
    case Begin:
        return entryBeginText(e);
    case Duration:
        return durationText(e.durationSeconds);
    case Units:
        return QString::number(e.units);
    case Costs:
        return moneyText(e.costs);
    case Place: {
        const QString& holiday = m_entries->holidays[e.holiday];
        const QString& place = m_entries->places[e.place];
        // The holiday follows the place after a comma, and an empty one adds nothing.
        return holiday.isEmpty() ? place : place + QStringLiteral(", ") + holiday;
    }
    case Info:
        return m_entries->info(e);
    default:
        return {};
    }
}

QVariant LogEntriesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // Indexed by column number, so the titles must stay in the order of the column constants.
    static const char* const titles[ColumnCount] = {
        "Datum", "Beginn", "Dauer", "Einheiten", "Kosten (DM)", "Zone oder Land", "Info"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

void LogEntriesModel::sort(int column, Qt::SortOrder order) {
    emit layoutAboutToBeChanged();
    m_sortColumn = column;
    m_sortOrder = order;
    // sortRows gets its memory for the keys and the buffer before it overwrites m_rows, so running
    // out leaves the row order whole. layoutChanged must follow in either case, since the views
    // were told to expect it.
    try {
        sortRows();
    } catch (const std::bad_alloc&) {
        // No room for the sort's keys: the rows keep the order they had.
    }
    emit layoutChanged();
}

namespace {

// Carries the row index along with its key, so the sorting passes need not touch the log entries
// again.
struct KeyedRow {
    std::uint64_t key;
    std::uint32_t row;
};

// Stable LSD radix sort by key, one pass per byte in which the keys differ: a million rows in
// a few milliseconds, where a comparison sort takes a noticeable part of a second.
void radixSort(KeyedRow* rows, std::size_t n, std::vector<KeyedRow>& buffer) {
    buffer.resize(std::max(buffer.size(), n));
    KeyedRow* from = rows;
    KeyedRow* to = buffer.data();
    for (int shift = 0; shift < 64; shift += 8) {
        // Counts are stored one place up, so that after the running sum count[b] is where byte b
        // begins. For the bytes 2, 0, 2 it gives 0 for byte 0 and 1 for byte 2.
        std::array<std::size_t, 257> count{};
        for (std::size_t i = 0; i < n; ++i) {
            ++count[((from[i].key >> shift) & 0xFF) + 1];
        }
        if (std::find(count.begin() + 1, count.end(), n) != count.end()) {
            continue; // every key has the same byte here
        }
        for (std::size_t i = 1; i < count.size(); ++i) {
            count[i] += count[i - 1];
        }
        // Going forward keeps rows with equal bytes in their order. The passes run from the lowest
        // byte up and rely on this to preserve what earlier passes sorted.
        for (std::size_t i = 0; i < n; ++i) {
            to[count[(from[i].key >> shift) & 0xFF]++] = from[i];
        }
        std::swap(from, to);
    }
    // After an odd number of passes the sorted rows are in the buffer and have to be copied back.
    if (from != rows) {
        std::copy(from, from + n, rows);
    }
}

// Zones are few: their names are sorted once and compared by rank.
std::vector<std::uint32_t> placeRanks(const LogEntries& all) {
    std::vector<std::uint32_t> rank(static_cast<std::size_t>(all.places.size()));
    std::vector<std::uint32_t> order(rank.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&all](std::uint32_t a, std::uint32_t b) {
        return all.places[a].localeAwareCompare(all.places[b]) < 0;
    });
    // Inverts the sorted order into a rank per place: for the places B, C, A the order is 2, 0, 1
    // and the ranks are 1, 2, 0.
    for (std::uint32_t r = 0; r < order.size(); ++r) {
        rank[order[r]] = r;
    }
    return rank;
}

} // namespace

void LogEntriesModel::sortRows() {
    // A column outside the table means no sorting: the rows stay as they are. Otherwise the sort
    // starts from the current order, so rows with equal keys stay as the previous sort left them.
    if (m_entries == nullptr || m_sortColumn < 0 || m_sortColumn >= ColumnCount) {
        return;
    }
    const LogEntries& all = *m_entries;
    const std::vector<std::uint32_t> placeRank = placeRanks(all);
    // Ranking reads the info text of every entry, so it is put off until that column is sorted.
    if (m_sortColumn == Info) {
        rankInfoTexts();
    }
    // Every column's order as one unsigned key; false where a value does not fit its bits
    // (a hand-edited log), and the rows are compared field by field instead.
    const auto keyOf = [&](const LogRow& e, std::uint64_t& key) {
        switch (m_sortColumn) {
        case Date:
            if (e.year > 0xFFFF || e.month > 0xFF || e.day > 0xFF) {
                return false;
            }
            // The year takes the top 16 bits, month and day 8 each, and the time the lowest 24, so
            // comparing keys compares the date first. 24.12.1996 18:05:09 becomes
            // 0x07CC0C1800120509.
            key = std::uint64_t{e.year} << 48 | std::uint64_t{e.month} << 40 |
                  std::uint64_t{e.day} << 32;
            // The time completes the date's key, so entries of one day are ordered by when they
            // began.
            [[fallthrough]];
        case Begin:
            if (e.startHour > 0xFF || e.startMinute > 0xFF || e.startSecond > 0xFF) {
                return false;
            }
            key = (m_sortColumn == Date ? key : 0) | std::uint64_t{e.startHour} << 16 |
                  std::uint64_t{e.startMinute} << 8 | e.startSecond;
            return true;
        case Duration:
            key = e.durationSeconds;
            return true;
        case Units:
            key = e.units;
            return true;
        // For example, -1 millionth becomes 0x7FFFFFFFFFFFFFFF, just below 0 at
        // 0x8000000000000000.
        case Costs:
            // Two's complement with the sign bit flipped orders as the signed value.
            key = static_cast<std::uint64_t>(e.costs.millionths()) ^ (std::uint64_t{1} << 63);
            return true;
        case Place:
            key = placeRank[e.place];
            return true;
        default:
            key = 0;
            return true;
        }
    };
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    std::vector<KeyedRow> keyed(m_rows.size());
    // The rows come in the order shown, not the file's: each is asked for a few rows ahead.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (i + kAhead < m_rows.size() && m_sortColumn != Info) {
            all.entries.prefetch(m_rows[i + kAhead]);
        }
        std::uint64_t key = 0;
        // The info's rank needs no look at the row itself.
        if (m_sortColumn == Info) {
            key = m_infoRank[m_rows[i]];
        } else if (!keyOf(all.entries[m_rows[i]], key)) {
            // One such value sends all rows to the field comparison. m_rows has not been changed
            // yet, so that sort starts from the same order.
            sortRowsByFields(placeRank);
            return;
        }
        // Descending is ascending over the complement; equal keys keep their order.
        keyed[i] = {descending ? ~key : key, m_rows[i]};
    }
    std::vector<KeyedRow> buffer;
    radixSort(keyed.data(), keyed.size(), buffer);
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        m_rows[i] = keyed[i].row;
    }
}

void LogEntriesModel::rankInfoTexts() {
    // The ranks are built once per log; setEntries empties them when the entries change.
    if (!m_infoRank.empty() || m_entries == nullptr) {
        return;
    }
    // Logs repeat their info texts: each distinct text is compared once, by bytes (collation
    // would take seconds over a million), and the entries get its rank.
    const LogEntries& all = *m_entries;
    // The views point into the log's text buffer, so no text is copied; they are used only within
    // this method.
    std::unordered_map<std::string_view, std::uint32_t> ids;
    std::vector<std::string_view> distinct;
    std::vector<std::uint32_t> textIds(all.entries.size());
    for (std::size_t i = 0; i < all.entries.size(); ++i) {
        const LogRow& e = all.entries[i];
        const std::string_view text(all.texts.constData() + e.infoOffset, e.infoSize);
        // A new text gets the next free id, a repeated one the id it already has. The texts "b",
        // "a", "b" get the ids 0, 1, 0, and after sorting the ranks 1, 0, 1.
        const auto [at, added] = ids.try_emplace(text, static_cast<std::uint32_t>(distinct.size()));
        if (added) {
            distinct.push_back(text);
        }
        textIds[i] = at->second;
    }
    std::vector<std::uint32_t> order(distinct.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [&distinct](std::uint32_t a, std::uint32_t b) { return distinct[a] < distinct[b]; });
    std::vector<std::uint32_t> rank(distinct.size());
    for (std::uint32_t r = 0; r < order.size(); ++r) {
        rank[order[r]] = r;
    }
    // Filled last: if memory runs out earlier, m_infoRank is still empty and the next sort by info
    // builds it afresh. It is indexed by entry, not by the row shown.
    m_infoRank.resize(textIds.size());
    for (std::size_t i = 0; i < textIds.size(); ++i) {
        m_infoRank[i] = rank[textIds[i]];
    }
}

void LogEntriesModel::sortRowsByFields(const std::vector<std::uint32_t>& placeRank) {
    const LogEntries& all = *m_entries;
    const auto compare = [&](const LogRow& a, const LogRow& b) {
        switch (m_sortColumn) {
        case Date:
            // Tied fields compare from left to right, so the month counts only within the same
            // year; a date that is equal falls through to the time.
            if (const int c =
                    threeWay(std::tie(a.year, a.month, a.day), std::tie(b.year, b.month, b.day))) {
                return c;
            }
            [[fallthrough]];
        case Begin:
            return threeWay(std::tie(a.startHour, a.startMinute, a.startSecond),
                            std::tie(b.startHour, b.startMinute, b.startSecond));
        case Duration:
            return threeWay(a.durationSeconds, b.durationSeconds);
        case Units:
            return threeWay(a.units, b.units);
        case Costs:
            return threeWay(a.costs, b.costs);
        case Place:
            return threeWay(placeRank[a.place], placeRank[b.place]);
        case Info: {
            // Bytes, not collation: a million texts must sort at once.
            const int c =
                std::memcmp(all.texts.constData() + a.infoOffset,
                            all.texts.constData() + b.infoOffset, std::min(a.infoSize, b.infoSize));
            return c != 0 ? c : threeWay(a.infoSize, b.infoSize);
        }
        default:
            return 0;
        }
    };
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = compare(all.entries[a], all.entries[b]);
        // Equal rows must compare false in both directions, which the strict signs ensure.
        // Negating the ascending test for descending order would break the sort's precondition.
        return descending ? c > 0 : c < 0;
    });
}

SummaryModel::SummaryModel(QString labelTitle, QObject* parent)
    : QAbstractTableModel(parent), m_labelTitle(std::move(labelTitle)) {}

void SummaryModel::setRows(std::vector<SummaryRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int SummaryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int SummaryModel::columnCount(const QModelIndex& parent) const {
    // The cases in data and headerData must cover the same five columns.
    return parent.isValid() ? 0 : 5;
}

QVariant SummaryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_rows.size()) {
        return {};
    }
    const SummaryRow& r = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(
            index.column() == 0 ? Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter));
    }
    // The last row is set in bold whatever it holds, so a row of totals has to be passed last.
    if (role == Qt::FontRole && static_cast<std::size_t>(index.row()) + 1 == m_rows.size()) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case 0:
        return r.label;
    case 1:
        return QString::number(r.calls);
    case 2:
        return durationText(r.seconds);
    case 3:
        return QString::number(r.units);
    case 4:
        return moneyText(r.costs);
    default:
        return {};
    }
}

QVariant SummaryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case 0:
        // The first column's heading comes from the constructor, so one class can serve different
        // groupings; the other headings are fixed.
        return m_labelTitle;
    case 1:
        return QStringLiteral("Gespräche");
    case 2:
        return QStringLiteral("Dauer");
    case 3:
        return QStringLiteral("Einheiten");
    case 4:
        return QStringLiteral("Kosten (DM)");
    default:
        return {};
    }
}
} // namespace varnoli
