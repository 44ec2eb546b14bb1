#include "platform/template_window.h"

#include "platform/help.h"
#include "platform/screen_fit.h"
#include "res/ids.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <algorithm>
#include <climits>
#include <cmath>

namespace varnoli {

namespace {

Qt::Alignment horizontal(TextAlign align) {
    switch (align) {
    case TextAlign::Centre:
        return Qt::AlignHCenter;
    case TextAlign::Right:
        return Qt::AlignRight;
    case TextAlign::Left:
        break;
    }
    return Qt::AlignLeft;
}

// The application's colours for every role, marked as set so that nothing is inherited
// from a coloured parent.
QPalette systemPalette(const QWidget* w) {
    const QPalette app = QApplication::palette(w);
    QPalette p;
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto group = static_cast<QPalette::ColorGroup>(g);
            const auto role = static_cast<QPalette::ColorRole>(r);
            p.setBrush(group, role, app.brush(group, role));
        }
    }
    return p;
}

// A group box as the templates mean it: the rectangle is the frame, the title stands at its
// top with the frame's top line through the middle of the text, so title, frame and the
// controls inside never cross; the inside is the window's own colour, not a tinted panel.
class TemplateGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const QFontMetrics fm(font());
        const QString text = title();
        const int lineY = text.isEmpty() ? 0 : fm.height() / 2;
        const QRect frame = rect().adjusted(0, lineY, -1, -1);
        // Etched, as the old group boxes were: a dark line with a light one beside it.
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.adjusted(1, 1, 0, 0));
        // A field inside that changes every second repaints the box under it: the title is
        // laid out only when the patch reaches its band.
        if (text.isEmpty() || event->rect().top() >= fm.height()) {
            return;
        }
        const int pad = std::max(2, fm.averageCharWidth() / 2);
        const QRect textRect(2 * pad + 2, 0, fm.horizontalAdvance(text) + 2 * pad, fm.height());
        painter.fillRect(textRect, palette().color(QPalette::Window));
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        painter.drawText(textRect, Qt::AlignCenter, text);
    }
};

// The accessible side of GroupRadioButton: Qt names a checkable button that is not auto-exclusive
// a check box, but these are exclusive through their button group.
class GroupRadioAccessible : public QAccessibleWidget {
public:
    explicit GroupRadioAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return QString(button()->text()).remove(QLatin1Char('&'));
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction() || name == toggleAction()) {
            if (button()->isEnabled()) {
                button()->click();
            }
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* groupRadioFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(GroupRadioButton::staticMetaObject.className()) && object &&
        object->isWidgetType()) {
        return new GroupRadioAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

// Alt with a letter is a menu's or a button's mnemonic; one that nothing answers must not end
// up as text in the field (where it would go into the log).
bool isUnansweredMnemonic(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    // Ctrl+Alt is AltGr on some keyboards, which types '@' or '{'.
    return (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && !key->text().isEmpty() &&
           key->text().at(0).isPrint();
}

} // namespace

GroupRadioButton::GroupRadioButton(const QString& text, QWidget* parent)
    : QRadioButton(text, parent) {
    static const bool installed = [] {
        QAccessible::installFactory(groupRadioFactory);
        return true;
    }();
    (void)installed;
}

DialogUnits DialogUnits::forFont(const QFont& font) {
    const QFontMetricsF fm(font);
    // The average as the old dialog units measured it, over the letters; the font's own
    // average (QFontMetrics::averageCharWidth) is often far narrower than real text.
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DialogUnits u;
    u.cx = std::max(1.0, fm.horizontalAdvance(letters) / letters.size()) / 4.0;
    u.cy = std::max(1.0, fm.height()) / 8.0;
    return u;
}

int DialogUnits::toPixelsX(int units) const {
    return static_cast<int>(std::lround(units * cx));
}

int DialogUnits::toPixelsY(int units) const {
    return static_cast<int>(std::lround(units * cy));
}

QRect DialogUnits::toPixels(int x, int y, int width, int height, int clientHeight) const {
    // Edges are rounded, not sizes, so that controls meeting in units meet in pixels.
    const int left = toPixelsX(x);
    const int right = toPixelsX(x + width);
    const int top = toPixelsY(clientHeight - y - height);
    const int bottom = toPixelsY(clientHeight - y);
    return QRect(left, top, right - left, bottom - top);
}

QFont templateFont(const DialogTemplate& tmpl, const QFont& fallback) {
    // "<points>.<face>"; the old bitmap faces are gone, so the size is kept and the face
    // becomes the fallback's sans-serif family.
    const qsizetype dot = tmpl.font.indexOf(QLatin1Char('.'));
    if (dot <= 0) {
        return fallback;
    }
    bool ok = false;
    const int points = tmpl.font.left(dot).toInt(&ok);
    if (!ok || points <= 0 || points > 72) {
        return fallback;
    }
    QFont font = fallback;
    font.setPointSize(points);
    return font;
}

TemplateWidget::TemplateWidget(DialogTemplate tmpl, QWidget* parent)
    : QWidget(parent), m_template(std::move(tmpl)) {
    setFont(templateFont(m_template, font()));
    m_units = DialogUnits::forFont(font());

    // A control reaching above the template's height (the compact strip's frame) still shows.
    m_clientHeight = m_template.height;
    for (const ControlTemplate& c : m_template.controls) {
        if (c.hasSize()) {
            m_clientHeight = std::max(m_clientHeight, c.y + c.height);
        }
    }
    setFixedSize(m_units.toPixelsX(m_template.width), m_units.toPixelsY(m_clientHeight));

    if (m_template.background) {
        QPalette p = palette();
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
            p.setColor(role, *m_template.background);
        }
        setPalette(p);
        setAutoFillBackground(true);
    }

    int group = 0;
    QHash<int, QButtonGroup*> groups;
    for (const ControlTemplate& c : m_template.controls) {
        if (c.flags.group) {
            ++group;
        }
        QWidget* w = createControl(c);
        w->setObjectName(QString::number(c.id));
        setUpControl(w, c);
        place(w, c);
        if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            // Siblings would all be one auto-exclusive set; the template's groups decide.
            radio->setAutoExclusive(false);
            QButtonGroup*& g = groups[group];
            if (!g) {
                g = new QButtonGroup(this);
                g->setExclusive(true);
            }
            g->addButton(radio, c.id);
            radio->installEventFilter(this);
            if (c.id != 0) {
                m_radioGroups.insert(c.id, g);
            }
        }
        if (c.id != 0 && !m_controls.contains(c.id)) {
            m_controls.insert(c.id, w);
        }
        m_all.append(w);
    }
    keepLabelsOffTheirFields();
    nameComboBoxesByTheirLabels();
    // Group boxes only frame; they must not cover the controls drawn inside them.
    for (QWidget* w : m_all) {
        if (qobject_cast<QGroupBox*>(w)) {
            w->lower();
        }
    }
}

