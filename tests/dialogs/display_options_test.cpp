// The display options dialog driven directly; what "OK" leaves is saved as the main window
// saves it, into a profile in a temporary folder.
#include "app/dialog_commands.h"
#include "dialogs/display_options_dialog.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/profile.h"
#include "tests/support/ini_snapshot.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace varnoli {
namespace {

using namespace ids::options;

// In the order of the button ids on each side, so that kFields[i] belongs to LeftDuration + i and
// to RightDuration + i.
constexpr std::array<DisplayField, 4> kFields{DisplayField::Duration, DisplayField::Costs,
                                              DisplayField::Units, DisplayField::Seconds};

// Gives each test its own settings and its own profile file in a temporary folder. The folder is
// declared first and so is removed last, after the dialog and the state.
class DisplayOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_state.profile = Profile(iniPath());
    }

    // Builds a new dialog from the settings as they are now, so a test sets them first and then
    // calls this. The helpers below dereference m_dialog and need it too.
    DisplayOptionsDialog& open() {
        m_dialog =
            std::make_unique<DisplayOptionsDialog>(displayOptionsOf(m_state.settings), nullptr);
        return *m_dialog;
    }
    // What the main window does once the dialog is gone.
    bool accepted() const { return m_dialog->chosen().has_value(); }
    // The options go into the settings first, since saveDisplayOptions() takes no argument and
    // writes what the state holds. After a cancel there are no options, and neither the settings
    // nor the file are touched.
    void saveIfAccepted() {
        if (const std::optional<DisplayOptions>& options = m_dialog->chosen()) {
            applyDisplayOptions(m_state.settings, *options);
            m_state.saveDisplayOptions();
        }
    }
    // QAbstractButton is the common base of radio buttons and check boxes, so one pair of helpers
    // serves both.
    bool checked(int id) const { return m_dialog->control<QAbstractButton>(id)->isChecked(); }
    void setChecked(int id, bool on) { m_dialog->control<QAbstractButton>(id)->setChecked(on); }
    void click(int id) { m_dialog->control<QPushButton>(id)->click(); }

    QString iniPath() const { return QDir(m_dir.path()).filePath("varnoli.ini"); }
    QStringList iniKeys() const { return test::IniSnapshot(iniPath()).allKeys(); }
    // Read afresh each time; QSettings would cache the file by its size and time.
    int iniValue(const char* key) const {
        // A missing key reads as 0, just like a flag written as 0. Whether anything was written at
        // all is a question for iniKeys().
        return Profile(iniPath()).readInt32(QLatin1String(key)).value_or(0);
    }

    QTemporaryDir m_dir;
    AppState m_state;
    std::unique_ptr<DisplayOptionsDialog> m_dialog;
};

// The fields and the two boxes set here differ from the defaults, so a dialog that ignored the
// settings it was given would fail.
TEST_F(DisplayOptionsTest, OpeningShowsTheSettingsInMemory) {
    m_state.settings.leftField = DisplayField::Costs;
    m_state.settings.rightField = DisplayField::Seconds;
    m_state.settings.stopOnRestore = true;
    m_state.settings.alwaysOnTop = false;
    open();
    EXPECT_EQ(m_dialog->windowTitle(), "minimieren");
    EXPECT_TRUE(checked(ids::options::LeftCosts));
    EXPECT_TRUE(checked(ids::options::RightSeconds));
    EXPECT_FALSE(checked(MinimizeDuringCall));
    EXPECT_TRUE(checked(StopOnRestore));
    EXPECT_FALSE(checked(AlwaysOnTop));
}

// A reader hears each side's buttons inside the frame "links" or "rechts", and the keyboard
// starts on the chosen field of the left side; Tab goes on to the right side's chosen one.
TEST_F(DisplayOptionsTest, EachSideIsAGroupAndTheFocusOpensOnTheChosenButton) {
    m_state.settings.leftField = DisplayField::Seconds;
    m_state.settings.rightField = DisplayField::Costs;
    DisplayOptionsDialog& dialog = open();
    dialog.show();
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    // The loop relies on the eight button ids being consecutive, the left side first. Ids below
    // RightDuration therefore belong to the frame "links".
    for (int id = LeftDuration; id <= RightSeconds; ++id) {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(dialog.control(id));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->parent(), nullptr);
        EXPECT_EQ(button->parent()->role(), QAccessible::Grouping);
        EXPECT_EQ(button->parent()->text(QAccessible::Name),
                  id < RightDuration ? "links" : "rechts")
            << id;
    }
    // The chosen buttons are the last on the left and the second on the right, so a focus that
    // simply went to the first button of a group would be noticed. One Tab leaves the whole group.
    EXPECT_EQ(QApplication::focusWidget(), dialog.control(LeftSeconds));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.control(RightCosts));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.control(MinimizeDuringCall));
}

TEST_F(DisplayOptionsTest, TheDefaultsShowWithOneButtonPerSide) {
    // Switched on by hand, as it is off by default. The other values checked here are the
    // defaults.
    m_state.settings.minimizeDuringCall = true;
    open();
    EXPECT_TRUE(checked(ids::options::LeftUnits));     // Einheiten
    EXPECT_TRUE(checked(ids::options::RightDuration)); // Dauer
    EXPECT_TRUE(checked(MinimizeDuringCall));
    EXPECT_FALSE(checked(StopOnRestore));
    EXPECT_TRUE(checked(AlwaysOnTop));
    // The two groups are independent: each has exactly one button checked.
    for (int first : {LeftDuration, RightDuration}) {
        int count = 0;
        // Each side has four buttons with consecutive ids, starting at its duration button.
        for (int id = first; id < first + 4; ++id) {
            count += checked(id) ? 1 : 0;
        }
        EXPECT_EQ(count, 1) << first;
    }
}

