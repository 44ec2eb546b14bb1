#pragma once

// The program's end: "Beenden", an end asked for from outside (a signal, the session's end)
// and "-ende" from another instance, with the flag that keeps boxes shut meanwhile.

#include <functional>

class QWidget;

namespace varnoli {

struct AppState;
class CallSession;
class MessageBoxes;
class WindowPlacement;

// "Beenden" during a call.
inline constexpr const char* kCallStillRunningMessage = "Zur Zeit wird noch ein Gespräch geführt!";

// Set once an end from outside has begun: no box is shown any more, and questions count as
// not answered.
class EndingFlag {
public:
    bool ending = false;
};

class ProgramEnd {
public:
    // All must outlive it; boxes are the window's (see completeServices).
    ProgramEnd(QWidget& window, AppState& state, CallSession& session, WindowPlacement& placement,
               MessageBoxes& boxes, EndingFlag& ending, std::function<void()> quitLoop);

    // "Beenden": refused with a box during a call; otherwise writes what waits for the log,
    // saves the own tariffs, the count and the window's place, and ends the loop.
    void quit();
    // Closes open modal windows as if they were cancelled, stops a running call as
    // "Stoppen" does, saves what "Beenden" saves and ends the loop, without a message box.
    // Only the first request acts.
    void endFromOutside();
    // "Beenden", but as nobody need be at the screen, a save that fails is told on standard
    // error instead of in a box the end would wait on. During a call it is refused with its
    // box, as "Beenden" is.
    void endFromRemote();
    bool ending() const { return m_ending.ending; }
    // Whether "Beenden" or an end from outside has saved and ended the loop.
    bool endedInOrder() const { return m_endedInOrder; }

private:
    QWidget& m_window;
    AppState& m_state;
    CallSession& m_session;
    WindowPlacement& m_placement;
    MessageBoxes& m_boxes;
    EndingFlag& m_ending;
    std::function<void()> m_quitLoop;
    bool m_endedInOrder = false;
};

} // namespace varnoli
