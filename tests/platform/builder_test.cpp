// Building windows from templates: geometry, groups, fields, commands and keys.

#include "platform/template_window.h"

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

DialogTemplate parsed(const char* json) {
    QString error;
    auto t = parseDialogTemplate(json, &error);
    EXPECT_TRUE(t) << error.toStdString();
    return t.value_or(DialogTemplate{});
}

DialogTemplate mainTemplate() {
    return *loadDialogTemplate(3000);
}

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
    void onCommand(int id) override {
        commands.push_back(id);
        TemplateDialog::onCommand(id);
    }
};

} // namespace

TEST(DialogUnitsTest, ScaleAQuarterCharAcrossAnEighthUpAndFlipY) {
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
    EXPECT_EQ(button->geometry().bottom(), w.height() - 1);

    // Without a size: the size of its text, standing on its y.
    auto* label = w.control<QLabel>(6);
    ASSERT_TRUE(label);
    const QFontMetricsF fm(label->font());
    EXPECT_EQ(label->x(), u.toPixelsX(4));
    EXPECT_EQ(label->geometry().bottom() + 1, u.toPixelsY(50 - 30));
    EXPECT_GE(label->width(), static_cast<int>(fm.horizontalAdvance("Label text")));
    EXPECT_LE(label->width(), static_cast<int>(fm.horizontalAdvance("Label text")) + 1);
}

TEST(TemplateWidgetTest, RadioGroupsFollowTheGroupFlags) {
    TemplateWidget main(mainTemplate());
    const int zones[] = {3008, 3009, 3010, 3011, 3020, 3027};
    QButtonGroup* group = main.radioGroupOf(3008);
    ASSERT_TRUE(group);
    for (int id : zones)
        EXPECT_EQ(main.radioGroupOf(id), group) << id;
    for (int id : zones) {
        main.control<QRadioButton>(id)->setChecked(true);
        for (int other : zones)
            EXPECT_EQ(main.control<QRadioButton>(other)->isChecked(), other == id) << id;
    }

    // Dialog 1000: two independent groups, one per group box.
    TemplateWidget options(*loadDialogTemplate(1000));
    options.control<QRadioButton>(1001)->setChecked(true);
    options.control<QRadioButton>(1005)->setChecked(true);
    EXPECT_TRUE(options.control<QRadioButton>(1001)->isChecked());
    options.control<QRadioButton>(1002)->setChecked(true);
    EXPECT_FALSE(options.control<QRadioButton>(1001)->isChecked());
    EXPECT_TRUE(options.control<QRadioButton>(1005)->isChecked());
}

TEST(TemplateWidgetTest, EntryFieldsKeepTheirLimitsAndReadOnlyState) {
    TemplateWidget main(mainTemplate());
    struct Case {
        int id;
        bool readOnly;
        int limit;
    };
    for (const Case c : {Case{3004, true, 32}, Case{3005, true, 32}, Case{3007, true, 32},
                         Case{3012, true, 32}, Case{3026, false, 100}}) {
        SCOPED_TRACE(c.id);
        auto* edit = main.control<QLineEdit>(c.id);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->isReadOnly(), c.readOnly);
        EXPECT_EQ(edit->maxLength(), c.limit);
        edit->setText(QString(150, QLatin1Char('x')));
        EXPECT_EQ(edit->text().size(), c.limit);
    }
}

TEST(TemplateWidgetTest, LooksUpByIdAndKind) {
    TemplateWidget main(mainTemplate());
    EXPECT_TRUE(main.control<QPushButton>(3001));
    EXPECT_FALSE(main.control<QLineEdit>(3001));
    EXPECT_FALSE(main.control(0)); // ids 0 repeat and are not looked up
    EXPECT_FALSE(main.control(4711));
    EXPECT_EQ(main.allControls().size(), 25);
}

