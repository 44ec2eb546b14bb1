// Building windows from templates: geometry, groups, fields, commands and keys.

#include "platform/template_window.h"
#include "res/ids.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace varnoli;

namespace {

// A template that does not parse fails the test with the parser's own message, and an empty
// template comes back so that the caller runs on instead of reading an empty optional.
DialogTemplate parsed(const char* json) {
    QString error;
    auto t = parseDialogTemplate(json, &error);
    EXPECT_TRUE(t) << error.toStdString();
    return t.value_or(DialogTemplate{});
}

DialogTemplate mainTemplate() {
    return *loadDialogTemplate(ids::main::Dialog);
}

// sendEvent delivers at once, so the widget has handled the key by the time this returns and the
// event can live on the stack.
void press(QWidget* w, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// Records what reaches the window procedure; ends only on the ids it is told to.
class RecordingDialog : public TemplateDialog {
public:
    using TemplateDialog::TemplateDialog;
    std::vector<int> commands;

protected:
    // The id is recorded before the base class acts on it, so a command that ends the dialog is in
    // the list too.
    void onCommand(int id) override {
        commands.push_back(id);
        TemplateDialog::onCommand(id);
    }
};

} // namespace

TEST(DialogUnitsTest, ScaleAQuarterCharAcrossAnEighthUpAndFlipY) {
    // One unit is 2 pixels across and 3 up. In the second case below the control is as high as its
    // client, so its top is (40 - 0 - 40) * 3 = 0 and its height 40 * 3 = 120.
    const DialogUnits u{2.0, 3.0};
    // (10, 5) 20 x 8 in a client 40 units high: left 20, top (40 - 5 - 8) * 3.
    EXPECT_EQ(u.toPixels(10, 5, 20, 8, 40), QRect(20, 81, 40, 24));
    // At y = 0 a control stands on the bottom edge.
    EXPECT_EQ(u.toPixels(0, 0, 4, 40, 40), QRect(0, 0, 8, 120));

    QFont font = QApplication::font();
    font.setPointSize(12);
    const QFontMetricsF fm(font);
    const DialogUnits fromFont = DialogUnits::forFont(font);
    const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The width is an average over the 52 letters: if the string measured 416 pixels, a letter
    // would count as 8 and cx would be 2.
    EXPECT_DOUBLE_EQ(fromFont.cx, fm.horizontalAdvance(letters) / 52 / 4.0);
    EXPECT_DOUBLE_EQ(fromFont.cy, fm.height() / 8.0);
}

TEST(TemplateWidgetTest, PlacesControlsByUnitsWithYFlipped) {
    TemplateWidget w(parsed(R"({"id": 1, "width": 100, "height": 50, "controls": [
        {"id": 5, "kind": "pushButton", "text": "A", "x": 10, "y": 0, "width": 20, "height": 10},
        {"id": 6, "kind": "staticText", "text": "Label text", "x": 4, "y": 30}]})"));
    const DialogUnits& u = w.units();
    EXPECT_EQ(w.size(), QSize(u.toPixelsX(100), u.toPixelsY(50)));

    auto* button = w.control<QPushButton>(5);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->geometry(), u.toPixels(10, 0, 20, 10, 50));
    // QRect::bottom() is the last row inside the rectangle, so a control at y = 0 ends at height -
    // 1, not at height.
    EXPECT_EQ(button->geometry().bottom(), w.height() - 1);

    // Without a size: the size of its text, standing on its y.
    auto* label = w.control<QLabel>(6);
    ASSERT_TRUE(label);
    const QFontMetricsF fm(label->font());
    EXPECT_EQ(label->x(), u.toPixelsX(4));
    // The bottom edge lies 50 - 30 = 20 units below the top of the client; the + 1 turns QRect's
    // last row into that edge.
    EXPECT_EQ(label->geometry().bottom() + 1, u.toPixelsY(50 - 30));
    // The cast cuts the fraction, so the two bounds accept the text width cut or rounded up: a
    // text of 61.4 pixels may give 61 or 62.
    EXPECT_GE(label->width(), static_cast<int>(fm.horizontalAdvance("Label text")));
    EXPECT_LE(label->width(), static_cast<int>(fm.horizontalAdvance("Label text")) + 1);
}

