// The absolute path of the running program, found from the operating system rather than from
// QCoreApplication, which does not exist yet when start-up first needs it.
#pragma once

#include <QString>

namespace velmor {

// Canonical path of the running executable, or an empty string when the system does not say.
// Computed once.
QString executable_path();

}  // namespace velmor
