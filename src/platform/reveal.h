// Showing a file to the user in the system's file manager (the Finder on macOS).
#pragma once

#include <QString>

namespace velmor {

// macOS: `open -R path` (reveals and selects the file). Linux: opens the folder that holds it
// with xdg-open. Starts the program detached and returns at once; false when it could not be
// started.
bool reveal_in_file_manager(const QString& path);

}  // namespace velmor
