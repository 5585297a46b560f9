// True peak of one channel, streamed: the largest magnitude of the signal oversampled to at least
// 176.4 kHz (4x below 96 kHz, 2x below 192 kHz, the samples themselves above), as ITU-R BS.1770
// describes the meter. The interpolator is a Kaiser-windowed sinc of 16 taps per phase; on sines up
// to 21 kHz at 48 kHz it reads within -0.3 / +0.01 dB of the continuous peak (the under-read is that
// of a 4x grid, which BS.1770 accepts).
//
// Interpolated points are taken only where the filter's whole window lies inside the audio: the
// meter does not invent silence before the first or after the last sample, whose edge would ring.
// Stretches whose samples cannot produce a new maximum (their largest magnitude times the filter's
// largest absolute tap sum is not above the maximum so far) are skipped; the skip is exact, it
// changes no result.
#pragma once

#include <cstddef>
#include <vector>

namespace velmor {

class TruePeakMeter {
public:
    // sample_rate in Hz, > 0.
    explicit TruePeakMeter(int sample_rate);

    // Feeds the next n samples (NaN samples are left out of the maximum, as in the sample peaks).
    void add(const float* x, std::size_t n);

    // Largest magnitude so far, linear full scale (1.0 = 0 dBTP); 0 for silence or no samples.
    double peak() const { return peak_; }

    // The oversampling factor for this rate (1, 2 or 4).
    int factor() const { return factor_; }

    // The interpolation taps: [p - 1][t] is tap t (over s[i - 7] ... s[i + 8]) of the point p /
    // factor() of a sample period after s[i]. For benchmarks that compare other ways of using them.
    const std::vector<std::vector<float>>& phases() const { return phases_; }

private:
    void interpolate(const float* s, std::size_t first, std::size_t last);

    int factor_;
    // phases_[p - 1][t]: tap t of the phase at p / factor_ of a sample period after s[i].
    std::vector<std::vector<float>> phases_;
    float bound_gain_ = 1.0f;       // largest sum of |taps| over the phases, rounded up
    std::vector<float> work_;       // history (the last 2K - 1 samples) followed by the new ones
    std::vector<float> block_max_;  // largest |s| of every 16 samples of work_
    std::vector<float> acc_;        // interpolated points of one stretch
    float peak_ = 0.0f;
};

// 20·log10 of the peak, or NaN for silence.
double true_peak_dbtp(double linear_peak);

}  // namespace velmor
