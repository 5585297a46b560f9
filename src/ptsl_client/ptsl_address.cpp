/*
 * Decides from the text alone, with no name lookup, whether an address is a loopback host with a
 * port, and picks the address to use. The environment's value is returned as it stands;
 * PTSLClient::connect does the loopback check before it opens a channel.
 */
#include "ptsl_client/ptsl_address.h"

#include <charconv>
#include <cstdlib>

#include "ptsl_client/ptsl_client.h"

namespace velmor {

namespace {

bool valid_port(std::string_view text) {
    if (text.empty() || text.size() > 5) return false;
    int port = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars stops at the first non-digit without an error, so the end pointer is compared
    // too: "80a" is refused.
    return ec == std::errc() && ptr == text.data() + text.size() && port >= 1 && port <= 65535;
}

bool is_ipv4_loopback(std::string_view host) {
    // Four decimal octets, the first of them 127.
    int parts = 0;
    size_t pos = 0;
    int first = -1;
    // With <=, a trailing dot still gives one more, empty part: "127.0.0." reaches pos 8 of 8 and
    // is refused.
    while (pos <= host.size()) {
        const size_t dot = host.find('.', pos);
        const std::string_view part = host.substr(pos, dot == std::string_view::npos ? host.npos : dot - pos);
        int value = -1;
        auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || ec != std::errc() || ptr != part.data() + part.size() ||
            value > 255)
            return false;
        if (parts == 0) first = value;
        ++parts;
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    return parts == 4 && first == 127;
}

}  // namespace

bool is_loopback_address(std::string_view address) {
    if (address.starts_with("[::1]:")) return valid_port(address.substr(6));
    const size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view host = address.substr(0, colon);
    const std::string_view port = address.substr(colon + 1);
    if (!valid_port(port)) return false;
    return host == "localhost" || is_ipv4_loopback(host);
}

std::string default_ptsl_address() {
    const char* env = std::getenv("VELMOR_PTSL_ADDRESS");
    // A variable set to nothing counts as unset.
    if (env && *env) return env;
    return PTSL_DEFAULT_ADDRESS;
}

}  // namespace velmor
