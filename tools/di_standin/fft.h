// A small in-place radix-2 complex FFT for the stand-in speech detector. The twiddle table lives
// in the caller's memory (the detector keeps everything in the state block its host allocates),
// so the transform itself has no static state and instances run on any thread.
#pragma once

#include <cstddef>

namespace di_standin {

// Fills `twiddle_re/_im` (n/2 entries each) for a transform of length n (a power of two).
void fft_prepare(float* twiddle_re, float* twiddle_im, std::size_t n);

// Forward transform of length n (power of two) in place, X[k] = sum x[t] e^{-2 pi i k t / n}.
void fft_forward(float* re, float* im, std::size_t n, const float* twiddle_re, const float* twiddle_im);

}  // namespace di_standin