TEST(TemplateWidgetTest, RadioGroupsFollowTheGroupFlags) {
    TemplateWidget main(mainTemplate());
    const int zones[] = {ids::main::City, ids::main::Region50, ids::main::Region200,
                         ids::main::Fern, ids::main::Abroad,   ids::main::Own};
    QButtonGroup* group = main.radioGroupOf(ids::main::City);
    ASSERT_TRUE(group);
    for (int id : zones) {
        EXPECT_EQ(main.radioGroupOf(id), group) << id;
    }
    // Each button is checked in turn and all six are read afterwards, so a button left out of the
    // exclusive group would show as a second one still on.
    for (int id : zones) {
        main.control<QRadioButton>(id)->setChecked(true);
        for (int other : zones) {
            EXPECT_EQ(main.control<QRadioButton>(other)->isChecked(), other == id) << id;
        }
    }

    // Dialog 1000: two independent groups, one per group box.
    TemplateWidget options(*loadDialogTemplate(ids::options::Dialog));
    options.control<QRadioButton>(ids::options::LeftDuration)->setChecked(true);
    options.control<QRadioButton>(ids::options::RightDuration)->setChecked(true);
    // Qt makes radio buttons with the same parent exclusive by default. The left choice survives
    // the right one only if each box has a group of its own.
    EXPECT_TRUE(options.control<QRadioButton>(ids::options::LeftDuration)->isChecked());
    options.control<QRadioButton>(ids::options::LeftCosts)->setChecked(true);
    EXPECT_FALSE(options.control<QRadioButton>(ids::options::LeftDuration)->isChecked());
    EXPECT_TRUE(options.control<QRadioButton>(ids::options::RightDuration)->isChecked());
}

TEST(TemplateWidgetTest, EntryFieldsKeepTheirLimitsAndReadOnlyState) {
    TemplateWidget main(mainTemplate());
    struct Case {
        int id;
        bool readOnly;
        int limit;
    };
    for (const Case c : {Case{ids::main::Duration, true, 32}, Case{ids::main::Costs, true, 32},
                         Case{ids::main::Units, true, 32}, Case{ids::main::Seconds, true, 32},
                         Case{ids::main::Info, false, 100}}) {
        SCOPED_TRACE(c.id);
        auto* edit = main.control<QLineEdit>(c.id);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->isReadOnly(), c.readOnly);
        EXPECT_EQ(edit->maxLength(), c.limit);
        // 150 characters are more than both limits, 32 and 100, so the text must be cut in each
        // case. Read-only stops the user's typing, not setText, so those fields are tested the
        // same way.
        edit->setText(QString(150, QLatin1Char('x')));
        EXPECT_EQ(edit->text().size(), c.limit);
    }
}

TEST(TemplateWidgetTest, LooksUpByIdAndKind) {
    TemplateWidget main(mainTemplate());
    EXPECT_TRUE(main.control<QPushButton>(ids::main::Start));
    // The id exists but belongs to a push button: asking for the wrong kind gives null rather than
    // a badly cast pointer.
    EXPECT_FALSE(main.control<QLineEdit>(ids::main::Start));
    EXPECT_FALSE(main.control(0)); // ids 0 repeat and are not looked up
    EXPECT_FALSE(main.control(4711));
    // A control added to or taken from the main template changes this count, and it can also move
    // position 14, which the group box test below relies on.
    EXPECT_EQ(main.allControls().size(), 25);
}

TEST(TemplateWidgetTest, ColoursAsTheMainWindowAsks) {
    TemplateWidget main(mainTemplate());
    const QColor grey(204, 204, 204);
    // The palette role depends on the kind of widget: a line edit fills its field with Base and
    // draws with Text, a label uses Window and WindowText.
    EXPECT_EQ(main.control(ids::main::ClockLabel)->palette().color(QPalette::Window), grey);
    EXPECT_EQ(main.control(ids::main::Duration)->palette().color(QPalette::Base), grey);
    EXPECT_EQ(main.control(ids::main::Holiday)->palette().color(QPalette::Window), grey);
    const QPalette system = QApplication::palette();
    for (int id : {ids::main::Start, ids::main::Stop, ids::main::Compact}) {
        EXPECT_EQ(main.control(id)->palette().color(QPalette::Button),
                  system.color(QPalette::Button))
            << id;
    }
    // Info is the entry field the user can type in, and it keeps the system's background, while
    // the read-only Duration above is grey.
    EXPECT_EQ(main.control(ids::main::Info)->palette().color(QPalette::Base),
              system.color(QPalette::Base));
    EXPECT_EQ(main.control(ids::main::Own)->palette().color(QPalette::Window),
              system.color(QPalette::Window));
    EXPECT_EQ(main.control(ids::main::Costs)->palette().color(QPalette::Text), QColor(255, 0, 20));
    EXPECT_EQ(main.control(ids::main::Clock)->palette().color(QPalette::WindowText),
              QColor(0, 0, 0));
}

