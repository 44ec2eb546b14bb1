#include "platform/template_widget.h"

#include "platform/window_frame.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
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

} // namespace varnoli