TEST(TemplateWidgetTest, ColoursAsTheMainWindowAsks) {
    TemplateWidget main(mainTemplate());
    const QColor grey(204, 204, 204);
    EXPECT_EQ(main.control(10)->palette().color(QPalette::Window), grey);
    EXPECT_EQ(main.control(3004)->palette().color(QPalette::Base), grey);
    EXPECT_EQ(main.control(3013)->palette().color(QPalette::Window), grey);
    const QPalette system = QApplication::palette();
    for (int id : {3001, 3002, 3025})
        EXPECT_EQ(main.control(id)->palette().color(QPalette::Button),
                  system.color(QPalette::Button))
            << id;
    EXPECT_EQ(main.control(3026)->palette().color(QPalette::Base), system.color(QPalette::Base));
    EXPECT_EQ(main.control(3027)->palette().color(QPalette::Window),
              system.color(QPalette::Window));
    EXPECT_EQ(main.control(3005)->palette().color(QPalette::Text), QColor(255, 0, 20));
    EXPECT_EQ(main.control(3003)->palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

TEST(TemplateWidgetTest, GroupBoxesLieBelowTheControlsTheyFrame) {
    TemplateWidget main(mainTemplate());
    const QObjectList& children = main.children();
    const auto boxIndex = children.indexOf(main.allControls().at(14)); // "Gesprächsart"
    ASSERT_GE(boxIndex, 0);
    EXPECT_LT(boxIndex, children.indexOf(main.control(3008)));
}

TEST(TemplateWidgetTest, ButtonsDeliverCommandsAndHelpRequests) {
    TemplateWidget w(*loadDialogTemplate(3021));
    std::vector<int> commands;
    int helps = 0;
    QObject::connect(&w, &TemplateWidget::command, &w, [&](int id) { commands.push_back(id); });
    QObject::connect(&w, &TemplateWidget::helpRequested, &w, [&] { ++helps; });
    w.control<QPushButton>(3023)->click();
    w.control<QPushButton>(3024)->click();
    w.control<QPushButton>(1046)->click();
    EXPECT_EQ(commands, (std::vector<int>{3023, 3024}));
    EXPECT_EQ(helps, 1);
}

TEST(TemplateDialogTest, KeysActAsInTheOldDialogs) {
    {
        // Enter presses the default button; Escape gives DID_CANCEL and ends the dialog.
        RecordingDialog tone(3021);
        EXPECT_EQ(tone.windowTitle(), "Ton");
        press(&tone, Qt::Key_Return);
        press(&tone, Qt::Key_Escape);
        EXPECT_EQ(tone.commands, (std::vector<int>{3023, DID_CANCEL}));
        EXPECT_EQ(tone.result(), DID_CANCEL);
    }
    {
        // Without a default button Enter gives DID_OK, which ends it with result 1.
        RecordingDialog info(3014);
        press(&info, Qt::Key_Enter);
        EXPECT_EQ(info.commands, (std::vector<int>{DID_OK}));
        EXPECT_EQ(info.result(), 1);
    }
    {
        // Any button ends a dialog without its own procedure, with the button's id.
        TemplateDialog info(3014);
        info.control<QPushButton>(3015)->click();
        EXPECT_EQ(info.result(), 3015);
    }
    {
        // Escape as the dialog's own cancel button, where a dialog asks for that.
        RecordingDialog country(3016);
        country.setCancelCommand(3019);
        press(&country, Qt::Key_Escape);
        EXPECT_EQ(country.commands, (std::vector<int>{3019}));
        EXPECT_EQ(country.result(), 3019);
    }
}

TEST(TemplateDialogTest, HelpButtonAsksForTheDialogsPanel) {
    TemplateDialog options(1000);
    std::vector<int> panels;
    QObject::connect(&options, &TemplateDialog::helpRequested, &options,
                     [&](int panel) { panels.push_back(panel); });
    options.control<QPushButton>(1043)->click();
    EXPECT_EQ(panels, (std::vector<int>{100}));
    EXPECT_EQ(options.windowTitle(), "minimieren");
    EXPECT_EQ(options.size(), options.client()->size());
    EXPECT_FALSE(options.windowFlags() & Qt::WindowMaximizeButtonHint);
}
