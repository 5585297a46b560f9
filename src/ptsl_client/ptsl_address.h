// Where the Pro Tools scripting service listens. Pro Tools opens it on this machine only and it
// speaks plaintext, so Velmor never sends it anywhere but a loopback address.
#pragma once

#include <string>
#include <string_view>

namespace velmor {

inline constexpr const char* PTSL_DEFAULT_ADDRESS = "127.0.0.1:31416";

// True for "127.x.y.z:port", "localhost:port" and "[::1]:port" with a port of 1..65535.
bool is_loopback_address(std::string_view address);

}  // namespace velmor
