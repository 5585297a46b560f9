// A defensive chunk walk like the BWF one: chunk sizes come from the file and may be anything, so
// every offset is checked against the real size in 64-bit arithmetic before a byte is read, and
// the walk ends at the first chunk that claims more than the file holds.
#include "velmor/loudness/audio_data_extent.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/regular_file.h"

namespace velmor {

namespace {

std::uint64_t le32(const unsigned char* p) {
    return std::uint64_t(p[0]) | std::uint64_t(p[1]) << 8 | std::uint64_t(p[2]) << 16 |
           std::uint64_t(p[3]) << 24;
}

std::uint64_t le64(const unsigned char* p) { return le32(p) | le32(p + 4) << 32; }

std::uint64_t be32(const unsigned char* p) {
    return std::uint64_t(p[0]) << 24 | std::uint64_t(p[1]) << 16 | std::uint64_t(p[2]) << 8 |
           std::uint64_t(p[3]);
}

enum class Layout { Riff, Rf64, Aiff };

// RF64 keeps the real data size in the "ds64" chunk: riff size (8 bytes), then data size (8).
constexpr std::uint64_t kDs64DataSize = 8;
// An AIFF "SSND" body starts with an offset and a block size before the samples.
constexpr std::uint64_t kSsndHeader = 8;

}  // namespace

std::optional<AudioDataExtent> audio_data_extent(
    std::uint64_t size, const std::function<bool(std::uint64_t, std::size_t, unsigned char*)>& read) {
    unsigned char head[12];
    if (size < 12 || !read(0, 12, head)) return std::nullopt;
    Layout layout;
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        layout = Layout::Riff;
    else if ((std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0) &&
             std::memcmp(head + 8, "WAVE", 4) == 0)
        layout = Layout::Rf64;
    else if (std::memcmp(head, "FORM", 4) == 0 &&
             (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
        layout = Layout::Aiff;
    else
        return std::nullopt;

    std::optional<std::uint64_t> ds64_data_size;
    std::uint64_t pos = 12;
    while (pos + 8 <= size) {
        unsigned char chunk[8];
        if (!read(pos, 8, chunk)) return std::nullopt;
        std::uint64_t length = layout == Layout::Aiff ? be32(chunk + 4) : le32(chunk + 4);
        const std::uint64_t body = pos + 8;
        const std::uint64_t available = size - body;
        if (layout != Layout::Aiff && std::memcmp(chunk, "data", 4) == 0) {
            // RF64 writes 0xFFFFFFFF here and the real size in "ds64".
            if (layout == Layout::Rf64 && length == 0xFFFFFFFFu) {
                if (!ds64_data_size) return std::nullopt;
                length = *ds64_data_size;
            }
            return AudioDataExtent{length, std::min(length, available)};
        }
        if (layout == Layout::Aiff && std::memcmp(chunk, "SSND", 4) == 0) {
            if (length < kSsndHeader) return std::nullopt;
            const std::uint64_t present = available < kSsndHeader ? 0 : available - kSsndHeader;
            return AudioDataExtent{length - kSsndHeader, std::min(length - kSsndHeader, present)};
        }
        // A chunk before the data that claims more than the file holds: nothing after it can be
        // trusted.
        if (length > available) return std::nullopt;
        if (layout == Layout::Rf64 && std::memcmp(chunk, "ds64", 4) == 0 && length >= kDs64DataSize + 8) {
            unsigned char value[8];
            if (!read(body + kDs64DataSize, 8, value)) return std::nullopt;
            ds64_data_size = le64(value);
        }
        pos = body + length + (length & 1);
    }
    return std::nullopt;
}

std::optional<AudioDataExtent> audio_data_extent_of(const unsigned char* data, std::size_t size) {
    return audio_data_extent(size, [&](std::uint64_t offset, std::size_t n, unsigned char* out) {
        if (offset > size || n > size - offset) return false;
        std::memcpy(out, data + offset, n);
        return true;
    });
}

std::optional<AudioDataExtent> audio_data_extent_of_fd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) return std::nullopt;
    return audio_data_extent(std::uint64_t(st.st_size),
                             [&](std::uint64_t offset, std::size_t n, unsigned char* out) {
                                 return read_exactly_at(fd, offset, n, out);
                             });
}

}  // namespace velmor
