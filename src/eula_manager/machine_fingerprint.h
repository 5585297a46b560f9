// An opaque, stable identifier of this computer for the agreement record. The raw machine
// identifier never leaves this function: only its SHA-256 is stored.
#pragma once

#include <string>

namespace velmor {

// Lower-case hex SHA-256 (64 characters) of the system's machine id, or of the host name when
// the system has no machine id.
std::string machine_fingerprint();

}  // namespace velmor
