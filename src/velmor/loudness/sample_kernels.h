// The per-sample inner loops of the streaming analysis, written so the compiler vectorises them:
// this file is built with -O3. Floating-point maxima are taken on the IEEE bit patterns (integer
// maxima vectorise, float ones do not without relaxed maths), which orders every non-NaN value as
// float comparison does; NaN samples are left out as std::max leaves them out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmor::kernels {

// Raises `peak` to the largest |x| and adds the samples with |x| >= 1.0 (full scale) to `clips`.
void peak_and_clips(const float* x, std::size_t n, float& peak, std::int64_t& clips);

// Splits interleaved frames into planar channels and raises each channel's peak.
void deinterleave(const float* interleaved, std::size_t frames, std::size_t channels, float* const* planar,
                  float* peaks);

// out[i] = (x[i][0] + x[i][1] + ...) / channels, summed in channel order in single precision.
void mix_interleaved(const float* interleaved, std::size_t frames, std::size_t channels, float* out);

// out[i] = (inputs[0][i] + inputs[1][i] + ...) / count, summed in input order in single precision.
void mix_planar(const float* const* inputs, std::size_t count, std::size_t frames, float* out);

// The largest and smallest value (NaN left out); unchanged when n is 0.
void min_max(const float* x, std::size_t n, float& lo, float& hi);

// Largest |x| (NaN left out), or -1 when n is 0; `index` gets its first position.
float abs_max(const float* x, std::size_t n, std::size_t& index);

// Largest |x| (NaN left out), or -1 when n is 0, without looking for its position.
float abs_max(const float* x, std::size_t n);

// out[b] = the largest |x| (NaN left out, 0 for NaN only) of x[16 b .. 16 b + 16), the last
// block cut at n. `out` holds (n + 15) / 16 values.
inline constexpr std::size_t kAbsMaxBlock = 16;
void abs_max_blocks(const float* x, std::size_t n, float* out);

// out[i] = double(x[i]).
void widen(const float* x, std::size_t n, double* out);

}  // namespace velmor::kernels
