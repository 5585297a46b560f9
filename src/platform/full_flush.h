// Pushing a written file all the way to the disk before the program relies on it (a moved
// file's source is deleted only after its copy is safely stored).
#pragma once

namespace velmor {

// F_FULLFSYNC where the system has it (macOS: also empties the drive's own cache), falling back
// to fsync when it is missing or refused by the file system. True on success.
bool full_flush(int fd);

}  // namespace velmor
