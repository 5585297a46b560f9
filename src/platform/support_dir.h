// The application-support folder: home of the diagnostics log, the agreement record and every
// settings file. Tests and the demo move it with VELMOR_SUPPORT_DIR.
#pragma once

#include <QString>

namespace velmor {

// VELMOR_SUPPORT_DIR when set and not empty; else the platform's data folder + "/Velmor"
// (~/Library/Application Support/Velmor on macOS, ~/.local/share/Velmor on Linux).
// Read afresh on every call; the folder is not created here (writers create it).
QString app_support_dir();

}  // namespace velmor
