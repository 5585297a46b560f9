// Loopback-only address parsing.
#include "listen_address.h"

#include <arpa/inet.h>

#include <charconv>

#include "common/error.h"

namespace velmor::standin {

namespace {

// Splits HOST:PORT text into its parts and accepts only loopback hosts. The shape is checked
// first, then the port, then the host, each failure throwing Error. Hosts are judged by their text
// alone, without any name lookup.
bool is_loopback_host(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    in_addr v4{};
    // 127.0.0.0/8 is loopback; inet_pton accepts only the dotted-quad form.
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

}  // namespace

ListenAddress parse_listen_address(const std::string& address) {
    // The last colon separates the port, since an IPv6 host contains colons itself: "[::1]:31416"
    // gives "[::1]" and "31416".
    const auto colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size())
        throw Error("Invalid address \"" + address + "\": expected HOST:PORT, e.g. 127.0.0.1:31416");
    ListenAddress out;
    out.host = address.substr(0, colon);
    const std::string port = address.substr(colon + 1);
    const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), out.port);
    if (ec != std::errc() || ptr != port.data() + port.size() || out.port < 0 || out.port > 65535)
        throw Error("Invalid port in \"" + address + "\": expected a number from 0 to 65535");
    if (!is_loopback_host(out.host))
        throw Error("Refusing to listen on \"" + address +
                    "\": the scripting service is local and unencrypted, so it only listens on a loopback "
                    "address (127.0.0.1, localhost or [::1])");
    return out;
}

}  // namespace velmor::standin
