// How much audio data a file's header announces and how much of it the file really holds. A
// recording cut short (a copy that stopped, a disk that filled up) keeps a header promising the
// full length; decoders quietly read what is there, so without this check such a file would be
// measured as a complete, shorter clip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace velmor {

struct AudioDataExtent {
    std::uint64_t declared = 0;  // bytes of sample data the header announces
    std::uint64_t present = 0;   // bytes of it in the file, at most `declared`

    bool truncated() const { return present < declared; }
};

// The sample-data chunk of a RIFF/WAVE ("data"), RF64/BW64 ("data" sized by "ds64") or
// AIFF/AIFC ("SSND", less its 8-byte header) file. Nothing for other formats, or when the chunks
// before the data run past the end of the file or no data chunk is found. `read(offset, n, out)`
// fills exactly n bytes or returns false; nothing is read outside [0, size).
std::optional<AudioDataExtent> audio_data_extent(
    std::uint64_t size, const std::function<bool(std::uint64_t, std::size_t, unsigned char*)>& read);

// The same over bytes in memory (fuzzing, tests).
std::optional<AudioDataExtent> audio_data_extent_of(const unsigned char* data, std::size_t size);

// The same for an open file descriptor (read with pread; the file offset is not moved).
std::optional<AudioDataExtent> audio_data_extent_of_fd(int fd);

}  // namespace velmor
