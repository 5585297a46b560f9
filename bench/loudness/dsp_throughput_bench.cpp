// Throughput per core of the two weighting filters, as multiples of real time, measured on ten
// minutes of 48 kHz noise on one thread:
//   - Leq(m) (LeqmMeter: one forward transform per 850 ms block, weighted energy by Parseval),
//     next to its peer measured in the same run: the same blocks transformed forward, weighted and
//     transformed back, then squared and averaged sample by sample (KissFFT both ways); and the
//     meter on the same samples taken as stereo at 44.1 kHz, where a block is an odd length;
//   - K-weighting (the BS.1770 biquads with the running sum of squares), and the dialog-gated
//     meter as a whole (K-weighting plus speech detection) when the speech library is present;
//   - true peak (TruePeakMeter, 4x at 48 kHz), next to its peer: every interpolated point computed
//     one by one with the same taps, nothing skipped.
//
//   dsp_throughput_bench [MINUTES] [ROUNDS]   (defaults 10 and 5)
#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <kissfft.hh>
#include <random>
#include <vector>

#include "bench_stats.h"
#include "di_loudness/dialog_gated.h"
#include "di_loudness/k_weighting.h"
#include "velmor/loudness/leqm.h"
#include "velmor/loudness/real_fft.h"
#include "velmor/loudness/true_peak.h"

namespace {

using velmor::bench::best_seconds;
using Complex = std::complex<double>;

// The Part's literal method: forward, weight, inverse, mean of squares, for an even block length.
// KissFFT has no real inverse transform, so the inverse undoes by hand what its real forward
// transform does: the spectrum is split into those of the even and the odd samples, which are
// packed into one complex spectrum of half the length and transformed back together.
double leqm_by_inverse_transform(const std::vector<float>& x, int rate) {
    const std::size_t b = velmor::leqm_block_length(rate), bins = b / 2 + 1, half = b / 2;
    std::vector<double> freqs(bins);
    for (std::size_t k = 0; k < bins; ++k) freqs[k] = double(k) * rate / double(b);
    const std::vector<double> g = velmor::_m_weighting_gain(freqs);
    velmor::RealFft forward(b);
    const kissfft<double> inverse(half, true);
    std::vector<Complex> unpack(half);  // e^(i pi k / half): the odd samples' half-sample shift
    for (std::size_t k = 0; k < half; ++k) unpack[k] = std::polar(1.0, M_PI * double(k) / double(half));
    std::vector<double> t(b);
    std::vector<Complex> s(bins), packed(half), pairs(half);
    double sum = 0;
    std::size_t kept = 0;
    for (std::size_t at = 0; at + b <= x.size(); at += b) {
        for (std::size_t i = 0; i < b; ++i) t[i] = x[at + i];
        forward.execute(t.data(), s.data());
        for (std::size_t k = 0; k < bins; ++k) s[k] *= g[k];
        for (std::size_t k = 0; k < half; ++k) {
            const Complex mirror = std::conj(s[half - k]);
            packed[k] = (s[k] + mirror) + Complex(0, 1) * (s[k] - mirror) * unpack[k];
        }
        inverse.transform(packed.data(), pairs.data());  // pairs[m] = b (y[2m] + i y[2m+1])
        double ms = 0;
        for (const Complex& p : pairs) ms += std::norm(p / double(b));
        ms /= double(b);
        if (ms > 0) {
            sum += ms;
            ++kept;
        }
    }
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
    const double minutes = velmor::bench::double_argument(argc, argv, 1, 10.0, 0.1);
    const int rounds = velmor::bench::int_argument(argc, argv, 2, 5, 1);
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
    // 0.85 s at 44.1 kHz is an odd 37485 samples: transformed whole, a pair of channels at a time.
    const double t_leqm_441 = best_seconds(rounds, [&] {
        velmor::LeqmMeter meter({0.0, 0.0}, 44100);
        for (std::size_t at = 0; at < x.size(); at += 32768) {
            const float* piece[] = {x.data() + at, x.data() + at};
            meter.add_frames(piece, std::min<std::size_t>(32768, x.size() - at));
        }
    });
    std::printf("Leq(m), the same samples as stereo at 44.1 kHz: %.0fx real time per channel per core\n",
                2.0 * double(x.size()) / 44100.0 / t_leqm_441);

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
