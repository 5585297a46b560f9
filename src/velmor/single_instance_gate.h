// The start-up gate that keeps a second Velmor from coming up beside a running one.
#pragma once

namespace velmor {

class InstanceLock;

// Returns true when the program may go on. Another Velmor holds `lock`: logs "Velmor is already
// running — exiting." (warning), tells the user in a message box and returns false; the caller
// ends the program before the agreement gate and the main window. A lock that could not be tried
// at all (an unwritable support folder) is logged and does not stop the program.
bool pass_single_instance_gate(const InstanceLock& lock);

}  // namespace velmor