void TemplateWidget::setUpControl(QWidget* w, const ControlTemplate& c) {
    if (!c.accessibleName.isEmpty()) {
        w->setAccessibleName(c.accessibleName);
        // The open list is a list of its own to a screen reader.
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            combo->view()->setAccessibleName(c.accessibleName);
        }
    }
    if (c.kind == ControlKind::EntryField) {
        w->installEventFilter(this);
    }
    if (c.flags.systemColours && m_template.background) {
        w->setPalette(systemPalette(w));
    }
    if (c.foreground) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, *c.foreground);
        p.setColor(QPalette::Text, *c.foreground);
        p.setColor(QPalette::ButtonText, *c.foreground);
        w->setPalette(p);
    }
    if (c.flags.noTabStop) {
        w->setFocusPolicy(Qt::ClickFocus);
    }
    // A display field without a tab stop is surface: no focus, no selected text.
    if (c.kind == ControlKind::EntryField && c.flags.readOnly && !c.flags.tabStop) {
        w->setFocusPolicy(Qt::NoFocus);
    }
}

// A reader says a combo box's current item as its name; what the box is for comes from
// the label it is labelled by, the static text with its name.
void TemplateWidget::nameComboBoxesByTheirLabels() {
    for (QWidget* w : m_all) {
        auto* combo = qobject_cast<QComboBox*>(w);
        if (combo == nullptr || combo->accessibleName().isEmpty()) {
            continue;
        }
        const QString caption = combo->accessibleName() + QLatin1Char(':');
        for (QWidget* other : m_all) {
            auto* label = qobject_cast<QLabel*>(other);
            if (label != nullptr && label->buddy() == nullptr &&
                QString(label->text()).remove(QLatin1Char('&')) == caption) {
                label->setBuddy(combo);
                break;
            }
        }
    }
}

QButtonGroup* TemplateWidget::radioGroupOf(int id) const {
    return m_radioGroups.value(id);
}

