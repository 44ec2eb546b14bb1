#pragma once

// The text caret blinks with the clock instead of on Qt's own timer. Qt's timer runs at half
// the desktop's blink period, out of step with the second, and wakes the program twice more a
// second whenever a line edit has the focus, idle or in a call. Here Qt's carets stay steady
// (the application's flash time is set to 0) and the caret of the focused line edit is hidden
// during its off phase by a small cover in the edit's base colour, switched at the one-second
// tick, so that it changes in the same wake-up as the clock.
//
// The desktop's setting is honoured: a flash time of 0 keeps the caret steady; any other
// blinks on and off for half the period each, rounded to whole seconds (at least one). After
// typing, a click or a move the caret shows at once and stays on for at least a second.

#include "engine/export.h"

#include <QLineEdit>
#include <QObject>
#include <QPointer>

namespace varnoli {

class TimerSource;

class VARNOLI_CORE_EXPORT CaretBlink : public QObject {
    Q_OBJECT
public:
    // Takes over the blinking of the whole application from now on; flashMs is the desktop's
    // full blink period (QStyleHints::cursorFlashTime() as it was). The tick must outlive it
    // or take it as a child.
    CaretBlink(TimerSource& tick, int flashMs, QObject* parent = nullptr);
    ~CaretBlink() override;

    // Reads the desktop's flash time, then sets the application's to 0.
    static int takeOverFlashTime();

    // The line edit whose caret is blinked, nullptr when no caret shows.
    QLineEdit* edit() const { return m_edit; }
    // Whether the caret is in its off phase (covered).
    bool caretHidden() const;

    void tick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* focused);
    void showCaret();
    void hideCaret();

    int m_phaseSeconds = 0; // 0: steady
    int m_elapsed = 0;      // ticks in the current phase
    bool m_off = false;
    QPointer<QLineEdit> m_edit;
    QPointer<QWidget> m_cover; // child of m_edit
};

} // namespace varnoli