// Goes through all four fields on both sides and compares the dialog's result, the settings in
// memory and the file. The two name lists stand in the order of the buttons, so index i means the
// same field in the ids, in kFields and in the keys.
TEST_F(DisplayOptionsTest, OkWritesEachSideAsOneFlagOfFourAndTheBoxes) {
    static const char* const left[] = {"ldauer", "lkosten", "leinheiten", "lsekunden"};
    static const char* const right[] = {"rdauer", "rkosten", "reinheiten", "rsekunden"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Runs against i, so the two sides never show the same field and a mix-up between them is
        // noticed: for i = 1 the left side is Kosten and the right side, with j = 2, Einheiten.
        const int j = 3 - i;
        open();
        // Checking a radio button unchecks the others of its group, so nothing has to be cleared
        // from the round before.
        setChecked(LeftDuration + i, true);
        setChecked(RightDuration + j, true);
        setChecked(MinimizeDuringCall, i % 2 == 0);
        setChecked(StopOnRestore, i % 2 == 1);
        setChecked(AlwaysOnTop, i < 2);
        click(Ok);
        EXPECT_EQ(m_dialog->result(), Ok);
        saveIfAccepted();
        EXPECT_EQ(m_state.settings.leftField, kFields[static_cast<std::size_t>(i)]);
        EXPECT_EQ(m_state.settings.rightField, kFields[static_cast<std::size_t>(j)]);
        EXPECT_EQ(m_state.settings.minimizeDuringCall, i % 2 == 0);
        EXPECT_EQ(m_state.settings.stopOnRestore, i % 2 == 1);
        EXPECT_EQ(m_state.settings.alwaysOnTop, i < 2);
        for (int k = 0; k < 4; ++k) {
            // For i = 1 only "lkosten" is 1 and the other three are 0. The old flag must be
            // written back to 0, or the file would name two fields for one side.
            EXPECT_EQ(iniValue(left[k]), k == i ? 1 : 0) << left[k];
            EXPECT_EQ(iniValue(right[k]), k == j ? 1 : 0) << right[k];
        }
        EXPECT_EQ(iniValue("minimieren"), i % 2 == 0 ? 1 : 0);
        EXPECT_EQ(iniValue("stoppen"), i % 2 == 1 ? 1 : 0);
        EXPECT_EQ(iniValue("vordergrund"), i < 2 ? 1 : 0);
        // What was written is what the next opening shows.
        m_state.settings = Settings{};
        // The settings were just reset to their defaults, so what the dialog shows next can only
        // come from the file.
        m_state.profile.readDisplayOptions(m_state.settings);
        open();
        EXPECT_TRUE(checked(LeftDuration + i));
        EXPECT_TRUE(checked(RightDuration + j));
    }
}

TEST_F(DisplayOptionsTest, EnterKeepsTheChoiceAsOkDoes) {
    // Qt reports the main Enter key as Key_Return and the one on the number pad as Key_Enter, and
    // both must work.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        open();
        m_dialog->show();
        setChecked(LeftDuration + 1, true);  // Kosten
        setChecked(RightDuration + 3, true); // Sekunden
        setChecked(StopOnRestore, true);
        // In a field of no button, as after a click on a radio button.
        m_dialog->control(LeftCosts)->setFocus();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_dialog.get(), &press);
        EXPECT_FALSE(m_dialog->isVisible());
        EXPECT_TRUE(accepted());
        saveIfAccepted();
        EXPECT_EQ(m_state.settings.leftField, DisplayField::Costs);
        EXPECT_EQ(m_state.settings.rightField, DisplayField::Seconds);
        EXPECT_TRUE(m_state.settings.stopOnRestore);
        EXPECT_EQ(iniValue("lkosten"), 1);
        EXPECT_EQ(iniValue("rsekunden"), 1);
        // Back to the defaults, so that the second key has to bring about the choice itself and
        // cannot pass on what the first one left in memory.
        m_state.settings = Settings{};
        m_state.profile = Profile(iniPath());
    }
}

TEST_F(DisplayOptionsTest, AbbruchEscapeAndCloseLeaveEverythingAsItWas) {
    // A copy, so that the comparison below covers every setting and not just those the dialog
    // shows.
    const Settings before = m_state.settings;
    const auto cancelByButton = [this] { click(Cancel); };
    const auto cancelByKey = [this](int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_dialog.get(), &press);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"Abbruch", cancelByButton},
        {"Escape", [&] { cancelByKey(Qt::Key_Escape); }},
        {"close", [this] { m_dialog->close(); }}};
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        open();
        m_dialog->show();
        // These four values differ from the defaults, so any that slipped through a cancel would
        // change the settings.
        setChecked(ids::options::LeftSeconds, true);
        setChecked(ids::options::RightCosts, true);
        setChecked(AlwaysOnTop, false);
        setChecked(MinimizeDuringCall, true);
        leave();
        EXPECT_FALSE(m_dialog->isVisible());
        EXPECT_FALSE(accepted());
        // Called as after OK, since it is this step that must do nothing when the dialog was
        // cancelled.
        saveIfAccepted();
        EXPECT_EQ(m_state.settings, before);
        // No key at all may be in the file. All three ways share it, so a write by one of them
        // would also fail the rounds after it.
        EXPECT_TRUE(iniKeys().isEmpty()) << iniKeys().join(' ').toStdString();
    }
}

} // namespace
} // namespace varnoli