bool TemplateWidget::eventFilter(QObject* watched, QEvent* event) {
    if (qobject_cast<QLineEdit*>(watched) != nullptr && isUnansweredMnemonic(event)) {
        return true;
    }
    auto* radio = qobject_cast<QRadioButton*>(watched);
    QButtonGroup* group = radio != nullptr ? radio->group() : nullptr;
    if (group == nullptr) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        QAbstractButton* checked = group->checkedButton();
        if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && checked &&
            checked != radio && checked->isEnabled() && checked->isVisible()) {
            checked->setFocus(reason);
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool back = key->key() == Qt::Key_Backtab ||
                          (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if ((key->key() == Qt::Key_Tab || back) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // The next control outside the group, in the direction of the key.
            QWidget* w = radio;
            for (int guard = 0; guard < 1000; ++guard) {
                w = back ? w->previousInFocusChain() : w->nextInFocusChain();
                if (w == nullptr || w == radio) {
                    break;
                }
                auto* button = qobject_cast<QAbstractButton*>(w);
                const bool inGroup = button != nullptr && button->group() == group;
                if (!inGroup && w->window() == window() && w->isEnabled() && w->isVisible() &&
                    (w->focusPolicy() & Qt::TabFocus)) {
                    w->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
                    return true;
                }
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* TemplateWidget::createControl(const ControlTemplate& c) {
    switch (c.kind) {
    case ControlKind::StaticText: {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setText(c.text);
        label->setWordWrap(c.flags.wordBreak);
        label->setAlignment(horizontal(c.align) |
                            (c.flags.wordBreak ? Qt::AlignTop : Qt::AlignVCenter));
        return label;
    }
    case ControlKind::GroupBox:
        return new TemplateGroupBox(c.text, this);
    case ControlKind::EntryField: {
        auto* edit = new QLineEdit(this);
        edit->setMaxLength(c.textLimit);
        edit->setText(c.text);
        edit->setReadOnly(c.flags.readOnly);
        edit->setAlignment(horizontal(c.align) | Qt::AlignVCenter);
        // Read-only display fields have no border unless the template asks for one; a field
        // the user types into always shows where it is.
        edit->setFrame(c.flags.margin || !c.flags.readOnly);
        return edit;
    }
    case ControlKind::RadioButton:
        return new GroupRadioButton(c.text, this);
    case ControlKind::CheckBox:
        return new QCheckBox(c.text, this);
    case ControlKind::PushButton: {
        auto* button = new QPushButton(c.text, this);
        // Only a button made the default answers Enter; Qt would otherwise promote the first
        // button of a dialog without one (Enter in a field would then press, say, "Löschen").
        button->setAutoDefault(false);
        button->setDefault(c.flags.defaultButton);
        const int id = c.id;
        if (c.flags.helpButton) {
            connect(button, &QPushButton::clicked, this, [this] { emit helpRequested(); });
        } else {
            connect(button, &QPushButton::clicked, this, [this, id] { emit command(id); });
        }
        return button;
    }
    case ControlKind::ListBox: {
        auto* list = new QListWidget(this);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setHorizontalScrollBarPolicy(c.flags.horizontalScroll ? Qt::ScrollBarAsNeeded
                                                                    : Qt::ScrollBarAlwaysOff);
        list->setUniformItemSizes(true);
        return list;
    }
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(this);
        combo->setEditable(false);
        return combo;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(this);
        label->setAlignment(Qt::AlignCenter);
        label->setPixmap(programIcon().pixmap(32, 32));
        return label;
    }
    }
    return new QWidget(this);
}

void TemplateWidget::place(QWidget* w, const ControlTemplate& c) {
    const QFontMetricsF fm(w->font());
    if (!c.hasSize()) {
        // The size of its text, standing on (x, y).
        const int textWidth = static_cast<int>(std::ceil(fm.horizontalAdvance(c.text)));
        QSize size;
        if (c.kind == ControlKind::StaticText) {
            size = QSize(textWidth, static_cast<int>(std::ceil(fm.height())));
        } else if (c.kind == ControlKind::PushButton) {
            size = QSize(textWidth + m_units.toPixelsX(8), m_units.toPixelsY(12));
        } else {
            size = w->sizeHint();
        }
        const int bottom = m_units.toPixelsY(m_clientHeight - c.y);
        w->setGeometry(m_units.toPixelsX(c.x), bottom - size.height(), size.width(), size.height());
        return;
    }
    QRect r = m_units.toPixels(c.x, c.y, c.width, c.height, m_clientHeight);
    if (c.kind == ControlKind::EntryField) {
        auto* edit = static_cast<QLineEdit*>(w);
        if (edit->hasFrame()) {
            // The old border was drawn around the given rectangle, not inside it.
            const int need = static_cast<int>(std::ceil(fm.height())) + 6;
            const int grow = std::max(0, need - r.height());
            r.adjust(-3, -grow / 2, 3, grow - grow / 2);
        }
    } else if (c.kind == ControlKind::RadioButton || c.kind == ControlKind::CheckBox) {
        // The indicator here is wider than the old one; the text must not be cut.
        r.setWidth(std::max(r.width(), w->sizeHint().width()));
    } else if (c.kind == ControlKind::ComboBox) {
        // The template's height includes the open list; the closed box sits at its top.
        r.setHeight(w->sizeHint().height());
    }
    w->setGeometry(r);
}

void TemplateWidget::keepLabelsOffTheirFields() {
    // This font runs wider than the one the templates were laid out for, so a label sized to
    // its text can reach the field after it. The field then starts one letter's width later
    // and keeps its right edge, so whatever follows on the row stays where it was.
    const int gap = m_units.toPixelsX(4);
    for (qsizetype i = 0; i < m_all.size(); ++i) {
        const ControlTemplate& label = m_template.controls[static_cast<std::size_t>(i)];
        if (label.kind != ControlKind::StaticText || label.hasSize()) {
            continue;
        }
        const QRect text = m_all[i]->geometry();
        QWidget* next = nullptr;
        for (qsizetype j = 0; j < m_all.size(); ++j) {
            const QRect r = m_all[j]->geometry();
            const bool onRow = r.top() <= text.bottom() && r.bottom() >= text.top();
            if (j != i && onRow && r.left() > text.left() &&
                m_template.controls[static_cast<std::size_t>(j)].kind != ControlKind::GroupBox &&
                (next == nullptr || r.left() < next->geometry().left())) {
                next = m_all[j];
            }
        }
        if (qobject_cast<QLineEdit*>(next) == nullptr) {
            continue;
        }
        QRect field = next->geometry();
        const int left = text.right() + 1 + gap;
        if (field.left() < left && left < field.right() - 2 * gap) {
            field.setLeft(left);
            next->setGeometry(field);
        }
    }
}

TemplateDialog::TemplateDialog(DialogTemplate tmpl, QWidget* owner)
    : QDialog(owner, windowFlagsFor(tmpl.frame, Qt::Dialog)) {
    setFrameTitle(this, tmpl.title);
    m_client = new TemplateWidget(std::move(tmpl), this);
    m_client->move(0, 0);
    setFixedSize(m_client->size());
    // A screen too small for the template at this scale gets a dialog that fits it, with the
    // controls scrolling inside.
    const QScreen* screen = owner != nullptr && owner->screen() != nullptr
                                ? owner->screen()
                                : QGuiApplication::primaryScreen();
    const QSize room = screen != nullptr
                           ? windowRoom(screen->availableGeometry(), screen->devicePixelRatio())
                           : m_client->size();
    if (m_client->width() > room.width() || m_client->height() > room.height()) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("templateScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidget(m_client);
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
        const QSize size = (m_client->size() + QSize(m_client->height() > room.height() ? bar : 0,
                                                     m_client->width() > room.width() ? bar : 0))
                               .boundedTo(room);
        scroll->setGeometry(QRect(QPoint(0, 0), size));
        setFixedSize(size);
    }
    if (m_client->dialogTemplate().icon != 0) {
        setProgramIcon(this);
    }

    connect(m_client, &TemplateWidget::command, this, [this](int id) {
        emit command(id);
        onCommand(id);
    });
    connect(m_client, &TemplateWidget::helpRequested, this,
            [this] { emit helpRequested(helpPanel()); });
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    f1->setContext(Qt::WindowShortcut);
    connect(f1, &QShortcut::activated, this, [this] { emit helpRequested(helpPanel()); });
    connect(this, &TemplateDialog::helpRequested, this, [this](int panel) {
        if (m_help != nullptr) {
            m_help->showHelpPanel(panel);
        }
    });

    placeWindow(this, m_client->dialogTemplate(), owner);
}

TemplateDialog::TemplateDialog(int templateId, QWidget* owner)
    : TemplateDialog(loadDialogTemplate(templateId).value_or(DialogTemplate{}), owner) {}

void TemplateDialog::reject() {
    const int id = m_cancelCommand;
    emit command(id);
    onCommand(id);
}

void TemplateDialog::onCommand(int id) {
    // As the old default dialog procedure: any command ends the dialog with its id.
    dismiss(id);
}

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
        QDialog::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // A focused button is pressed, as in the old dialogs; else the template's default.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        if (focused && focused->isEnabled()) {
            focused->click();
            return;
        }
        for (QWidget* w : m_client->allControls()) {
            auto* button = qobject_cast<QPushButton*>(w);
            if (button && button->isDefault()) {
                if (button->isEnabled()) {
                    button->click();
                }
                return;
            }
        }
        emit command(ids::DID_OK);
        onCommand(ids::DID_OK);
        return;
    }
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

Qt::WindowFlags windowFlagsFor(const FrameFlags& frame, Qt::WindowFlags base) {
    Qt::WindowFlags flags = base | Qt::CustomizeWindowHint;
    if (frame.titleBar) {
        flags |= Qt::WindowTitleHint;
    }
    if (frame.systemMenu) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if (frame.minimizeButton) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    return flags;
}

void placeWindow(QWidget* window, const DialogTemplate& tmpl, const QWidget* owner) {
    const DialogUnits units = DialogUnits::forFont(templateFont(tmpl, window->font()));
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect frame = window->frameGeometry();
    QPoint bottomLeft;
    if (tmpl.frame.alignScreen || !owner || !owner->isWindow()) {
        bottomLeft = screen->geometry().bottomLeft();
    } else {
        bottomLeft = owner->frameGeometry().bottomLeft();
    }
    const int left = bottomLeft.x() + units.toPixelsX(tmpl.x);
    const int bottom = bottomLeft.y() - units.toPixelsY(tmpl.y);
    QRect target(QPoint(left, bottom - frame.height() + 1), frame.size());
    window->move(keptOnScreen(target.left(), target.top(), target.size()));
}

namespace {

int clampedToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

std::int64_t primaryBottom() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? std::int64_t{screen->geometry().y()} + screen->geometry().height() : 0;
}

} // namespace

