// Stack traces through backtrace()/backtrace_symbols(), which glibc and macOS both have. The
// symbol text differs between them ("bin(_Z…+0x1d) [0x…]" against "0 bin 0x… _Z… + 29"), so
// mangled names are found wherever they start with "_Z" and replaced in place. The form for a
// signal handler writes backtrace_symbols_fd's text as it comes.
#include "diagnostics_log/stack_trace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>

#include "diagnostics_log/signal_safe_text.h"

namespace velmor {

namespace {

constexpr int kMaxFrames = 64;

std::string demangle_symbols(const std::string& line) {
    std::string out;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t start = line.find("_Z", pos);
        const bool at_word_start =
            start != std::string::npos && (start == 0 || line[start - 1] == '(' || line[start - 1] == ' ');
        if (start == std::string::npos) {
            out.append(line, pos, std::string::npos);
            break;
        }
        if (!at_word_start) {
            out.append(line, pos, start + 2 - pos);
            pos = start + 2;
            continue;
        }
        std::size_t end = line.find_first_of("+) ", start);
        if (end == std::string::npos) end = line.size();
        const std::string mangled = line.substr(start, end - start);
        int status = 0;
        char* readable = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
        out.append(line, pos, start - pos);
        out += (status == 0 && readable) ? readable : mangled;
        std::free(readable);
        pos = end;
    }
    return out;
}

}  // namespace

std::string current_stack_trace(int skip) {
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    const int first = 1 + (skip > 0 ? skip : 0);  // frame 0 is this function
    if (count <= first) return "  (no stack trace available)";
    char** symbols = ::backtrace_symbols(frames, count);
    std::string text;
    for (int i = first; i < count; ++i) {
        if (!text.empty()) text += '\n';
        text += "  #" + std::to_string(i - first) + "  ";
        text += symbols ? demangle_symbols(symbols[i]) : std::string("?");
    }
    std::free(symbols);
    return text;
}

void write_stack_trace(int fd, int skip) noexcept {
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    const int first = 1 + (skip > 0 ? skip : 0);  // frame 0 is this function
    if (count <= first) {
        write_fully(fd, FixedText().append("  (no stack trace available)\n"));
        return;
    }
    for (int i = first; i < count; ++i) {
        write_fully(fd, FixedText().append("  #").append_number(i - first).append("  "));
        // One frame at a time, so each gets its number; this one ends the line itself.
        ::backtrace_symbols_fd(&frames[i], 1, fd);
    }
}

}  // namespace velmor
