// Crash hook. One crash gives one entry: an exception already logged by the event-dispatch
// wrapper is skipped by the terminate handler, and the abort() that ends a terminate is skipped
// by the signal handler. All of this is best effort: a crashed process may not manage to write.
// The signal handler does only async-signal-safe work (fixed texts, digits by hand, write(2),
// backtrace_symbols_fd): the crash may have happened inside malloc with the allocator's lock
// held, and a handler that allocates would then wait for that lock for ever instead of ending.
#include "diagnostics_log/crash_handler.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <typeinfo>

#include "diagnostics_log/diagnostics_log.h"
#include "diagnostics_log/signal_safe_text.h"
#include "diagnostics_log/stack_trace.h"

namespace velmor {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// How long a crash waits for another thread's log write before writing anyway.
constexpr int kCrashLockWaitMs = 2000;
// Room for the signal handler after a stack overflow, in bytes: the log's path is copied on it
// once, and glibc's backtrace_symbols_fd keeps a buffer of its own there.
constexpr std::size_t kAltStackBytes = 256 * 1024;

std::terminate_handler g_previous_terminate = nullptr;
struct sigaction g_previous_actions[NSIG];
// Set once a terminate or fatal signal is being handled: later signals of the same crash (the
// abort() at the end of a terminate) are passed on without a second entry.
std::atomic<bool> g_crashing{false};

std::mutex g_logged_mutex;
std::exception_ptr g_logged_exception;

std::string demangle(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = (status == 0 && readable) ? readable : name;
    std::free(readable);
    return out;
}

std::string describe(const std::exception_ptr& error) {
    if (!error) return "std::terminate called without an active exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return demangle(typeid(e).name()) + ": " + e.what();
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return (type ? demangle(type->name()) : std::string("unknown type")) +
               " (not derived from std::exception)";
    }
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV (segmentation fault)";
        case SIGBUS:
            return "SIGBUS (bus error)";
        case SIGILL:
            return "SIGILL (illegal instruction)";
        case SIGFPE:
            return "SIGFPE (arithmetic error)";
        case SIGABRT:
            return "SIGABRT (abort)";
        default:
            return "unknown signal";
    }
}

void write_crash_entry(const std::string& what, int skip_frames) noexcept {
    try {
        std::string entry = "UNHANDLED EXCEPTION:\n";
        entry += what;
        entry += "\nStack trace (most recent call first):\n";
        entry += current_stack_trace(skip_frames + 1);
        detail::log_crash_entry(entry, kCrashLockWaitMs);
    } catch (...) {
    }
}

bool already_logged(const std::exception_ptr& error) {
    if (!error) return false;
    std::lock_guard<std::mutex> lock(g_logged_mutex);
    return error == g_logged_exception;
}

[[noreturn]] void on_terminate() {
    if (!g_crashing.exchange(true)) {
        try {
            const std::exception_ptr error = std::current_exception();
            if (!already_logged(error)) write_crash_entry(describe(error), 1);
        } catch (...) {
        }
        // The previous handler (the C++ runtime's prints the exception type) ends the process.
        if (g_previous_terminate) g_previous_terminate();
    }
    std::abort();
}

void on_fatal_signal(int sig, siginfo_t*, void*) {
    if (!g_crashing.exchange(true)) {
        // The same entry as write_crash_entry's, written without allocating.
        const int fd = detail::begin_signal_entry(kCrashLockWaitMs);
        if (fd >= 0) {
            FixedText head;
            head.append("UNHANDLED EXCEPTION:\nFatal signal ").append_number(sig).append(": ");
            head.append(signal_name(sig)).append("\nStack trace (most recent call first):\n");
            write_fully(fd, head);
            write_stack_trace(fd, 1);
        }
        detail::end_signal_entry(fd);
    }
    // Whatever was there before (usually the default: end the process, maybe with a core dump)
    // handles the signal once this handler returns.
    ::sigaction(sig, &g_previous_actions[sig], nullptr);
    ::raise(sig);
}

void install_alternate_stack() {
    static char* stack_memory = static_cast<char*>(std::malloc(kAltStackBytes));
    if (!stack_memory) return;
    stack_t stack{};
    stack.ss_sp = stack_memory;
    stack.ss_size = kAltStackBytes;
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);
}

}  // namespace

void install_crash_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The first backtrace() loads the unwinder, which allocates; do it now rather than
        // inside a crash. The log notes its path and the time's offset for the same reason.
        void* warm_up[2];
        ::backtrace(warm_up, 2);
        detail::prepare_signal_entries();

        g_previous_terminate = std::set_terminate(on_terminate);

        install_alternate_stack();
        struct sigaction action {};
        action.sa_sigaction = on_fatal_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int sig : kFatalSignals) ::sigaction(sig, &action, &g_previous_actions[sig]);
    });
}

void log_unhandled_exception(std::exception_ptr error) noexcept {
    try {
        if (already_logged(error)) return;
        write_crash_entry(describe(error), 1);
        std::lock_guard<std::mutex> lock(g_logged_mutex);
        g_logged_exception = error;
    } catch (...) {
    }
}

}  // namespace velmor
