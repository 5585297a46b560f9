// A defensive RIFF chunk walk. Chunk sizes come from the file and may be anything: every offset is
// checked against the real file size in 64-bit arithmetic before a byte is read.
#include "velmor/loudness/bext_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "platform/regular_file.h"

namespace velmor {

namespace {

// Body offsets of the two halves of TimeReference in the "bext" chunk, and the shortest body
// that holds them.
constexpr std::uint64_t kTimeRefLow = 338;
constexpr std::uint64_t kTimeRefHigh = 342;
constexpr std::uint64_t kMinBody = 346;

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// `read(offset, n, out)` fills `out` with exactly n bytes at offset, or returns false.
std::optional<std::uint64_t> walk(
    std::uint64_t size, const std::function<bool(std::uint64_t, std::size_t, unsigned char*)>& read) {
    unsigned char head[12];
    if (size < 12 || !read(0, 12, head)) return std::nullopt;
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return std::nullopt;
    std::uint64_t pos = 12;
    while (pos + 8 <= size) {
        unsigned char chunk[8];
        if (!read(pos, 8, chunk)) return std::nullopt;
        const std::uint64_t length = le32(chunk + 4);
        const std::uint64_t body = pos + 8;
        // A chunk that claims more than the file holds is truncated or corrupt: nothing after it
        // can be trusted.
        if (length > size - body) return std::nullopt;
        if (std::memcmp(chunk, "bext", 4) == 0) {
            if (length < kMinBody) return std::nullopt;
            unsigned char ref[8];
            if (!read(body + kTimeRefLow, 8, ref)) return std::nullopt;
            static_assert(kTimeRefHigh == kTimeRefLow + 4);
            return std::uint64_t(le32(ref)) | std::uint64_t(le32(ref + 4)) << 32;
        }
        pos = body + length + (length & 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> _read_bext_time_reference(const std::string& path) {
    // The name's own bytes, and regular files only: a named pipe would block the open.
    const OpenedFile opened = open_regular_file(path);
    if (!opened.ok()) return std::nullopt;
    const int fd = opened.fd;
    std::optional<std::uint64_t> out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size >= 0) {
        out = walk(std::uint64_t(st.st_size), [&](std::uint64_t offset, std::size_t n, unsigned char* buf) {
            return read_exactly_at(fd, offset, n, buf);
        });
    }
    ::close(fd);
    return out;
}

std::optional<std::uint64_t> bext_time_reference_of(const unsigned char* data, std::size_t size) {
    return walk(size, [&](std::uint64_t offset, std::size_t n, unsigned char* out) {
        if (offset > size || n > size - offset) return false;
        std::memcpy(out, data + offset, n);
        return true;
    });
}

}  // namespace velmor
