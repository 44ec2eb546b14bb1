#pragma once

#include "app/command_line.h"

namespace varnoli {

struct AppState;
class MainWindow;
class RemoteControl;

// The whole program from main(): a remote-control client, a second start that ends at once, or
// the one instance with its window. The exit code is 0, but 1 for a client whose running
// instance could not be reached or did not acknowledge.
int runProgram(int argc, char** argv);

// Lets the remote control follow the window: its requests wait for the end of the start-up
// (the posted commands of the options run first), a stop acts while a call runs, and nothing
// is taken once the window is ending.
void connectRemoteControl(MainWindow& window, RemoteControl& control);

// Start-up step 5: the profile, the settings and the two data files, in their order.
void loadSettings(AppState& state);

// Start-up step 8: the command-line options, over the loaded settings and onto the window.
// Nothing here is written to the profile.
void applyOptions(const StartOptions& options, AppState& state, MainWindow& window);

} // namespace varnoli
