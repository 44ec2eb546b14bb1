// What a screen reader learns of every template window: each control's role and a name for
// every control the user works with.
#include "platform/dialog_template.h"
#include "platform/template_window.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <memory>

namespace varnoli {
namespace {

QAccessible::Role roleOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::StaticText:
        return QAccessible::StaticText;
    case ControlKind::GroupBox:
        return QAccessible::Grouping;
    case ControlKind::EntryField:
        return QAccessible::EditableText;
    case ControlKind::RadioButton:
        return QAccessible::RadioButton;
    case ControlKind::CheckBox:
        return QAccessible::CheckBox;
    case ControlKind::PushButton:
        return QAccessible::Button;
    case ControlKind::ListBox:
        return QAccessible::List;
    case ControlKind::ComboBox:
        return QAccessible::ComboBox;
    case ControlKind::Icon:
        return QAccessible::Graphic;
    }
    return QAccessible::NoRole;
}

TEST(Accessibility, EveryControlHasItsRoleAndTheOnesToWorkWithAName) {
    for (const int id : {1000, 1020, 1030, 1048, 3000, 3014, 3016, 3021, 3100}) {
        SCOPED_TRACE(id);
        auto tmpl = loadDialogTemplate(id);
        ASSERT_TRUE(tmpl);
        const TemplateWidget window(*tmpl);
        const QList<QWidget*>& controls = window.allControls();
        ASSERT_EQ(controls.size(), static_cast<qsizetype>(tmpl->controls.size()));
        for (qsizetype i = 0; i < controls.size(); ++i) {
            const ControlTemplate& c = tmpl->controls[static_cast<std::size_t>(i)];
            SCOPED_TRACE(c.id);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(controls[i]);
            ASSERT_NE(iface, nullptr);
            EXPECT_EQ(iface->role(), roleOf(c.kind));
            const QString name = iface->text(QAccessible::Name);
            if (c.kind == ControlKind::StaticText || c.kind == ControlKind::GroupBox) {
                EXPECT_EQ(name, c.text); // a label says what it shows
            } else {
                EXPECT_FALSE(name.trimmed().isEmpty());
                EXPECT_EQ(name, c.accessibleName.isEmpty() ? c.text : c.accessibleName);
            }
            if (c.kind == ControlKind::ComboBox) {
                // Once an item is chosen a reader says it as the box's name; the label it is
                // labelled by still says what the box is for.
                const auto labels = iface->relations(QAccessible::Label);
                ASSERT_EQ(labels.size(), 1);
                EXPECT_EQ(labels.first().first->text(QAccessible::Name), c.accessibleName + ":");
            }
        }
    }
}

// Exclusive through their group, not by Qt's sibling rule, the zone buttons still are radio
// buttons that say whether they are on and answer a press.
TEST(Accessibility, RadioButtonsOfAGroupAreRadioButtonsThatCanBePressed) {
    auto tmpl = loadDialogTemplate(3000);
    ASSERT_TRUE(tmpl);
    const TemplateWidget window(*tmpl);
    auto* city = window.control<QRadioButton>(3008);
    auto* fern = window.control<QRadioButton>(3011);
    ASSERT_TRUE(city && fern);
    city->setChecked(true);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(fern);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), "Fern");
    EXPECT_TRUE(iface->state().checkable);
    EXPECT_FALSE(iface->state().checked);
    ASSERT_NE(iface->actionInterface(), nullptr);
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(fern->isChecked());
    EXPECT_FALSE(city->isChecked());
    EXPECT_TRUE(iface->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(city)->state().checked);
}

} // namespace
} // namespace varnoli
