// The crash hook: errors nothing else caught (an uncaught C++ exception, std::terminate, a
// fatal signal) are written to the diagnostics log as one "UNHANDLED EXCEPTION:" entry at level
// error, with what failed and a stack trace, and then the handling that was in place before
// runs as usual (the process still ends the way it would have).
#pragma once

#include <exception>

namespace velmor {

// Installs the std::terminate handler and handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGABRT. The previous terminate handler is called after logging; for a signal the previous
// disposition is restored and the signal raised again. Call it first thing in the process;
// calling it again does nothing.
void install_crash_handler();

// For the application's event-dispatch wrapper: logs `error` (an exception that escaped an event
// handler) as an "UNHANDLED EXCEPTION:" entry and remembers it, so that when the wrapper lets
// it go on and it ends in std::terminate, it is not logged a second time. Never throws.
void log_unhandled_exception(std::exception_ptr error) noexcept;

}  // namespace velmor
