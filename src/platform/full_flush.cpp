// Full flush of a file descriptor to stable storage.
#include "platform/full_flush.h"

#include <fcntl.h>
#include <unistd.h>

namespace velmor {

bool full_flush(int fd) {
#if defined(F_FULLFSYNC)
    // Some file systems (network shares, FAT) refuse F_FULLFSYNC; fsync is then the best we have.
    if (::fcntl(fd, F_FULLFSYNC) == 0) return true;
#endif
    return ::fsync(fd) == 0;
}

}  // namespace velmor