TEST(TemplateWidgetTest, GroupBoxesLieBelowTheControlsTheyFrame) {
    TemplateWidget main(mainTemplate());
    const QObjectList& children = main.children();
    const auto boxIndex = children.indexOf(main.allControls().at(14)); // "Gesprächsart"
    // indexOf gives -1 for a widget that is not a child, and -1 would pass the comparison below,
    // so this has to be ruled out first.
    ASSERT_GE(boxIndex, 0);
    // Siblings are stacked in the order of the child list. A group box later in the list would lie
    // over the radio button and take its mouse clicks.
    EXPECT_LT(boxIndex, children.indexOf(main.control(ids::main::City)));
}

TEST(TemplateWidgetTest, ButtonsDeliverCommandsAndHelpRequests) {
    TemplateWidget w(*loadDialogTemplate(ids::tone::Dialog));
    std::vector<int> commands;
    int helps = 0;
    QObject::connect(&w, &TemplateWidget::command, &w, [&](int id) { commands.push_back(id); });
    QObject::connect(&w, &TemplateWidget::helpRequested, &w, [&] { ++helps; });
    // click() emits its signals before it returns, so no event loop is needed between these lines
    // and the checks.
    w.control<QPushButton>(ids::tone::Ok)->click();
    w.control<QPushButton>(ids::tone::NoTone)->click();
    w.control<QPushButton>(ids::tone::Help)->click();
    // Help is missing from the list on purpose: its button is reported through helpRequested alone
    // and never arrives as a command.
    EXPECT_EQ(commands, (std::vector<int>{ids::tone::Ok, ids::tone::NoTone}));
    EXPECT_EQ(helps, 1);
}

TEST(TemplateDialogTest, KeysActAsInTheOldDialogs) {
    {
        // Enter presses the default button; Escape gives DID_CANCEL and ends the dialog.
        RecordingDialog tone(ids::tone::Dialog);
        EXPECT_EQ(tone.windowTitle(), "Ton");
        // Qt tells the main Return key from Enter on the keypad; this block presses the first, the
        // next block the second.
        press(&tone, Qt::Key_Return);
        press(&tone, Qt::Key_Escape);
        EXPECT_EQ(tone.commands, (std::vector<int>{ids::tone::Ok, ids::DID_CANCEL}));
        EXPECT_EQ(tone.result(), ids::DID_CANCEL);
    }
    {
        // Without a default button Enter gives DID_OK, which ends it with result 1.
        RecordingDialog info(ids::info::Dialog);
        press(&info, Qt::Key_Enter);
        EXPECT_EQ(info.commands, (std::vector<int>{ids::DID_OK}));
        EXPECT_EQ(info.result(), 1);
    }
    {
        // Any button ends a dialog without its own procedure, with the button's id.
        TemplateDialog info(ids::info::Dialog);
        info.control<QPushButton>(ids::info::Ok)->click();
        EXPECT_EQ(info.result(), ids::info::Ok);
    }
    {
        // Escape as the dialog's own cancel button, where a dialog asks for that.
        RecordingDialog country(ids::country::Dialog);
        country.setCancelCommand(ids::country::Cancel);
        press(&country, Qt::Key_Escape);
        // The list holds a single id, so the cancel command replaces DID_CANCEL and is not sent in
        // addition to it.
        EXPECT_EQ(country.commands, (std::vector<int>{ids::country::Cancel}));
        EXPECT_EQ(country.result(), ids::country::Cancel);
    }
}

TEST(TemplateDialogTest, FrameAndSizeAsTheTemplateSays) {
    TemplateDialog options(ids::options::Dialog);
    EXPECT_EQ(options.windowTitle(), "minimieren");
    // The client fills the dialog completely, so sizes worked out from the template hold for the
    // dialog as well.
    EXPECT_EQ(options.size(), options.client()->size());
    EXPECT_FALSE(options.windowFlags() & Qt::WindowMaximizeButtonHint);
}
