// The Broadcast Wave TimeReference of a WAV file: where the recording starts, in samples since
// midnight, read from the "bext" chunk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmor {

// The TimeReference, or nothing: a file that is not RIFF/WAVE (RF64, AIFF), has no "bext" chunk,
// has one shorter than 346 bytes, or whose chunks run past the end of the file before the "bext"
// chunk is reached, or a path that is not a regular file. Never reads past the end of the file,
// whatever the chunk sizes claim. `path` is the name as the system takes it (bytes).
std::optional<std::uint64_t> _read_bext_time_reference(const std::string& path);

// The same walk over bytes already in memory (for fuzzing and tests).
std::optional<std::uint64_t> bext_time_reference_of(const unsigned char* data, std::size_t size);

}  // namespace velmor
