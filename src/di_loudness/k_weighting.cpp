// The two K-weighting sections as one sample loop.
#include "di_loudness/k_weighting.h"

namespace velmor {

void KWeighting::accumulate_squares(const float* x, std::size_t n, double& sum_of_squares) {
    // The state and the sum in locals for the loop, so they stay in registers instead of going
    // back to memory after every sample; the arithmetic is the same, in the same order.
    State st = state_;
    double sum = sum_of_squares;
    for (std::size_t i = 0; i < n; ++i) {
        const double z = step(st, x[i]);
        sum += z * z;
    }
    state_ = st;
    sum_of_squares = sum;
}

std::vector<double> _k_weight(const std::vector<float>& audio) {
    KWeighting k;
    std::vector<double> out(audio.size());
    for (std::size_t i = 0; i < audio.size(); ++i) out[i] = k.filter(audio[i]);
    return out;
}

}  // namespace velmor
