// The address the stand-in listens on. Like the real scripting service it speaks plaintext, so it
// only ever listens on this computer's loopback interface.
#pragma once

#include <string>

namespace velmor::standin {

struct ListenAddress {
    std::string host;  // "127.0.0.1", "localhost", "[::1]", ...
    int port = 0;      // 0: let the system choose

    std::string text() const { return host + ":" + std::to_string(port); }
};

// Parses "HOST:PORT". Throws velmor::Error for a malformed text or a host that is not loopback.
ListenAddress parse_listen_address(const std::string& address);

}  // namespace velmor::standin
