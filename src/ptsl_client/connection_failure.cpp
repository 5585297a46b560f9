// The connection-failure test: plain substring checks on the error text.
#include "ptsl_client/connection_failure.h"

#include <string>

#include "common/text.h"

namespace velmor {

bool is_connection_failure_exact_case(std::string_view error_text) {
    for (std::string_view pattern : {"UNAVAILABLE", "Connection refused", "Connect Failed"}) {
        if (error_text.find(pattern) != std::string_view::npos) return true;
    }
    return false;
}

bool is_connection_failure(std::string_view error_text) {
    if (is_connection_failure_exact_case(error_text)) return true;
    // ASCII lower-casing is enough: the pattern is ASCII and other bytes never match it.
    return text::ascii_lower(error_text).find("failed to connect") != std::string::npos;
}

}  // namespace velmor
