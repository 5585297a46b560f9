// The oversampling true-peak meter. The interpolated points are computed a stretch at a time, tap
// by tap over the stretch, so the inner loop is a plain multiply-add over consecutive floats that
// the compiler vectorises (this file is built with -O3) with a fixed order of summation.
#include "velmor/loudness/true_peak.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velmor/loudness/sample_kernels.h"

namespace velmor {

namespace {

constexpr int kHalfTaps = 8;          // K: taps on each side of the interpolated point
constexpr int kTaps = 2 * kHalfTaps;  // per phase
constexpr double kKaiserBeta = 6.0;
constexpr std::size_t kStretch = 32;  // interpolated positions per skip decision

double bessel_i0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

double windowed_sinc(double t) {
    const double u = t / kHalfTaps;
    if (std::abs(u) >= 1.0) return 0.0;
    const double sinc = t == 0.0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
    return sinc * bessel_i0(kKaiserBeta * std::sqrt(1.0 - u * u)) / bessel_i0(kKaiserBeta);
}

int oversampling_factor(int sample_rate) {
    if (sample_rate < 96000) return 4;
    if (sample_rate < 192000) return 2;
    return 1;
}

}  // namespace

TruePeakMeter::TruePeakMeter(int sample_rate) : factor_(oversampling_factor(sample_rate)) {
    double gain = 1.0;
    for (int p = 1; p < factor_; ++p) {
        const double d = double(p) / factor_;
        std::vector<double> taps(kTaps);
        double sum = 0.0;
        for (int t = 0; t < kTaps; ++t) {
            const int j = t - kHalfTaps + 1;  // sample offset from s[i]
            taps[t] = windowed_sinc(d - j);
            sum += taps[t];
        }
        // Unity gain at 0 Hz for every phase, so a constant signal interpolates to itself.
        double abs_sum = 0.0;
        std::vector<float>& phase = phases_.emplace_back(kTaps);
        for (int t = 0; t < kTaps; ++t) {
            phase[t] = float(taps[t] / sum);
            abs_sum += std::abs(double(phase[t]));
        }
        gain = std::max(gain, abs_sum);
    }
    // Margin for the rounding of a 16-term float sum, so skipping stays exact.
    bound_gain_ = float(gain * (1.0 + 1e-4));
    acc_.resize(kStretch);
}

void TruePeakMeter::add(const float* x, std::size_t n) {
    if (n == 0) return;
    peak_ = std::max(peak_, kernels::abs_max(x, n));
    if (factor_ == 1) return;

    work_.insert(work_.end(), x, x + n);
    const std::size_t m = work_.size();
    const std::size_t history = kTaps - 1;
    if (m >= std::size_t(kTaps)) {
        // The skip test of a stretch takes the largest |s| of the 16-sample blocks its window
        // s[i0 - K + 1 .. i1 + K) lies in: the window starts on a block boundary (i0 - K + 1 is a
        // multiple of kStretch) and ends at most one sample short of its third block. A sample
        // beyond the window can only make a stretch be interpolated that could have been skipped.
        constexpr std::size_t B = kernels::kAbsMaxBlock;
        static_assert(kStretch % B == 0 && kStretch + kTaps - 1 <= 3 * B);
        block_max_.resize((m + B - 1) / B);
        kernels::abs_max_blocks(work_.data(), m, block_max_.data());
        // Positions i with the whole window s[i - K + 1 .. i + K] in the buffer.
        const std::size_t end = m - kHalfTaps;
        for (std::size_t i0 = kHalfTaps - 1; i0 < end; i0 += kStretch) {
            const std::size_t i1 = std::min(end, i0 + kStretch);
            const std::size_t first_block = (i0 - (kHalfTaps - 1)) / B, last_block = (i1 + kHalfTaps - 1) / B;
            float window_max = block_max_[first_block];
            for (std::size_t b = first_block + 1; b <= last_block; ++b)
                window_max = std::max(window_max, block_max_[b]);
            if (window_max * bound_gain_ > peak_) interpolate(work_.data(), i0, i1);
        }
        work_.erase(work_.begin(), work_.end() - std::ptrdiff_t(history));
    }
}

void TruePeakMeter::interpolate(const float* s, std::size_t first, std::size_t last) {
    const std::size_t len = last - first;
    float* acc = acc_.data();
    const float* base = s + first - (kHalfTaps - 1);
    for (const std::vector<float>& phase : phases_) {
        std::fill(acc, acc + len, 0.0f);
        for (int t = 0; t < kTaps; ++t) {
            const float h = phase[t];
            const float* src = base + t;
            for (std::size_t k = 0; k < len; ++k) acc[k] += h * src[k];
        }
        peak_ = std::max(peak_, kernels::abs_max(acc, len));
    }
}

double true_peak_dbtp(double linear_peak) {
    if (!(linear_peak > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return 20.0 * std::log10(linear_peak);
}

}  // namespace velmor
