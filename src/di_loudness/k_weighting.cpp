// The two K-weighting sections as one sample loop.
#include "di_loudness/k_weighting.h"

namespace velmor {

double KWeighting::filter(double x) {
    constexpr Biquad s = K_WEIGHTING_SHELF;
    constexpr Biquad h = K_WEIGHTING_HIGH_PASS;
    const double y = s.b0 * x + s.b1 * x1_ + s.b2 * x2_ - s.a1 * y1_ - s.a2 * y2_;
    const double z = h.b0 * y + h.b1 * y1_ + h.b2 * y2_ - h.a1 * z1_ - h.a2 * z2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    z2_ = z1_;
    z1_ = z;
    return z;
}

void KWeighting::accumulate_squares(const float* x, std::size_t n, double& sum_of_squares) {
    for (std::size_t i = 0; i < n; ++i) {
        const double z = filter(x[i]);
        sum_of_squares += z * z;
    }
}

std::vector<double> _k_weight(const std::vector<float>& audio) {
    KWeighting k;
    std::vector<double> out(audio.size());
    for (std::size_t i = 0; i < audio.size(); ++i) out[i] = k.filter(audio[i]);
    return out;
}

}  // namespace velmor
