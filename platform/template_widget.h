#pragma once

// The client area of windows built from dialog templates (platform/dialog_template.h).
//
// TemplateWidget creates one child widget per control, each with objectName = its id in
// decimal, placed by dialog units with y flipped. Window procedures find controls with
// control<T>(id) and receive every push button through the one command(int id) signal; help
// buttons give helpRequested() instead.
//
// Control kinds map to: static text -> QLabel, group box -> QGroupBox (kept below the other
// controls), entry field -> QLineEdit (setMaxLength(textLimit); a border with "margin" or when
// editable), radio button -> GroupRadioButton (one exclusive QButtonGroup per radio group; a group
// starts at each control with the "group" flag), check box -> QCheckBox, push button ->
// QPushButton, list box -> QListWidget, combo box -> QComboBox (not editable), icon -> QLabel
// with the program icon. Check boxes and radio buttons are widened to their text if needed.

#include "engine/export.h"
#include "platform/dialog_template.h"
#include "platform/dialog_units.h"

#include <QHash>
#include <QList>
#include <QRadioButton>
#include <QWidget>

class QButtonGroup;
class QAbstractButton;

namespace varnoli {

// A template's radio button. Its group, not autoExclusive, makes it exclusive, and it still tells
// assistive tools that it is a radio button.
class GroupRadioButton : public QRadioButton {
    Q_OBJECT
public:
    GroupRadioButton(const QString& text, QWidget* parent);
};

class VARNOLI_CORE_EXPORT TemplateWidget : public QWidget {
    Q_OBJECT
public:
    explicit TemplateWidget(DialogTemplate tmpl, QWidget* parent = nullptr);

    const DialogTemplate& dialogTemplate() const { return m_template; }
    const DialogUnits& units() const { return m_units; }

    // The control with this id (the first one for a repeated id; ids 0 are not looked up),
    // or nullptr if there is none or it is no T.
    template <typename T = QWidget>
    T* control(int id) const {
        return qobject_cast<T*>(m_controls.value(id, nullptr));
    }
    // Every control in template order, ids 0 included.
    const QList<QWidget*>& allControls() const { return m_all; }
    // The exclusive group of a radio button, nullptr for other controls.
    QButtonGroup* radioGroupOf(int id) const;

signals:
    void command(int id);
    void helpRequested();

protected:
    // A radio group is one tab stop: Tab enters it at its checked button and leaves it at once.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* createControl(const ControlTemplate& c);
    void setUpControl(QWidget* w, const ControlTemplate& c);
    void place(QWidget* w, const ControlTemplate& c);
    void keepLabelsOffTheirFields();
    void nameComboBoxesByTheirLabels();

    DialogTemplate m_template;
    DialogUnits m_units;
    int m_clientHeight = 0; // units
    QHash<int, QWidget*> m_controls;
    QList<QWidget*> m_all;
    QHash<int, QButtonGroup*> m_radioGroups; // by control id
};

} // namespace varnoli
