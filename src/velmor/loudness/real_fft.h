// Forward real FFTs of one length, on KissFFT in double precision. KissFFT keeps no global state,
// but every RealFft has scratch memory of its own: one instance serves one thread at a time, and
// any number of instances run at once on different threads.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>

namespace velmor {

class RealFft {
public:
    // n >= 1. Computes the length's twiddle factors (about a millisecond for 40800 points).
    explicit RealFft(std::size_t n);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    std::size_t size() const { return n_; }
    std::size_t bins() const { return n_ / 2 + 1; }

    // Transforms size() doubles of `in` (left unchanged) into bins() values of `out`, unnormalised,
    // X[k] = sum x[t] e^(-2 pi i k t / n), bin k at k x rate / n Hz.
    void execute(const double* in, std::complex<double>* out);

    // Two signals at once, as two calls of execute would give them (to rounding). Odd lengths and
    // lengths with a large prime factor take one complex transform for both, half the work of two
    // calls; for the others (0.85 s at 48 kHz) it costs the same.
    void execute_pair(const double* in_a, const double* in_b, std::complex<double>* out_a,
                      std::complex<double>* out_b);

private:
    struct Impl;
    std::size_t n_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmor
