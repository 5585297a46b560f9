// A full disk for one process: no file of it may grow past a given size. Meant for the child of a
// death test (EXPECT_EXIT), so the limit ends with it.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

namespace velmor::test {

// A write past `bytes` then fails (EFBIG) like a write to a full disk, instead of the default
// SIGXFSZ ending the process.
inline void limit_file_size(std::uint64_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace velmor::test
