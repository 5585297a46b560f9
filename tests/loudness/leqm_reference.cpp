// Reference Leq(m): every block weighted in the frequency domain and transformed back to samples.
#include "leqm_reference.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <kissfft.hh>
#include <limits>

#include "velmor/loudness/leqm.h"

namespace velmor::test {

double reference_leqm(const std::vector<std::vector<float>>& channels,
                      const std::vector<double>& calibration_db, int rate) {
    // The fraction is cut off: 40800 samples at 48 kHz, 37485 at 44.1 kHz. Samples after the last
    // whole block are ignored.
    const std::size_t b = std::size_t(0.85 * rate);
    const std::size_t blocks = channels.empty() ? 0 : channels[0].size() / b;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (blocks == 0) return nan;
    // Bin k and bin b - k stand for the same frequency and get the same weight.
    std::vector<double> freqs(b);
    // At 48 kHz, bins 850 and 39950 of 40800 both give 1000 Hz. Equal weights on mirrored bins
    // keep the inverse transform real, which is why only real() is read below.
    for (std::size_t k = 0; k < b; ++k) freqs[k] = double(std::min(k, b - k)) * rate / double(b);
    const std::vector<double> gain = _m_weighting_gain(freqs);

    const kissfft<double> forward(b, false), inverse(b, true);
    std::vector<std::complex<double>> time(b), spec(b);
    double sum = 0.0;
    std::size_t kept = 0;
    for (std::size_t blk = 0; blk < blocks; ++blk) {
        double energy = 0.0;
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const double amp = std::pow(10.0, calibration_db[c] / 20.0);
            for (std::size_t i = 0; i < b; ++i) time[i] = channels[c][blk * b + i];
            forward.transform(time.data(), spec.data());
            for (std::size_t k = 0; k < b; ++k) spec[k] *= gain[k];
            inverse.transform(spec.data(), time.data());  // unnormalised: divide by b
            double ms = 0.0;
            for (std::size_t i = 0; i < b; ++i) {
                const double y = amp * time[i].real() / double(b);
                ms += y * y;
            }
            // Channels add as powers, so their phase relation does not matter.
            energy += ms / double(b);
        }
        // Silent blocks count neither in the sum nor in the divisor.
        if (energy > 0.0) {
            sum += energy;
            ++kept;
        }
    }
    if (kept == 0) return nan;
    // A 2 kHz sine at -20 dBFS peak has mean square 0.005, or -23.01 dB, and reads 85.0.
    return 10.0 * std::log10(sum / double(kept)) + 108.0103;
}

}  // namespace velmor::test
