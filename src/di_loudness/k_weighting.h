// BS.1770 K-weighting at 48 kHz: a high shelf followed by a high pass, each a direct-form
// biquad y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2] in double precision,
// starting from zero state. The streaming filter carries its state from one call to the next,
// so a signal fed in pieces gives exactly the samples of the whole-array filter.
#pragma once

#include <cstddef>
#include <vector>

namespace velmor {

struct Biquad {
    double b0, b1, b2, a1, a2;
};

inline constexpr Biquad K_WEIGHTING_SHELF{1.53512485958697, -2.69169618940638, 1.19839281085285,
                                          -1.69065929318241, 0.73248077421585};
inline constexpr Biquad K_WEIGHTING_HIGH_PASS{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};

class KWeighting {
public:
    // Filters `n` samples and adds the squares of the K-weighted values to `sum_of_squares`,
    // one after the other in sample order.
    void accumulate_squares(const float* x, std::size_t n, double& sum_of_squares);

    // Filters one sample.
    double filter(double x) { return step(state_, x); }

private:
    struct State {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;  // shelf state
        double z1 = 0, z2 = 0;                  // high-pass output state (its input is y)
    };

    static double step(State& st, double x) {
        constexpr Biquad s = K_WEIGHTING_SHELF;
        constexpr Biquad h = K_WEIGHTING_HIGH_PASS;
        const double y = s.b0 * x + s.b1 * st.x1 + s.b2 * st.x2 - s.a1 * st.y1 - s.a2 * st.y2;
        const double z = h.b0 * y + h.b1 * st.y1 + h.b2 * st.y2 - h.a1 * st.z1 - h.a2 * st.z2;
        st.x2 = st.x1;
        st.x1 = x;
        st.y2 = st.y1;
        st.y1 = y;
        st.z2 = st.z1;
        st.z1 = z;
        return z;
    }

    State state_;
};

// The K-weighted signal of a whole array, in double precision.
std::vector<double> _k_weight(const std::vector<float>& audio);

}  // namespace velmor
