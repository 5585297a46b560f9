// FFTW plan cache. Plans live until the process ends: one per transform length ever used (in
// practice one per sample rate), a few kilobytes each.
#include "velmor/loudness/real_fft.h"

#include <fftw3.h>

#include <map>
#include <mutex>

namespace velmor {

namespace {

fftw_plan plan_for(std::size_t n) {
    static std::mutex planner_lock;
    static std::map<std::size_t, fftw_plan> plans;
    std::lock_guard lock(planner_lock);
    if (auto it = plans.find(n); it != plans.end()) return it->second;
    // FFTW_ESTIMATE plans in milliseconds and runs within 10 % of a measured plan at these sizes;
    // the input is refilled for every block, so the transform may use it as scratch.
    RealBuffer in = alloc_real(n);
    ComplexBuffer out = alloc_complex(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(int(n), in.get(), reinterpret_cast<fftw_complex*>(out.get()),
                                          FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    plans.emplace(n, plan);
    return plan;
}

}  // namespace

void FftwFree::operator()(void* p) const { fftw_free(p); }

RealBuffer alloc_real(std::size_t n) { return RealBuffer(fftw_alloc_real(n)); }

ComplexBuffer alloc_complex(std::size_t n) {
    return ComplexBuffer(reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(n)));
}

RealFft::RealFft(std::size_t n) : n_(n), plan_(plan_for(n)) {}

void RealFft::execute(double* in, std::complex<double>* out) const {
    fftw_execute_dft_r2c(static_cast<fftw_plan>(plan_), in, reinterpret_cast<fftw_complex*>(out));
}

}  // namespace velmor