QPoint bottomLeftOf(const QRect& frame) {
    return {frame.x(), clampedToInt(primaryBottom() - (std::int64_t{frame.y()} + frame.height()))};
}

QPoint topLeftForBottomLeft(std::int64_t x, std::int64_t y, const QSize& size) {
    return keptOnScreen(x, primaryBottom() - y - size.height(), size);
}

QPoint keptOnScreen(std::int64_t left, std::int64_t top, const QSize& size) {
    const QRect wanted(clampedToInt(left), clampedToInt(top), size.width(), size.height());
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(wanted)) {
            return wanted.topLeft();
        }
    }
    const QScreen* screen = QGuiApplication::screenAt(wanted.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return wanted.topLeft();
    }
    const QRect avail = screen->availableGeometry();
    const std::int64_t maxLeft =
        std::max<std::int64_t>(avail.x(), std::int64_t{avail.x()} + avail.width() - size.width());
    const std::int64_t maxTop =
        std::max<std::int64_t>(avail.y(), std::int64_t{avail.y()} + avail.height() - size.height());
    return {clampedToInt(std::clamp<std::int64_t>(left, avail.x(), maxLeft)),
            clampedToInt(std::clamp<std::int64_t>(top, avail.y(), maxTop))};
}

bool windowPlacementAvailable() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QString noPlacementReason() {
    return QString::fromUtf8("Unter Wayland nicht verfügbar: dort kann ein Programm sein Fenster "
                             "nicht im Vordergrund halten. Varnoli unter X11 (Xwayland) kann es.");
}

void setFrameTitle(QWidget* window, const QString& title) {
    window->setWindowTitle(title.isEmpty() ? QStringLiteral(" ") : title);
}

void setProgramIcon(QWidget* window) {
    window->setWindowIcon(programIcon());
}

QIcon programIcon() {
    // Every size that is compiled in, so that the window system picks the one it shows. Read
    // as PNG outright: an icon made from the files lets every image format plugin look at
    // them first, which loads all of those plugins (and what they link) into the program.
    // Up to 128 px: what a window manager draws and reads. The 256 px one the desktop takes
    // from the icon theme, by the name in the desktop entry its window matches, and holding
    // and sending it would cost the window three times the rest.
    static const QIcon icon = [] {
        QIcon all;
        for (const int size : {16, 22, 24, 32, 48, 64, 128}) {
            QImageReader reader(QStringLiteral(":/icons/varnoli-%1.png").arg(size), "png");
            reader.setAutoDetectImageFormat(false);
            const QImage image = reader.read();
            if (!image.isNull()) {
                all.addPixmap(QPixmap::fromImage(image, Qt::NoFormatConversion));
            }
        }
        return all;
    }();
    return icon;
}

} // namespace varnoli
