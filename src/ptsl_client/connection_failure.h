// Telling a missing Pro Tools from other failures by the error's text, so that operations can
// show "Pro Tools is not connected." and mark the link down instead of showing a raw gRPC error.
#pragma once

#include <string_view>

namespace velmor {

// True when `error_text` contains "UNAVAILABLE", "Connection refused" or "Connect Failed"
// (exact case), or "failed to connect" in any letter case.
bool is_connection_failure(std::string_view error_text);

// The undo path's narrower test: only the three exact-case patterns above.
bool is_connection_failure_exact_case(std::string_view error_text);

}  // namespace velmor
