// ptsl-call: registers with the Pro Tools scripting service, sends one command and prints its
// result as JSON. For developers and support staff checking what Pro Tools answers.
//
//   ptsl-call [--address HOST:PORT] [--timeout S] COMMAND [JSON_BODY]
//
// Exit codes: 0 success, 1 the command or the connection failed, 2 bad usage.
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "ptsl_client/ptsl_client.h"

namespace {

// Parses the arguments into an address, an optional timeout and one or two positional values, then
// connects, sends the command and prints the reply. Everything about usage is checked before the
// client is created, so a bad command line ends with code 2 and no connection attempt.
constexpr const char* USAGE =
    "usage: ptsl-call [--address HOST:PORT] [--timeout S] COMMAND [JSON_BODY]\n"
    "  COMMAND    a scripting command, e.g. CId_GetSessionName or GetSessionName\n"
    "  JSON_BODY  the command's arguments as one JSON object, e.g. '{\"session_path\": \"/x.ptx\"}'\n"
    "  --address  host:port of the service on this computer (default: VELMOR_PTSL_ADDRESS or "
    "127.0.0.1:31416)\n"
    "  --timeout  deadline in seconds for registration and for the command (default: 5 s to "
    "register, none for the command)\n";

// Returns the exit code so that main can report and leave in one statement.
int usage_error(const std::string& message) {
    std::cerr << "ptsl-call: " << message << "\n" << USAGE;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string address = velmor::default_ptsl_address();
    std::optional<double> timeout_s;
    std::vector<std::string> positional;

    // Options may stand before, between or after the positional values, and a repeated option
    // overrides the earlier one.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::cout << USAGE;
            return 0;
        } else if (arg == "--address" || arg == "--timeout") {
            if (i + 1 >= argc) return usage_error(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--address") {
                address = value;
            } else {
                char* end = nullptr;
                const double seconds = std::strtod(value.c_str(), &end);
                // "5s" leaves end at the "s", while "inf" and "nan" parse fully and fall to
                // isfinite. Empty text needs its own test because end then already points at the
                // terminator.
                if (value.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0)
                    return usage_error("--timeout needs a positive number of seconds, not \"" + value + "\"");
                timeout_s = seconds;
            }
        } else if (arg.starts_with("--")) {
            return usage_error("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty() || positional.size() > 2) return usage_error("expected COMMAND [JSON_BODY]");

    velmor::Json body = velmor::Json::object();
    if (positional.size() == 2) {
        try {
            body = velmor::Json::parse(positional[1]);
        } catch (const velmor::Json::exception& e) {
            return usage_error("JSON_BODY is not valid JSON: " + std::string(e.what()));
        }
        if (!body.is_object()) return usage_error("JSON_BODY must be a JSON object");
    }

    try {
        velmor::PTSLClient client(address);
        // Without --timeout, registration gets 5 s and the command receives an empty optional.
        // With --timeout 10, each of the two gets 10 s.
        client.connect(timeout_s.value_or(5.0));
        const velmor::Json result = client.send_command(positional[0], body, timeout_s);
        // The replace handler substitutes invalid UTF-8; the default one would throw, losing the
        // reply and returning 1 although the command had succeeded.
        std::cout << result.dump(2, ' ', false, velmor::Json::error_handler_t::replace) << std::endl;
        client.disconnect();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}
