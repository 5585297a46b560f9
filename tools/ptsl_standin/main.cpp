// ptsl-standin: serves a session file as Pro Tools' scripting service would, for the demo and
// for integration tests. Prints one "serving" line when ready, runs until SIGINT/SIGTERM (or
// until --exit-after answers have gone out), then stops cleanly.
#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/error.h"
#include "fault_options.h"
#include "standin_server.h"

namespace {

volatile std::sig_atomic_t g_signal = 0;

void on_signal(int sig) { g_signal = sig; }

constexpr const char* kUsage =
    "usage: ptsl-standin --session FILE [--address HOST:PORT] [--delay CMD=MS] [--error CMD=TEXT]\n"
    "                    [--warning CMD=TEXT] [--not-registered CMD] [--exit-after N] [--serial]\n"
    "  --session FILE      the session file to serve (see SESSION_FORMAT.md)\n"
    "  --address HOST:PORT loopback address to listen on [127.0.0.1:31416]; port 0 picks a free one\n"
    "  --delay CMD=MS      wait MS milliseconds before answering CMD (e.g. CId_GetClipList=2000)\n"
    "  --error CMD=TEXT    answer CMD with an error carrying TEXT\n"
    "  --warning CMD=TEXT  answer CMD with a warning carrying TEXT, without carrying it out\n"
    "  --not-registered CMD answer CMD \"not registered\" whatever session id it carries\n"
    "  --exit-after N      quit after answering N commands (Pro Tools quitting mid-batch)\n"
    "  --serial            answer one request at a time, as Pro Tools does; later ones wait\n"
    "Options given here win over the session file's \"faults\".\n";

struct Options {
    std::string session;
    std::string address = "127.0.0.1:31416";
    velmor::standin::FaultOptions faults;
};

// Throws velmor::Error with a usage message; exits 0 for --help.
Options parse_arguments(const std::vector<std::string>& args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "--help" || flag == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (flag == "--serial") {
            options.faults.serial = true;
            continue;
        }
        if (i + 1 >= args.size()) throw velmor::Error("option " + flag + " needs a value (or is unknown)");
        const std::string& value = args[++i];
        if (flag == "--session")
            options.session = value;
        else if (flag == "--address")
            options.address = value;
        else if (flag == "--delay")
            velmor::standin::add_delay_option(options.faults, value);
        else if (flag == "--error")
            velmor::standin::add_error_option(options.faults, value);
        else if (flag == "--warning")
            velmor::standin::add_warning_option(options.faults, value);
        else if (flag == "--not-registered")
            velmor::standin::add_not_registered_option(options.faults, value);
        else if (flag == "--exit-after")
            velmor::standin::set_exit_after_option(options.faults, value);
        else
            throw velmor::Error("unknown option " + flag);
    }
    if (options.session.empty()) throw velmor::Error("--session FILE is required");
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = parse_arguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const velmor::Error& e) {
        std::cerr << "ptsl-standin: " << e.what() << "\n" << kUsage;
        return 2;
    }

    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // Only the main thread takes the stop signals; the server's threads are started with them
    // blocked and inherit that.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    velmor::standin::StandinServer server;
    try {
        server.start(options.session, options.address, options.faults);
    } catch (const velmor::Error& e) {
        std::cerr << "ptsl-standin: " << e.what() << std::endl;
        return 1;
    }
    pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
    std::cout << "ptsl-standin: serving " << server.session_name() << " on " << server.address() << std::endl;

    // A signal handler may do next to nothing, so the main thread looks at its flag a few
    // times a second (100 ms) while waiting for an exit_after stop.
    while (g_signal == 0) {
        if (!server.wait_for_stop_request(std::chrono::milliseconds(100))) continue;
        // The last answer has gone out. Quit the way Pro Tools does: at once, without closing
        // connections politely, so calls in flight and later ones fail UNAVAILABLE.
        std::cout << "ptsl-standin: quit after " << server.faults().exit_after_count() << " answers"
                  << std::endl;
        std::_Exit(0);
    }
    server.stop();
    std::cout << "ptsl-standin: stopped" << std::endl;
    return 0;
}
