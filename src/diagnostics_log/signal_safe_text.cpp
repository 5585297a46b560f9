// Digits by hand and a plain write(2) loop: snprintf and iostreams may allocate or lock.
#include "diagnostics_log/signal_safe_text.h"

#include <unistd.h>

#include <cerrno>

namespace velmor {

FixedText& FixedText::append(const char* text) noexcept {
    while (text && *text && size_ < CAPACITY) text_[size_++] = *text++;
    return *this;
}

FixedText& FixedText::append_number(std::int64_t value, int width) noexcept {
    // Built from the right in unsigned arithmetic, so the most negative value needs no care.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 && count < 20);
    while (count < width && count < 20) digits[count++] = '0';
    if (value < 0 && size_ < CAPACITY) text_[size_++] = '-';
    while (count > 0 && size_ < CAPACITY) text_[size_++] = digits[--count];
    return *this;
}

bool write_fully(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace velmor
