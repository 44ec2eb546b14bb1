#include "platform/caret_blink.h"
#include "testing/fakes.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

using namespace varnoli;

namespace {

// A window with two line edits, a spin box and a button, the first edit focused, and a
// blinker on a hand-fired tick. Qt's own blinking is off, as in the program.
class CaretBlinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_flashBefore = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        auto* layout = new QVBoxLayout(&m_window);
        m_first = new QLineEdit(QStringLiteral("Hallo Welt"), &m_window);
        m_second = new QLineEdit(QStringLiteral("Zweites Feld"), &m_window);
        m_spin = new QSpinBox(&m_window);
        m_button = new QPushButton(QStringLiteral("Starten"), &m_window);
        for (QWidget* w : std::vector<QWidget*>{m_first, m_second, m_spin, m_button}) {
            layout->addWidget(w);
        }
        m_window.show();
        m_window.activateWindow();
        QApplication::setActiveWindow(&m_window);
        m_first->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }

    void TearDown() override {
        m_blink.reset();
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashBefore);
    }

    CaretBlink& blink(int flashMs) {
        m_blink = std::make_unique<CaretBlink>(m_tick, flashMs);
        return *m_blink;
    }

    // The covered states seen over n ticks.
    std::vector<bool> hiddenOver(int n) {
        std::vector<bool> seen;
        for (int i = 0; i < n; ++i) {
            m_tick.fire();
            seen.push_back(m_blink->caretHidden());
        }
        return seen;
    }

    static QImage look(QWidget* w) {
        QApplication::processEvents();
        return w->grab().toImage();
    }

    FakeTimerSource m_tick;
    QWidget m_window;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_second = nullptr;
    QSpinBox* m_spin = nullptr;
    QPushButton* m_button = nullptr;
    std::unique_ptr<CaretBlink> m_blink;
    int m_flashBefore = 0;
};

TEST_F(CaretBlinkTest, TheDesktopsFlashTimeSetsWholeSecondPhasesAndZeroKeepsTheCaretSteady) {
    m_tick.start(1000);
    struct Case {
        int flashMs;
        std::vector<bool> hidden; // after each tick; the focus coming in holds the first
    };
    const std::vector<Case> cases{
        {1000, {false, true, false, true}}, {500, {false, true, false, true}},
        {2000, {false, true, false, true}}, {4000, {false, false, true, true, false, false}},
        {0, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        blink(c.flashMs);
        EXPECT_EQ(hiddenOver(static_cast<int>(c.hidden.size())), c.hidden)
            << "flash time " << c.flashMs;
    }
}

TEST_F(CaretBlinkTest, TheCoverHidesExactlyTheCaretWhereverItStands) {
    m_tick.start(1000);
    blink(1000);
    // The letters beside the caret keep their edges; a text longer than the field scrolls.
    const QString longText = QStringLiteral("Anruf bei Familie Mustermann in Köln, 0221 998877");
    const std::vector<std::pair<QString, int>> cases{
        {QStringLiteral("Hallo Welt"), 0},
        {QStringLiteral("Hallo Welt"), 4},
        {QStringLiteral("Hallo Welt"), 10},
        {longText, static_cast<int>(longText.size())},
        {longText, 30},
    };
    for (const auto& [text, position] : cases) {
        m_first->setText(text);
        m_first->setCursorPosition(position);
        // Read-only, the edit draws everything but the caret.
        m_first->setReadOnly(true);
        const QImage without = look(m_first);
        m_first->setReadOnly(false);
        const QImage with = look(m_first);
        ASSERT_NE(with, without) << "no caret drawn at " << position;
        // The move holds the caret on for one more tick.
        m_tick.fire();
        m_tick.fire();
        ASSERT_TRUE(m_blink->caretHidden());
        EXPECT_EQ(look(m_first), without) << "caret at " << position;
        m_tick.fire();
        EXPECT_EQ(look(m_first), with) << "caret at " << position;
    }
}

TEST_F(CaretBlinkTest, TypingOrMovingShowsTheCaretAtOnceAndKeepsItForAWholeSecond) {
    m_tick.start(1000);
    blink(1000);
    const std::vector<std::function<void()>> changes{
        [this] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(m_first, &press);
        },
        [this] { m_first->setCursorPosition(2); },
        [this] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
            QApplication::sendEvent(m_first, &press);
        },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        while (!m_blink->caretHidden()) {
            m_tick.fire();
        }
        changes[i]();
        EXPECT_FALSE(m_blink->caretHidden()) << "change " << i;
        EXPECT_EQ(hiddenOver(3), (std::vector<bool>{false, true, false})) << "change " << i;
    }
}

