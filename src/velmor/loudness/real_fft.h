// Forward real FFTs of one length, planned once per length for the whole process and executed from
// any thread. FFTW's planner is not thread-safe, its execute functions are: plans are made under
// one lock, each user brings its own arrays, allocated here so their alignment matches the plan's.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>

namespace velmor {

struct FftwFree {
    void operator()(void* p) const;
};
using RealBuffer = std::unique_ptr<double[], FftwFree>;
using ComplexBuffer = std::unique_ptr<std::complex<double>[], FftwFree>;

RealBuffer alloc_real(std::size_t n);
ComplexBuffer alloc_complex(std::size_t n);

class RealFft {
public:
    // n >= 1. Plans on first use of a length, under a process-wide lock.
    explicit RealFft(std::size_t n);

    std::size_t size() const { return n_; }
    std::size_t bins() const { return n_ / 2 + 1; }

    // Transforms size() doubles of `in` (overwritten) into bins() values of `out`, bin k at
    // k x rate / n Hz. Both from alloc_real / alloc_complex.
    void execute(double* in, std::complex<double>* out) const;

private:
    std::size_t n_;
    void* plan_;
};

}  // namespace velmor
