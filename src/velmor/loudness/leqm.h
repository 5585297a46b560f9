// Leq(m): the M-weighted equivalent level cinema trailers are judged by, measured as ISO 21727
// measures it. Each channel is weighted in the frequency domain by the ITU-R 468 curve referenced
// to 2 kHz and scaled by its channel calibration; a block's energy is the sum of the channels'
// weighted mean squares; the level is the mean over the non-silent 850 ms blocks, in dB, with a
// 2 kHz tone at -20 dBFS peak reading 85 dB.
//
// LeqmMeter is streaming: it takes planar samples in pieces of any size and keeps one block per
// channel, so its memory does not grow with the clip's length.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "velmor/loudness/real_fft.h"

namespace velmor {

inline constexpr double LEQM_BLOCK_SECONDS = 0.85;
// A weighted mean square of 1.0 (0 dB) reads 108.0103 dB: a 2 kHz sine at -20 dBFS peak has a
// mean square of -23.0103 dB and reads 85 dB.
inline constexpr double LEQM_CALIBRATION_DB = 108.0103;
// The 468 curve is normalised to 0 dB at 1 kHz; Leq(m) references it to 2 kHz (+5.6 dB there).
inline constexpr double LEQM_WEIGHTING_SHIFT_DB = -5.6;

// Block length in samples: the whole part of 0.85 x rate (40800 at 48 kHz, 37485 at 44.1 kHz).
std::size_t leqm_block_length(int sample_rate);

// M-weighting factor (linear amplitude) at each frequency in Hz: the ITU-R 468 curve, shifted by
// LEQM_WEIGHTING_SHIFT_DB (about 0 dB at 2 kHz, -5.64 dB at 1 kHz, practically 0 at 0 Hz).
std::vector<double> _m_weighting_gain(const std::vector<double>& freqs);

class LeqmMeter {
public:
    // One calibration per channel, in dB of amplitude (0 for L, R, C, LFE; -3 for surrounds).
    // `sample_rate` in Hz; a rate too low for a block of two samples measures nothing.
    LeqmMeter(std::vector<double> channel_calibration_db, int sample_rate);
    ~LeqmMeter();
    LeqmMeter(const LeqmMeter&) = delete;
    LeqmMeter& operator=(const LeqmMeter&) = delete;

    // Planar samples, full scale 1.0: channels[c][0..frames) for every channel given at
    // construction. Samples after the last whole block are never measured.
    void add_frames(const float* const* channels, std::size_t frames);

    // Leq(m) in dB SPL of the blocks so far; NaN with no whole block or only silent blocks.
    double value() const;
    std::size_t blocks_measured() const { return blocks_measured_; }
    std::size_t blocks_kept() const { return blocks_kept_; }

private:
    void measure_block();
    double weighted_energy(const std::vector<std::complex<double>>& spectrum) const;

    std::vector<double> channel_power_gain_;  // calibration as a power factor
    std::size_t block_ = 0;
    std::unique_ptr<RealFft> fft_;
    std::vector<std::vector<double>> pending_;  // one block per channel, filled to `fill_`; the FFT input
    std::size_t fill_ = 0;
    std::vector<std::complex<double>> spectrum_, spectrum_pair_;  // of one channel, of the next
    std::vector<double> bin_weight_;  // M-weight squared times Parseval's factor per bin
    double energy_sum_ = 0.0;
    std::size_t blocks_measured_ = 0;
    std::size_t blocks_kept_ = 0;
};

// Leq(m) of whole signals: one LeqmMeter fed everything. `channels` of equal length.
double _measure_leqm(const std::vector<std::vector<float>>& channels,
                     const std::vector<double>& channel_calibration_db, int sample_rate);

}  // namespace velmor
