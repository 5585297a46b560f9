// The program's start-up, from the first environment setting to the end of the event loop.
#pragma once

namespace velmor {

// In this order: gRPC environment defaults, crash hook, launch line, the Qt application with
// the process arguments, the look, the single-instance gate (another Velmor running: a message box
// and exit code 0 with nothing else shown), the first-run agreement gate (declined: exit code 0 with no
// main window), the main window shown, the event loop. Returns the process exit code.
int run_velmor(int argc, char** argv);

}  // namespace velmor
