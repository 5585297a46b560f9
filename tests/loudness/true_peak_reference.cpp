/*
 * Finds a peak by brute force: it takes the largest sample magnitude, then evaluates a windowed
 * sinc at each fractional position between samples and keeps the larger result. The kernel gets
 * its window from a series for the Bessel function, and nothing is carried over from one channel
 * to the next but the running peak.
 */
#include "true_peak_reference.h"

#include <algorithm>
#include <cmath>

namespace velmor::test {

namespace {

double i0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// Kaiser (beta 6) windowed sinc over +-8 samples.
double kernel(double t) {
    const double u = t / 8.0;
    if (std::abs(u) >= 1.0) return 0.0;
    const double sinc = t == 0.0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
    return sinc * i0(6.0 * std::sqrt(1.0 - u * u)) / i0(6.0);
}

}  // namespace

double reference_true_peak(const std::vector<std::vector<float>>& channels, int factor) {
    double peak = 0.0;
    for (const std::vector<float>& x : channels) {
        for (float v : x)
            if (!std::isnan(v)) peak = std::max(peak, double(std::fabs(v)));
        for (int p = 1; p < factor; ++p) {
            const double d = double(p) / factor;
            double norm = 0.0;
            // Dividing by the sum of the 16 weights gives a constant signal unity gain at each
            // fractional position.
            for (int j = -7; j <= 8; ++j) norm += kernel(d - j);
            // The window reaches from i - 7 to i + 8. Writing the bound as i + 8 < size, not i <
            // size - 8, keeps the unsigned size from wrapping for a short channel, which then
            // gives its sample peak alone.
            for (std::size_t i = 7; i + 8 < x.size(); ++i) {
                double y = 0.0;
                for (int j = -7; j <= 8; ++j) y += double(x[i + j]) * kernel(d - j);
                if (!std::isnan(y)) peak = std::max(peak, std::abs(y / norm));
            }
        }
    }
    return peak;
}

}  // namespace velmor::test
