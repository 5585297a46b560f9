// The compact JSON form of the agreement record: no indentation, one blank after every ":" and
// ",", no line break at the end: {"accepted": true, "eula_version": "1.0"}.
#pragma once

#include <string>

#include "settings/json_file.h"

namespace velmor {

// Strings are escaped as JSON; non-ASCII characters stay UTF-8 (invalid UTF-8 in a string
// becomes U+FFFD). Key order is kept.
std::string dump_compact(const Json& value);

}  // namespace velmor
