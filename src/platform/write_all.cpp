/*
 * Loops over write(2) until the whole buffer is out or an error stops it.
 */
#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace velmor {

int write_all(int fd, const void* data, std::size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, next, size);
        if (written < 0 && errno == EINTR) continue;
        // A zero return sets no errno, so EIO stands in.
        if (written <= 0) return written < 0 ? errno : EIO;
        next += written;
        size -= std::size_t(written);
    }
    return 0;
}

}  // namespace velmor
