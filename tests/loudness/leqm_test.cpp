// Leq(m): the weighting curve against the ITU-R 468 table, the reference levels of trailer
// practice (2 kHz at -20 dBFS peak reads 85), channel powers summed with surround calibration,
// silent blocks left out, and the streaming meter equal to a whole-array computation.
#include "velmor/loudness/leqm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <kissfft.hh>
#include <numbers>
#include <random>

#include "leqm_reference.h"
#include "test_audio.h"
#include "velmor/loudness/channel_files.h"

namespace velmor {
namespace {

using test::db_to_amplitude;
using test::kRate;
using test::sine;

double leqm(const std::vector<std::vector<float>>& channels, std::vector<double> cal = {}) {
    if (cal.empty()) cal.assign(channels.size(), 0.0);
    return _measure_leqm(channels, cal, kRate);
}

TEST(Leqm, WeightingFollowsThe468TableReferencedTo2kHz) {
    // ITU-R BS.468-4 response relative to 1 kHz, shifted to 0 dB at 2 kHz (-5.6 dB).
    struct Point {
        double hz, db_468;
    };
    const Point table[] = {{31.5, -29.9}, {63, -23.9},  {100, -19.8},  {200, -13.8},   {400, -7.8},
                           {800, -1.9},   {1000, 0.0},  {2000, 5.6},   {3150, 9.0},    {4000, 10.5},
                           {5000, 11.7},  {6300, 12.2}, {7100, 12.0},  {8000, 11.4},   {9000, 10.1},
                           {10000, 8.1},  {12500, 0.0}, {14000, -5.3}, {16000, -11.7}, {20000, -22.2}};
    std::vector<double> freqs;
    for (const Point& p : table) freqs.push_back(p.hz);
    const std::vector<double> gains = _m_weighting_gain(freqs);
    for (std::size_t i = 0; i < freqs.size(); ++i) {
        SCOPED_TRACE(freqs[i]);
        EXPECT_NEAR(20 * std::log10(gains[i]), table[i].db_468 - 5.6, 0.2);
    }
    EXPECT_LT(_m_weighting_gain({0.0})[0], 1e-6);
}

TEST(Leqm, ReferenceFigures) {
    const auto tone2k = sine(2000, db_to_amplitude(-20), 10);
    const auto tone1k = sine(1000, 1.0, 10);
    const auto tone1k_01 = sine(1000, 0.1, 10);
    const std::vector<float> silent(tone1k.size(), 0.0f);
    struct Case {
        const char* what;
        std::vector<std::vector<float>> channels;
        std::vector<double> cal;
        double expected;
        double tolerance;  // half a unit of the figure's last decimal
    };
    const Case cases[] = {
        {"2 kHz at -20 dBFS peak, mono", {tone2k}, {0}, 85.0, 0.05},
        {"1 kHz at 0 dBFS peak, mono", {tone1k}, {0}, 99.36, 0.005},
        {"1 kHz at 0.1 peak, mono", {tone1k_01}, {0}, 79.36, 0.005},
        {"1 kHz in both channels of stereo", {tone1k, tone1k}, {0, 0}, 102.37, 0.005},
        {"one of two channels silent: 3 dB down, not 6", {tone1k, silent}, {0, 0}, 99.36, 0.005},
        {"a surround channel at -3 dB", {tone1k}, {-3}, 96.36, 0.005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(leqm(c.channels, c.cal), c.expected, c.tolerance);
    }
}

TEST(Leqm, BlocksAndSilence) {
    struct Case {
        const char* what;
        double seconds;
        std::size_t blocks;
        bool nan;
    };
    const Case cases[] = {
        {"849 ms: no whole block", 0.849, 0, true},
        {"850 ms: one block", 0.85, 1, false},
        {"1.69 s: one block", 1.69, 1, false},
        {"1.7 s: two blocks", 1.7, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto tone = sine(1000, 0.5, c.seconds);
        LeqmMeter meter({0.0}, kRate);
        const float* ch[] = {tone.data()};
        meter.add_frames(ch, tone.size());
        EXPECT_EQ(meter.blocks_measured(), c.blocks);
        EXPECT_EQ(std::isnan(meter.value()), c.nan);
    }
    EXPECT_TRUE(std::isnan(leqm({std::vector<float>(kRate * 3, 0.0f)})));

    // Digitally silent blocks stay out of the average: tone + silence reads as the tone alone.
    auto tone = sine(1000, 0.5, 0.85 * 2);
    auto with_silence = tone;
    with_silence.insert(with_silence.begin(), std::size_t(0.85 * kRate) * 3, 0.0f);
    EXPECT_NEAR(leqm({with_silence}), leqm({tone}), 1e-9);
    EXPECT_EQ(std::size_t(0.85 * 44100), leqm_block_length(44100));
    EXPECT_EQ(37485u, leqm_block_length(44100));
}

TEST(Leqm, StreamingEqualsWholeArrayComputation) {
    const auto n = std::size_t(0.85 * kRate * 5 + 1234);
    auto noise = [&](std::uint32_t seed) {
        auto v = test::pink_noise(0.1, double(n) / kRate, seed);
        v.resize(n);
        return v;
    };
    std::vector<std::vector<float>> six;
    for (std::uint32_t s = 0; s < 6; ++s) six.push_back(noise(s + 1));
    // One block of silence inside: left out by both.
    std::fill(six[0].begin() + 40800, six[0].begin() + 81600, 0.0f);
    const std::vector<double> cal51 = {0, 0, 0, 0, -3, -3};
    struct Case {
        const char* what;
        std::size_t channels;
        std::size_t piece;
    };
    const Case cases[] = {{"mono, 1-frame pieces", 1, 1},
                          {"mono, 7-frame pieces", 1, 7},
                          {"stereo, block-1 pieces", 2, 40799},
                          {"5.1, 100000-frame pieces", 6, 100000},
                          {"5.1, one piece", 6, n}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<float>> chans(six.begin(), six.begin() + long(c.channels));
        std::vector<double> cal(cal51.begin(), cal51.begin() + long(c.channels));
        LeqmMeter meter(cal, kRate);
        for (std::size_t at = 0; at < n; at += c.piece) {
            std::vector<const float*> ptrs;
            for (const auto& ch : chans) ptrs.push_back(ch.data() + at);
            meter.add_frames(ptrs.data(), std::min(c.piece, n - at));
        }
        EXPECT_NEAR(meter.value(), test::reference_leqm(chans, cal, kRate), 1e-9);
        EXPECT_EQ(meter.blocks_measured(), 5u);
    }
}

TEST(Leqm, EveryWayOfTransformingABlockAgreesWithTheReference) {
    // The transform packs an even block into half-length complex numbers, takes an odd one whole,
    // and turns one with a prime factor above 31 into a convolution (Bluestein); channels go two
    // to a transform where that saves work. Three channels: a pair and one alone. A DC offset
    // (weighted by practically nothing) shows a 0 Hz bin mixed up with the Nyquist one.
    struct Case {
        const char* what;
        int rate;
        std::size_t block;
    };
    const Case cases[] = {
        {"48 kHz, even", 48000, 40800},
        {"96 kHz, even", 96000, 81600},
        {"44.1 kHz, odd: 3^2 x 5 x 7^2 x 17", 44100, 37485},
        {"odd with a prime factor of 37: 5 x 37^2", 8053, 6845},
        {"even with a prime factor of 37: 2^3 x 23 x 37", 8010, 6808},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(leqm_block_length(c.rate), c.block);
        std::vector<std::vector<float>> chans;
        for (std::uint32_t seed = 5; seed < 8; ++seed)
            chans.push_back(test::pink_noise(0.1, 1.8, seed, c.rate));
        for (float& x : chans[0]) x += 0.05f;
        const std::vector<double> cal = {0, -3, 0};
        LeqmMeter meter(cal, c.rate);
        const float* ptrs[] = {chans[0].data(), chans[1].data(), chans[2].data()};
        meter.add_frames(ptrs, chans[0].size());
        EXPECT_EQ(meter.blocks_measured(), 2u);
        EXPECT_NEAR(meter.value(), test::reference_leqm(chans, cal, c.rate), 1e-9);
    }
}

// Pink noise with an exact 1/f power spectrum from 20 Hz to 20 kHz (random phases), so the
// expected Leq(m) follows from the weighting curve alone: the mean square times the spectrum-
// weighted mean of the squared weighting.
struct ShapedNoise {
    std::vector<float> samples;
    double expected_weighted_ms;
};

ShapedNoise pink_with_known_spectrum(double rms, std::size_t n, std::uint32_t seed) {
    const std::size_t bins = n / 2 + 1;
    std::vector<std::complex<double>> spec(bins);
    std::vector<double> freqs(bins), power(bins, 0.0);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> phase(0.0, 2 * std::numbers::pi);
    for (std::size_t k = 0; k < bins; ++k) {
        freqs[k] = double(k) * kRate / double(n);
        if (freqs[k] < 20.0 || freqs[k] > 20000.0) continue;
        power[k] = 1.0 / freqs[k];
        spec[k] = std::polar(std::sqrt(power[k]), phase(gen));
    }
    // The whole spectrum, its upper half mirroring the lower, transforms back to real samples.
    std::vector<std::complex<double>> whole(n), signal(n);
    for (std::size_t k = 0; k < bins; ++k) {
        whole[k] = spec[k];
        if (k > 0 && k < n - k) whole[n - k] = std::conj(spec[k]);
    }
    kissfft<double>(n, true).transform(whole.data(), signal.data());
    std::vector<double> time(n);
    for (std::size_t i = 0; i < n; ++i) time[i] = signal[i].real();
    double ms = 0.0;
    for (double x : time) ms += x * x;
    ms /= double(n);
    ShapedNoise out;
    const double scale = rms / std::sqrt(ms);
    for (double x : time) out.samples.push_back(float(x * scale));
    const std::vector<double> g = _m_weighting_gain(freqs);
    double num = 0.0, den = 0.0;
    for (std::size_t k = 0; k < bins; ++k) {
        num += power[k] * g[k] * g[k];
        den += power[k];
    }
    out.expected_weighted_ms = rms * rms * num / den;
    return out;
}

TEST(Leqm, PinkNoiseAgreesWithTheCurveWithinATenthOfADecibel) {
    const std::size_t n = std::size_t(0.85 * kRate) * 12;
    struct Case {
        const char* what;
        std::vector<std::string> roles;
    };
    const Case cases[] = {
        {"mono", {"L"}},
        {"stereo, uncorrelated", {"L", "R"}},
        {"5.1, uncorrelated", {"L", "R", "C", "LFE", "Ls", "Rs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<float>> chans;
        std::vector<double> cal;
        double expected_energy = 0.0;
        for (std::size_t i = 0; i < c.roles.size(); ++i) {
            ShapedNoise s = pink_with_known_spectrum(db_to_amplitude(-20), n, std::uint32_t(11 + i));
            cal.push_back(leqm_channel_calibration_db(c.roles[i]));
            expected_energy += std::pow(10.0, cal.back() / 10.0) * s.expected_weighted_ms;
            chans.push_back(std::move(s.samples));
        }
        const double expected = 10 * std::log10(expected_energy) + LEQM_CALIBRATION_DB;
        EXPECT_NEAR(leqm(chans, cal), expected, 0.1);
    }
}

}  // namespace
}  // namespace velmor
