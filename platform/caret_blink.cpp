#include "platform/caret_blink.h"

#include "platform/timers.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QTextLayout>
#include <QWidget>
#include <cmath>

namespace varnoli {

namespace {

// Qt's line edit reports its caret rectangle this many pixels wider on the left of the bar.
constexpr int kCaretRectLeftPad = 5;

// Paints what the edit shows under its caret's bar, without the bar: the base colour and the
// slice of the text that the bar covers, laid out as the edit lays it out, so that the edges of
// the letters on either side stay as they are. It stays shown and only paints nothing while
// the bar shows: showing a child under the pointer makes Qt ask the X server where it is.
class CaretCover : public QWidget {
public:
    explicit CaretCover(QLineEdit* edit) : QWidget(edit), m_edit(edit) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    void setCovering(bool covering) {
        if (covering != m_covering) {
            m_covering = covering;
            update();
        }
    }

    void place() {
        const QRect r = m_edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int width =
            std::max(1, m_edit->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, m_edit));
        m_layout.setText(m_edit->displayText());
        m_layout.setFont(m_edit->font());
        QTextOption option = m_layout.textOption();
        option.setTextDirection(m_edit->layoutDirection());
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        QTextLine line = m_layout.createLine();
        m_layout.endLayout();
        m_caretX = line.isValid() ? qRound(line.cursorToX(m_edit->cursorPosition())) : 0;
        setGeometry(r.x() + kCaretRectLeftPad, r.y(), width, r.height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_covering) {
            return;
        }
        QPainter painter(this);
        const QPalette& palette = m_edit->palette();
        painter.fillRect(rect(), palette.brush(QPalette::Active, QPalette::Base));
        painter.setPen(palette.color(QPalette::Active, QPalette::Text));
        m_layout.draw(&painter, QPointF(-m_caretX, 0));
    }

private:
    QLineEdit* m_edit;
    QTextLayout m_layout;
    int m_caretX = 0;
    bool m_covering = false;
};

// The line edit that shows the caret of the focused widget: spin boxes and editable combo
// boxes keep the focus themselves and hand it on to their edit.
QLineEdit* caretEdit(QWidget* focused) {
    if (focused == nullptr) {
        return nullptr;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(focused)) {
        return edit;
    }
    if (qobject_cast<QAbstractSpinBox*>(focused) != nullptr ||
        qobject_cast<QComboBox*>(focused) != nullptr) {
        return focused->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    }
    return nullptr;
}

} // namespace

int CaretBlink::takeOverFlashTime() {
    QStyleHints* hints = QGuiApplication::styleHints();
    const int desktop = hints->cursorFlashTime();
    hints->setCursorFlashTime(0);
    return desktop;
}

CaretBlink::CaretBlink(TimerSource& tick, int flashMs, QObject* parent) : QObject(parent) {
    if (flashMs > 0) {
        m_phaseSeconds = std::max(1, static_cast<int>(std::lround(flashMs / 2000.0)));
    }
    connect(&tick, &TimerSource::timeout, this, &CaretBlink::tick);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { follow(now); });
    follow(QApplication::focusWidget());
}

CaretBlink::~CaretBlink() {
    follow(nullptr);
}

bool CaretBlink::caretHidden() const {
    return m_cover != nullptr && m_off;
}

void CaretBlink::follow(QWidget* focused) {
    QLineEdit* edit = m_phaseSeconds > 0 ? caretEdit(focused) : nullptr;
    if (edit == m_edit) {
        return;
    }
    if (m_edit != nullptr) {
        m_edit->removeEventFilter(this);
        disconnect(m_edit, nullptr, this, nullptr);
    }
    delete m_cover.data();
    m_edit = edit;
    if (edit == nullptr) {
        return;
    }
    edit->installEventFilter(this);
    // Whatever moves the caret or changes what lies under it shows it at once.
    connect(edit, &QLineEdit::cursorPositionChanged, this, &CaretBlink::showCaret);
    connect(edit, &QLineEdit::textChanged, this, &CaretBlink::showCaret);
    connect(edit, &QLineEdit::selectionChanged, this, &CaretBlink::showCaret);
    auto* cover = new CaretCover(edit);
    cover->show();
    m_cover = cover;
    // The focus coming in counts as a move.
    showCaret();
}

void CaretBlink::tick() {
    if (m_edit == nullptr || m_cover == nullptr) {
        return;
    }
    if (++m_elapsed < m_phaseSeconds) {
        return;
    }
    m_elapsed = 0;
    if (m_off) {
        m_off = false;
        static_cast<CaretCover*>(m_cover.data())->setCovering(false);
    } else {
        hideCaret();
    }
}

void CaretBlink::hideCaret() {
    // No caret to hide: a read-only edit draws none, and a selection shows where one types.
    // Nor under a placeholder, which the cover would not show, or in an edit with an input
    // mask, which marks the place with a highlighted letter instead of a bar.
    if (m_edit->isReadOnly() || m_edit->hasSelectedText() || !m_edit->isEnabled() ||
        !m_edit->inputMask().isEmpty() ||
        (m_edit->text().isEmpty() && !m_edit->placeholderText().isEmpty())) {
        return;
    }
    m_off = true;
    auto* cover = static_cast<CaretCover*>(m_cover.data());
    cover->place();
    cover->raise();
    cover->setCovering(true);
}

void CaretBlink::showCaret() {
    m_off = false;
    // One tick more than a phase: on for at least a whole second after the change.
    m_elapsed = -1;
    if (m_cover != nullptr) {
        static_cast<CaretCover*>(m_cover.data())->setCovering(false);
    }
}

bool CaretBlink::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::Resize:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            showCaret();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace varnoli
