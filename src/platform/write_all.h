// Writing a whole buffer to a descriptor, straight to the system with no buffer of ours, for the
// journals whose every line must outlive the process as soon as it is written.
#pragma once

#include <cstddef>

namespace velmor {

// Writes all `size` bytes of `data` to `fd`, retrying after signals and short writes. 0 when all
// went out; else the errno of the failure (EIO for a write that took nothing), after which part
// of the buffer may have been written (a torn last line for a journal).
int write_all(int fd, const void* data, std::size_t size);

}  // namespace velmor
