/*
 * Gives the insight windows their common behaviour: roles and names for screen readers, page keys,
 * a name column that stays readable, and a place on the screen that is restored and saved. The
 * helpers work on widgets the caller has built and keep their state in those widgets, as a
 * property or as child objects that go with them. Placing and saving are counterparts: one sets
 * the frame's corner and the inner size, the other reads the same two back.
 */
#include "dialogs/insight_window_frame.h"

#include "platform/screen_fit.h"
#include "platform/template_window.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>
#include <algorithm>

namespace varnoli {

namespace {

// Title bar and borders, which the window's own size does not count.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

constexpr char kAccessibleRoleProperty[] = "varnoliAccessibleRole";

// Qt asks this factory about the objects it needs an accessible interface for. Null leaves the
// object to Qt's other factories, so widgets without the property keep their usual role.
QAccessibleInterface* accessibleWithRole(const QString& /*className*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    const QVariant role = widget->property(kAccessibleRoleProperty);
    return role.isValid() ? new QAccessibleWidget(widget, role.value<QAccessible::Role>())
                          : nullptr;
}

// Wraps round at both ends. Adding count keeps the remainder from going negative: from page 0 of 3
// a step of -1 gives (0 - 1 + 3) % 3 = 2. Without pages the division by zero is avoided.
void turnPage(QTabWidget* tabs, int step) {
    const int count = tabs->count();
    if (count > 0) {
        tabs->setCurrentIndex((tabs->currentIndex() + step + count) % count);
    }
}

// Sizes the name column whenever the view, its rows or a figure column change.
class NameColumnKeeper : public QObject {
public:
    NameColumnKeeper(QTableView* view, int column) : QObject(view), m_view(view), m_column(column) {
        // The viewport is watched rather than the view, as its width is what the columns share; it
        // also changes when a vertical scroll bar comes or goes.
        view->viewport()->installEventFilter(this);
        QHeaderView* header = view->horizontalHeader();
        // Fixed, so the user cannot drag this column and its width comes from fit().
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        // The name column's own change is passed over, because fit() itself causes it.
        connect(header, &QHeaderView::sectionResized, this, [this](int section) {
            if (section != m_column) {
                fit();
            }
        });
        connect(view->model(), &QAbstractItemModel::modelReset, this, &NameColumnKeeper::fit);
        // Models filled row by row, too.
        connect(view->model(), &QAbstractItemModel::rowsInserted, this, &NameColumnKeeper::fit);
        connect(view->model(), &QAbstractItemModel::rowsRemoved, this, &NameColumnKeeper::fit);
    }

    // The event is only observed: the base class's answer lets it go on to the viewport.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            fit();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Gives the name column the larger of two widths: the room left beside the figure columns, and
    // a floor made of the longest name, capped at ten line heights, plus one line height. With a
    // line height of 16, a longest name of 220 and figures of 280, the floor is 160 + 16 = 176: a
    // viewport of 500 gives 220, one of 400 would leave 120 and gives 176, so the table scrolls.
    void fit() {
        const QHeaderView* header = m_view->horizontalHeader();
        const QAbstractItemModel* model = m_view->model();
        const QFontMetrics fm = m_view->fontMetrics();
        int figures = 0;
        for (int c = 0; c < header->count(); ++c) {
            if (c != m_column) {
                figures += header->sectionSize(c);
            }
        }
        // The search starts with the heading, so an empty table still shows it.
        int longest = fm.horizontalAdvance(
            model->headerData(m_column, Qt::Horizontal, Qt::DisplayRole).toString());
        for (int r = 0; r < model->rowCount(); ++r) {
            // A row in bold (the cheapest tariff) is measured in bold.
            const QModelIndex index = model->index(r, m_column);
            const QVariant font = index.data(Qt::FontRole);
            const QFontMetrics rowMetrics = font.isValid() ? QFontMetrics(font.value<QFont>()) : fm;
            longest = std::max(longest, rowMetrics.horizontalAdvance(index.data().toString()));
        }
        const int floor = std::min(longest, fm.height() * 10) + fm.height();
        const int width = std::max(floor, m_view->viewport()->width() - figures);
        if (header->sectionSize(m_column) != width) {
            m_view->setColumnWidth(m_column, width);
        }
    }

    QTableView* m_view;
    int m_column;
};

} // namespace

// Call it once the view has its model, as the keeper connects to the model present at that moment.
// The keeper is a child of the view and is deleted with it.
void keepNameColumnReadable(QTableView* view, int column) {
    new NameColumnKeeper(view, column);
}

void showResult(QLabel* label, const QString& caption, const QString& text) {
    label->setText(text);
    // Without a result the caption stands alone, with no colon left over.
    label->setAccessibleName(text.isEmpty() ? caption : caption + QStringLiteral(": ") + text);
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    // The factory is installed at the first call and serves the whole process; what differs
    // between widgets is the property set below.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleWithRole);
        return true;
    }();
    (void)installed;
    widget->setProperty(kAccessibleRoleProperty, QVariant::fromValue(role));
}

void addPageKeys(QWidget* window, QTabWidget* tabs) {
    // Shift+Tab may arrive as Backtab or as Tab with Shift, so both forms are listed for stepping
    // back.
    const std::pair<QKeySequence, int> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
    for (const auto& [key, step] : keys) {
        auto* shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        // With tabs as the context object the connection ends when tabs is destroyed, so the
        // captured pointer is not used after that.
        QObject::connect(shortcut, &QShortcut::activated, tabs,
                         [tabs, step = step] { turnPage(tabs, step); });
    }
}

void leaveByTab(QAbstractItemView* view) {
    view->setTabKeyNavigation(false);
}

// The minimum is itself cut to the room before it is applied, so the result fits in any case. With
// 900 x 700 wanted and a minimum of 640 x 480, a room of 800 x 600 gives 800 x 600, and a room of
// 600 x 400 gives 600 x 400.
QSize fittedSize(QSize wanted, QSize minimum, const QRect& available, qreal devicePixelRatio) {
    const QSize room = windowRoom(available, devicePixelRatio);
    QSize size = wanted.boundedTo(room);
    return size.expandedTo(minimum.boundedTo(room));
}

void placeInsightWindow(QWidget* window, QSize wanted,
                        const std::optional<InsightWindowState>& saved) {
    const QSize minimum = window->minimumSizeHint();
    // A saved state without a positive size counts as no saved place.
    if (saved && saved->width > 0 && saved->height > 0) {
        const QRect frame(saved->x, saved->y, saved->width, saved->height);
        // The centre decides which screen the window belongs to. If it lies on none, as after a
        // monitor was removed, the window is centred below like a new one.
        if (QScreen* screen = QGuiApplication::screenAt(frame.center())) {
            const QRect available = screen->availableGeometry();
            const QSize size =
                fittedSize(frame.size(), minimum, available, screen->devicePixelRatio());
            window->resize(size);
            // On a screen from 0 to 1919 a window 800 wide may start at 1919 - 800 - 16 = 1103 at
            // most, so a saved x of 1500 becomes 1103. The inner maximum keeps the upper bound
            // from falling below the lower one, which std::clamp does not allow; a window that is
            // too large then starts at the left edge.
            const int x = std::clamp(
                frame.x(), available.left(),
                std::max(available.left(), available.right() - size.width() - kFrameWidth));
            const int y = std::clamp(
                frame.y(), available.top(),
                std::max(available.top(), available.bottom() - size.height() - kFrameHeight));
            window->move(x, y);
            return;
        }
    }
    QScreen* screen =
        window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    // With no screen to measure, the wanted size is taken as it is and the place is left to the
    // platform.
    if (screen == nullptr) {
        window->resize(wanted);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QSize size = fittedSize(wanted, minimum, available, screen->devicePixelRatio());
    window->resize(size);
    // Centred; where even the smallest size is too large, the title bar stays on the screen.
    window->move(available.x() + std::max(0, (available.width() - size.width() - kFrameWidth) / 2),
                 available.y() +
                     std::max(0, (available.height() - size.height() - kFrameHeight) / 2));
}

InsightWindowState withGeometryOf(const QWidget* window, InsightWindowState state) {
    // Native Wayland tells no window where it stands (it reads as the frame's offset, such
    // as -3, -30): the stored place stays for the next start under X11.
    if (!windowPlacementAvailable()) {
        return state;
    }
    // The corner is that of the frame but the size is the inner one, matching what move() and
    // resize() take when the window is placed again; mixing them would shift or grow it at every
    // start.
    const QPoint corner = window->frameGeometry().topLeft();
    state.x = corner.x();
    state.y = corner.y();
    state.width = window->width();
    state.height = window->height();
    return state;
}

} // namespace varnoli