// Showing or hiding a child under the pointer makes Qt ask the X server where the pointer is
// and wait for the answer; the blink only repaints.
TEST_F(CaretBlinkTest, BlinkingShowsAndHidesNoWidget) {
    struct CountShowHide : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
                ++count;
            }
            return false;
        }
        int count = 0;
    } counter;
    m_tick.start(1000);
    blink(1000);
    QWidget* cover = m_first->findChild<QWidget*>();
    ASSERT_NE(cover, nullptr);
    cover->installEventFilter(&counter);
    EXPECT_EQ(hiddenOver(6), (std::vector<bool>{false, true, false, true, false, true}));
    look(m_first);
    EXPECT_EQ(counter.count, 0);
}

TEST_F(CaretBlinkTest, TheBlinkFollowsTheFocusToEditsAndSpinBoxesOnly) {
    m_tick.start(1000);
    CaretBlink& b = blink(1000);
    EXPECT_EQ(b.edit(), m_first);
    m_tick.fire(2);
    ASSERT_TRUE(b.caretHidden());

    // Not by Tab, which selects the whole text, and a selection shows no caret.
    m_second->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(b.edit(), m_second);
    // The edit left behind shows nothing of the cover, the new one starts on.
    EXPECT_EQ(m_first->findChildren<QWidget*>().size(), 0);
    // The focus coming in counts as a move: on for one tick more.
    EXPECT_FALSE(b.caretHidden());
    EXPECT_EQ(hiddenOver(2), (std::vector<bool>{false, true}));

    m_spin->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_NE(b.edit(), nullptr);
    EXPECT_EQ(b.edit()->parentWidget(), m_spin);

    m_button->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(b.edit(), nullptr);
    EXPECT_EQ(hiddenOver(2), (std::vector<bool>{false, false}));
}

TEST_F(CaretBlinkTest, NoCoverWhereTheEditShowsNoBar) {
    m_tick.start(1000);
    blink(1000);
    const std::vector<std::pair<const char*, std::function<void(bool)>>> cases{
        {"read-only", [this](bool on) { m_first->setReadOnly(on); }},
        {"selection", [this](bool on) { on ? m_first->selectAll() : m_first->deselect(); }},
        {"input mask",
         [this](bool on) { m_first->setInputMask(on ? QStringLiteral("AAAAAAAAAA") : QString()); }},
        {"placeholder",
         [this](bool on) {
             m_first->setText(on ? QString() : QStringLiteral("Hallo Welt"));
             m_first->setPlaceholderText(on ? QStringLiteral("Info") : QString());
         }},
    };
    for (const auto& [name, set] : cases) {
        set(true);
        EXPECT_EQ(hiddenOver(3), (std::vector<bool>{false, false, false})) << name;
        set(false);
        EXPECT_TRUE(hiddenOver(3) != (std::vector<bool>{false, false, false})) << name;
    }
}

TEST(CaretBlinkTakeOver, ReturnsTheDesktopsFlashTimeAndStopsQtsBlinking) {
    QStyleHints* hints = QGuiApplication::styleHints();
    const int before = hints->cursorFlashTime();
    hints->setCursorFlashTime(1200);
    EXPECT_EQ(CaretBlink::takeOverFlashTime(), 1200);
    EXPECT_EQ(hints->cursorFlashTime(), 0);
    hints->setCursorFlashTime(before);
}

} // namespace
