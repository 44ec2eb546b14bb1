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

// Set once an end has begun, or was taken and waits for its turn: no box is shown any more,
// and questions count as not answered.
class EndingFlag {
public:
    bool ending = false;
    bool endWaiting = false;
    bool boxesShut() const { return ending || endWaiting; }
};

class ProgramEnd {
public:
    // All must outlive it; boxes are the window's (see completeServices).
    ProgramEnd(QWidget& window, AppState& state, CallSession& session, WindowPlacement& placement,
               MessageBoxes& boxes, EndingFlag& ending, std::function<void()> quitLoop);

    // "Beenden": refused with a box during a call; otherwise ends as end() does.
    void quit();
    // Every other end, from outside (a signal, the session's end) and from remote ("-ende",
    // also during a call), the one path: closes every box and dialog (a dialog as if
    // cancelled, a question unanswered), stops a running call as "Stoppen" does, writes
    // what can be written and keeps in its journal what cannot, saves what "Beenden" saves
    // and ends the loop, without a box. Only the first request acts. Called while a stop
    // waits in a box's loop, it finishes once that stop has returned.
    void end();
    // An end was taken that must wait for what came before it (the start-up, its "-starten"
    // and a stop): the boxes and dialogs that would hold those up are closed now, and none
    // opens until the end.
    void endWaiting();
    bool ending() const { return m_ending.ending; }
    // Whether "Beenden" or an end has saved and ended the loop.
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

    void finish();
};

} // namespace varnoli
