// Reference Leq(m): every block weighted in the frequency domain and transformed back to samples.
#include "leqm_reference.h"

#include <fftw3.h>

#include <cmath>
#include <limits>

#include "velmor/loudness/leqm.h"

namespace velmor::test {

double reference_leqm(const std::vector<std::vector<float>>& channels,
                      const std::vector<double>& calibration_db, int rate) {
    const std::size_t b = std::size_t(0.85 * rate);
    const std::size_t blocks = channels.empty() ? 0 : channels[0].size() / b;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (blocks == 0) return nan;
    const std::size_t bins = b / 2 + 1;
    std::vector<double> freqs(bins);
    for (std::size_t k = 0; k < bins; ++k) freqs[k] = double(k) * rate / double(b);
    const std::vector<double> gain = _m_weighting_gain(freqs);

    double* time = fftw_alloc_real(b);
    fftw_complex* spec = fftw_alloc_complex(bins);
    fftw_plan fwd = fftw_plan_dft_r2c_1d(int(b), time, spec, FFTW_ESTIMATE);
    fftw_plan inv = fftw_plan_dft_c2r_1d(int(b), spec, time, FFTW_ESTIMATE);
    double sum = 0.0;
    std::size_t kept = 0;
    for (std::size_t blk = 0; blk < blocks; ++blk) {
        double energy = 0.0;
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const double amp = std::pow(10.0, calibration_db[c] / 20.0);
            for (std::size_t i = 0; i < b; ++i) time[i] = channels[c][blk * b + i];
            fftw_execute(fwd);
            for (std::size_t k = 0; k < bins; ++k) {
                spec[k][0] *= gain[k];
                spec[k][1] *= gain[k];
            }
            fftw_execute(inv);  // unnormalised: divide by b
            double ms = 0.0;
            for (std::size_t i = 0; i < b; ++i) {
                const double y = amp * time[i] / double(b);
                ms += y * y;
            }
            energy += ms / double(b);
        }
        if (energy > 0.0) {
            sum += energy;
            ++kept;
        }
    }
    fftw_destroy_plan(fwd);
    fftw_destroy_plan(inv);
    fftw_free(time);
    fftw_free(spec);
    if (kept == 0) return nan;
    return 10.0 * std::log10(sum / double(kept)) + 108.0103;
}

}  // namespace velmor::test
