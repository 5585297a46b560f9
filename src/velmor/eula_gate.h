// The first-run agreement gate of start-up.
#pragma once

namespace velmor {

class EulaManager;

// When `manager` has no valid acceptance, shows EulaDialog modally. Declined (any way other
// than "I Agree"): logs "EULA declined — exiting." (warning) and returns false; the caller
// ends the program before any main window exists. Accepted: logs "EULA accepted." (info), then
// records the acceptance; a record that cannot be written is logged and does not stop the
// program (the agreement is asked for again next time). Already accepted: shows and logs nothing.
// Returns true when the program may go on.
bool run_eula_gate(const EulaManager& manager);

}  // namespace velmor
