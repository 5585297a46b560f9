// Running the update check on its own thread for the main window: start it once at
// construction, stop it when the window closes without letting a slow server delay the exit.
#pragma once

#include <QThread>

#include "velmor/update/update_checker.h"

namespace velmor {

// Longest wait for the update thread when the window closes, in milliseconds.
inline constexpr int UPDATE_THREAD_STOP_WAIT_MS = 3000;

// Moves `checker` (which must have no parent) to `thread`, runs check() when the thread starts,
// deletes the checker when the thread finishes, and starts the thread. Connect
// checker->update_available to the banner before calling; it arrives queued on the GUI thread.
void start_update_check(QThread* thread, UpdateChecker* checker);

// Asks `thread` to quit and waits at most `wait_ms`. True when it ended. Otherwise the thread is
// abandoned: taken from its parent so destroying the window does not destroy a running thread,
// and deleted by itself once it ends.
bool stop_update_check(QThread* thread, int wait_ms = UPDATE_THREAD_STOP_WAIT_MS);

}  // namespace velmor
