// Throughput per core of the two weighting filters, as multiples of real time, measured on ten
// minutes of 48 kHz noise on one thread:
//   - Leq(m) (LeqmMeter: one forward transform per 850 ms block, weighted energy by Parseval),
//     next to its peer measured in the same run: the same blocks transformed forward, weighted and
//     transformed back, then squared and averaged sample by sample;
//   - K-weighting (the BS.1770 biquads with the running sum of squares), and the dialog-gated
//     meter as a whole (K-weighting plus speech detection) when the speech library is present;
//   - true peak (TruePeakMeter, 4x at 48 kHz), next to its peer: every interpolated point computed
//     one by one with the same taps, nothing skipped.
//
//   dsp_throughput_bench [MINUTES] [ROUNDS]   (defaults 10 and 5)
#include <fftw3.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "di_loudness/dialog_gated.h"
#include "di_loudness/k_weighting.h"
#include "velmor/loudness/leqm.h"
#include "velmor/loudness/true_peak.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double best_seconds(int rounds, F&& f) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// The Part's literal method: forward, weight, inverse, mean of squares.
double leqm_by_inverse_transform(const std::vector<float>& x, int rate) {
    const std::size_t b = velmor::leqm_block_length(rate), bins = b / 2 + 1;
    std::vector<double> freqs(bins);
    for (std::size_t k = 0; k < bins; ++k) freqs[k] = double(k) * rate / double(b);
    const std::vector<double> g = velmor::_m_weighting_gain(freqs);
    double* t = fftw_alloc_real(b);
    fftw_complex* s = fftw_alloc_complex(bins);
    fftw_plan fwd = fftw_plan_dft_r2c_1d(int(b), t, s, FFTW_ESTIMATE);
    fftw_plan inv = fftw_plan_dft_c2r_1d(int(b), s, t, FFTW_ESTIMATE);
    double sum = 0;
    std::size_t kept = 0;
    for (std::size_t at = 0; at + b <= x.size(); at += b) {
        for (std::size_t i = 0; i < b; ++i) t[i] = x[at + i];
        fftw_execute(fwd);
        for (std::size_t k = 0; k < bins; ++k) {
            s[k][0] *= g[k];
            s[k][1] *= g[k];
        }
        fftw_execute(inv);
        double ms = 0;
        for (std::size_t i = 0; i < b; ++i) ms += (t[i] / double(b)) * (t[i] / double(b));
        ms /= double(b);
        if (ms > 0) {
            sum += ms;
            ++kept;
        }
    }
    fftw_destroy_plan(fwd);
    fftw_destroy_plan(inv);
    fftw_free(t);
    fftw_free(s);
    return kept ? 10 * std::log10(sum / double(kept)) + velmor::LEQM_CALIBRATION_DB : NAN;
}

// The meter's own taps (4 phases at 48 kHz, 16 taps each, copied into fixed arrays so the
// compiler sees their size), every interpolated point computed directly, nothing skipped.
float true_peak_point_by_point(const std::vector<float>& x, int rate) {
    const velmor::TruePeakMeter meter(rate);
    float taps[3][16];
    for (int p = 0; p < 3; ++p) std::copy_n(meter.phases().at(p).begin(), 16, taps[p]);
    float peak = 0;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    for (std::size_t i = 7; i + 8 < x.size(); ++i)
        for (const float* h : taps) {
            float y = 0;
            for (int t = 0; t < 16; ++t) y += h[t] * x[i - 7 + t];
            peak = std::max(peak, std::fabs(y));
        }
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double minutes = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 10.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    constexpr int kRate = 48000;
    const double seconds = minutes * 60;

    std::vector<float> x(std::size_t(seconds * kRate));
    std::mt19937 gen(3);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (float& v : x) v = noise(gen);
    const float* channel[] = {x.data()};

    double ours = 0, peer = 0;
    const double t_leqm = best_seconds(rounds, [&] {
        velmor::LeqmMeter meter({0.0}, kRate);
        for (std::size_t at = 0; at < x.size(); at += 32768) {
            const float* piece[] = {x.data() + at};
            meter.add_frames(piece, std::min<std::size_t>(32768, x.size() - at));
        }
        ours = meter.value();
    });
    const double t_peer = best_seconds(rounds, [&] { peer = leqm_by_inverse_transform(x, kRate); });
    std::printf("Leq(m), %.0f min mono: %.2f dB in %.3f s = %.0fx real time per core\n", minutes, ours,
                t_leqm, seconds / t_leqm);
    std::printf("  peer, inverse transform per block: %.2f dB in %.3f s = %.0fx real time; ratio %.2f\n",
                peer, t_peer, seconds / t_peer, t_peer / t_leqm);

    double sum = 0;
    const double t_k = best_seconds(rounds, [&] {
        velmor::KWeighting k;
        sum = 0;
        k.accumulate_squares(x.data(), x.size(), sum);
    });
    std::printf("K-weighting, %.0f min mono: %.3f s = %.0fx real time per core (mean square %.5f)\n", minutes,
                t_k, seconds / t_k, sum / double(x.size()));

    double tp = 0, tp_peer = 0;
    const double t_tp = best_seconds(rounds, [&] {
        velmor::TruePeakMeter meter(kRate);
        for (std::size_t at = 0; at < x.size(); at += 32768)
            meter.add(x.data() + at, std::min<std::size_t>(32768, x.size() - at));
        tp = meter.peak();
    });
    const double t_tp_peer = best_seconds(rounds, [&] { tp_peer = true_peak_point_by_point(x, kRate); });
    std::printf("true peak, %.0f min mono: %.2f dBTP in %.3f s = %.0fx real time per core\n", minutes,
                20 * std::log10(tp), t_tp, seconds / t_tp);
    std::printf("  peer, every point one by one: %.2f dBTP in %.3f s = %.0fx real time; ratio %.2f\n",
                20 * std::log10(tp_peer), t_tp_peer, seconds / t_tp_peer, t_tp_peer / t_tp);

    try {
        velmor::DialogGatedResult result{};
        const double t_dg = best_seconds(rounds, [&] {
            velmor::DialogGatedMeter meter({"L"}, kRate);
            meter.add_frames(channel, x.size());
            result = meter.finish();
        });
        std::printf(
            "dialog-gated meter (K-weighting and speech detection), %.0f min mono: %.3f s = %.0fx real time "
            "per core (%s)\n",
            minutes, t_dg, seconds / t_dg, result.description.c_str());
    } catch (const std::exception& e) {
        std::printf("dialog-gated meter: not measured (%s)\n", e.what());
    }
    return 0;
}
