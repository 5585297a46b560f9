// The calling thread's stack as readable text, for the crash entry of the diagnostics log.
#pragma once

#include <string>

namespace velmor {

// One line per frame, most recent call first: "  #0  binary(function+0x1d) [0x…]" with C++
// names demangled. `skip` frames above the caller are left out (the crash hook's own frames).
// Returns "  (no stack trace available)" when the system gives none.
std::string current_stack_trace(int skip = 0);

// The same lines written to `fd`, each ended by a line feed, for a signal handler: nothing here
// allocates, so C++ names stay mangled (demangling allocates). backtrace() loads the unwinder on
// its first call, so call it once before any crash (install_crash_handler does).
void write_stack_trace(int fd, int skip = 0) noexcept;

}  // namespace velmor
