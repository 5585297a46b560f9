// Vectorisable sample loops (see the header). Bit patterns: for a float that is not NaN, the
// pattern with the sign bit cleared orders like its magnitude; flipping the other bits of a
// negative pattern orders signed values like floats do (with -0 just below +0).
#include "velmor/loudness/sample_kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace velmor::kernels {

namespace {

constexpr std::uint32_t kAbsMask = 0x7fffffffu;
constexpr std::uint32_t kInfBits = 0x7f800000u;
constexpr std::uint32_t kOneBits = 0x3f800000u;  // 1.0f

// All ones when the pattern (sign cleared) is not NaN, else zero. Masks rather than branches or
// selects: GCC vectorises these loops only in this form.
inline std::uint32_t not_nan_mask(std::uint32_t abs) { return -std::uint32_t(abs <= kInfBits); }

// |x| as a bit pattern, NaN as 0.
inline std::uint32_t abs_bits(float x) {
    const std::uint32_t a = std::bit_cast<std::uint32_t>(x) & kAbsMask;
    return a & not_nan_mask(a);
}

inline bool is_nan(float x) { return (std::bit_cast<std::uint32_t>(x) & kAbsMask) > kInfBits; }

// Patterns that order as the float values do: negative patterns with their magnitude bits flipped.
inline std::int32_t ordered(float x) {
    const auto b = std::bit_cast<std::int32_t>(x);
    return b ^ (std::int32_t(std::uint32_t(b) >> 31) * std::int32_t(kAbsMask));
}

inline float from_ordered(std::int32_t k) {
    return std::bit_cast<float>(k ^ (std::int32_t(std::uint32_t(k) >> 31) * std::int32_t(kAbsMask)));
}

}  // namespace

void peak_and_clips(const float* x, std::size_t n, float& peak, std::int64_t& clips) {
    std::uint32_t top = std::bit_cast<std::uint32_t>(peak);
    std::int64_t count = 0;
    // In runs that fit a 32-bit counter, which vectorises where a 64-bit one does not.
    for (std::size_t at = 0; at < n; at += std::size_t(1) << 30) {
        const std::size_t end = std::min(n, at + (std::size_t(1) << 30));
        std::uint32_t run = 0;
        for (std::size_t i = at; i < end; ++i) {
            const std::uint32_t b = abs_bits(x[i]);
            top = top > b ? top : b;
            run += b >= kOneBits;
        }
        count += run;
    }
    peak = std::bit_cast<float>(top);
    clips += count;
}

void deinterleave(const float* interleaved, std::size_t frames, std::size_t channels, float* const* planar,
                  float* peaks) {
    for (std::size_t c = 0; c < channels; ++c) {
        float* dst = planar[c];
        const float* src = interleaved + c;
        for (std::size_t i = 0; i < frames; ++i) dst[i] = src[i * channels];
        std::int64_t unused = 0;
        peak_and_clips(dst, frames, peaks[c], unused);
    }
}

void mix_interleaved(const float* interleaved, std::size_t frames, std::size_t channels, float* out) {
    const float n = float(channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const float* x = interleaved + i * channels;
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) sum += x[c];
        out[i] = sum / n;
    }
}

void mix_planar(const float* const* inputs, std::size_t count, std::size_t frames, float* out) {
    std::fill(out, out + frames, 0.0f);
    for (std::size_t k = 0; k < count; ++k) {
        const float* x = inputs[k];
        for (std::size_t i = 0; i < frames; ++i) out[i] += x[i];
    }
    const float n = float(count);
    for (std::size_t i = 0; i < frames; ++i) out[i] /= n;
}

void min_max(const float* x, std::size_t n, float& lo, float& hi) {
    if (n == 0) return;
    // NaN takes part as the largest key for the minimum and the smallest for the maximum.
    std::int32_t kmin = std::numeric_limits<std::int32_t>::max(),
                 kmax = std::numeric_limits<std::int32_t>::min();
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t k = ordered(x[i]);
        const auto keep = std::int32_t(not_nan_mask(std::bit_cast<std::uint32_t>(x[i]) & kAbsMask));
        const std::int32_t for_min = (k & keep) | (std::numeric_limits<std::int32_t>::max() & ~keep);
        const std::int32_t for_max = (k & keep) | (std::numeric_limits<std::int32_t>::min() & ~keep);
        kmin = kmin < for_min ? kmin : for_min;
        kmax = kmax > for_max ? kmax : for_max;
    }
    if (kmin == std::numeric_limits<std::int32_t>::max() && kmax == std::numeric_limits<std::int32_t>::min())
        return;  // NaN only
    lo = std::min(lo, from_ordered(kmin));
    hi = std::max(hi, from_ordered(kmax));
}

float abs_max(const float* x, std::size_t n, std::size_t& index) {
    const float top = abs_max(x, n);
    if (n == 0) return top;
    index = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (abs_bits(x[i]) == std::bit_cast<std::uint32_t>(top) && !is_nan(x[i])) {
            index = i;
            break;
        }
    }
    return top;
}

float abs_max(const float* x, std::size_t n) {
    if (n == 0) return -1.0f;
    std::uint32_t top = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t b = abs_bits(x[i]);
        top = top > b ? top : b;
    }
    return std::bit_cast<float>(top);
}

void abs_max_blocks(const float* x, std::size_t n, float* out) {
    const std::size_t whole = n / kAbsMaxBlock;
    for (std::size_t b = 0; b < whole; ++b) {
        const float* block = x + b * kAbsMaxBlock;
        std::uint32_t top = 0;
        for (std::size_t i = 0; i < kAbsMaxBlock; ++i) {
            const std::uint32_t v = abs_bits(block[i]);
            top = top > v ? top : v;
        }
        out[b] = std::bit_cast<float>(top);
    }
    if (n % kAbsMaxBlock != 0) out[whole] = abs_max(x + whole * kAbsMaxBlock, n % kAbsMaxBlock);
}

void widen(const float* x, std::size_t n, double* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = x[i];
}

}  // namespace velmor::kernels
