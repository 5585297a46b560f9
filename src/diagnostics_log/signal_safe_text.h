// Text built and written inside a signal handler, where nothing may allocate or take a lock the
// interrupted code may hold (a crash inside malloc holds the allocator's): a fixed buffer filled
// with C strings and decimal numbers, and a write that goes on after short writes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmor {

// A fixed-size text buffer; whatever does not fit is cut off. Async-signal-safe.
class FixedText {
public:
    static constexpr std::size_t CAPACITY = 512;

    FixedText& append(const char* text) noexcept;
    // `value` in decimal, at least `width` digits (zero-padded on the left).
    FixedText& append_number(std::int64_t value, int width = 1) noexcept;

    const char* data() const noexcept { return text_; }
    std::size_t size() const noexcept { return size_; }

private:
    char text_[CAPACITY];
    std::size_t size_ = 0;
};

// Writes all `size` bytes to `fd`, resuming after short writes and interruptions. False when a
// write fails. Async-signal-safe.
bool write_fully(int fd, const char* data, std::size_t size) noexcept;
inline bool write_fully(int fd, const FixedText& text) noexcept {
    return write_fully(fd, text.data(), text.size());
}

}  // namespace velmor
