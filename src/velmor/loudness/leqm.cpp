// Leq(m) measurement. The weighting is a real, zero-phase factor per FFT bin, so a block's
// weighted mean square follows from its spectrum alone (Parseval): one forward transform per block
// and channel, no inverse transform back to samples.
#include "velmor/loudness/leqm.h"

#include <algorithm>
#include <cmath>

#include "velmor/loudness/loudness_result.h"
#include "velmor/loudness/sample_kernels.h"

namespace velmor {

std::size_t leqm_block_length(int sample_rate) {
    if (sample_rate <= 0) return 0;
    return static_cast<std::size_t>(LEQM_BLOCK_SECONDS * sample_rate);
}

std::vector<double> _m_weighting_gain(const std::vector<double>& freqs) {
    std::vector<double> gains;
    gains.reserve(freqs.size());
    for (double f0 : freqs) {
        const double f = std::max(f0, 1e-10);
        const double f2 = f * f, f3 = f2 * f, f4 = f2 * f2, f5 = f4 * f, f6 = f3 * f3;
        const double h1 =
            -4.737338981378384e-24 * f6 + 2.043828333606125e-15 * f4 - 1.363894795463638e-07 * f2 + 1.0;
        const double h2 = 1.306612257412824e-19 * f5 - 2.118150887518656e-11 * f3 + 0.0005559488023498642 * f;
        const double r = 0.0001246332637532143 * f / std::sqrt(h1 * h1 + h2 * h2);
        const double db = 18.2 + 20.0 * std::log10(std::max(r, 1e-100)) + LEQM_WEIGHTING_SHIFT_DB;
        gains.push_back(std::pow(10.0, db / 20.0));
    }
    return gains;
}

LeqmMeter::LeqmMeter(std::vector<double> channel_calibration_db, int sample_rate)
    : block_(leqm_block_length(sample_rate)) {
    for (double db : channel_calibration_db) channel_power_gain_.push_back(std::pow(10.0, db / 10.0));
    if (block_ < 2) {
        block_ = 0;
        return;
    }
    fft_ = std::make_unique<RealFft>(block_);
    pending_.assign(channel_power_gain_.size(), std::vector<double>(block_));
    spectrum_.resize(fft_->bins());
    if (pending_.size() > 1) spectrum_pair_.resize(fft_->bins());

    // Mean square of the inverse transform of the weighted spectrum, by Parseval:
    // (1/B) sum y^2 = (1/B^2) (|Y0|^2 + 2 sum |Yk|^2 + |Y_B/2|^2), the Nyquist bin once for even B.
    const std::size_t bins = fft_->bins();
    std::vector<double> freqs(bins);
    for (std::size_t k = 0; k < bins; ++k) freqs[k] = double(k) * sample_rate / double(block_);
    const std::vector<double> gain = _m_weighting_gain(freqs);
    const double b2 = double(block_) * double(block_);
    bin_weight_.resize(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        const bool single = k == 0 || (block_ % 2 == 0 && k == bins - 1);
        bin_weight_[k] = gain[k] * gain[k] * (single ? 1.0 : 2.0) / b2;
    }
}

LeqmMeter::~LeqmMeter() = default;

void LeqmMeter::add_frames(const float* const* channels, std::size_t frames) {
    if (block_ == 0 || pending_.empty()) return;
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t take = std::min(frames - done, block_ - fill_);
        for (std::size_t c = 0; c < pending_.size(); ++c)
            kernels::widen(channels[c] + done, take, pending_[c].data() + fill_);
        fill_ += take;
        done += take;
        if (fill_ == block_) {
            measure_block();
            fill_ = 0;
        }
    }
}

double LeqmMeter::weighted_energy(const std::vector<std::complex<double>>& spectrum) const {
    double e = 0.0;
    for (std::size_t k = 0; k < bin_weight_.size(); ++k) e += bin_weight_[k] * std::norm(spectrum[k]);
    return e;
}

void LeqmMeter::measure_block() {
    double energy = 0.0;
    // Channels two at a time: where the block length is odd (0.85 s at 44.1 kHz) a pair costs the
    // transform of one channel.
    for (std::size_t c = 0; c < pending_.size(); c += 2) {
        if (c + 1 == pending_.size()) {
            fft_->execute(pending_[c].data(), spectrum_.data());
            energy += channel_power_gain_[c] * weighted_energy(spectrum_);
            break;
        }
        fft_->execute_pair(pending_[c].data(), pending_[c + 1].data(), spectrum_.data(),
                           spectrum_pair_.data());
        energy += channel_power_gain_[c] * weighted_energy(spectrum_);
        energy += channel_power_gain_[c + 1] * weighted_energy(spectrum_pair_);
    }
    ++blocks_measured_;
    // Blocks of digital silence stay out of the average.
    if (energy > 0.0) {
        energy_sum_ += energy;
        ++blocks_kept_;
    }
}

double LeqmMeter::value() const {
    if (blocks_kept_ == 0) return kNaN;
    return 10.0 * std::log10(energy_sum_ / double(blocks_kept_)) + LEQM_CALIBRATION_DB;
}

double _measure_leqm(const std::vector<std::vector<float>>& channels,
                     const std::vector<double>& channel_calibration_db, int sample_rate) {
    LeqmMeter meter(channel_calibration_db, sample_rate);
    if (channels.empty()) return kNaN;
    std::vector<const float*> ptrs;
    for (const auto& ch : channels) ptrs.push_back(ch.data());
    meter.add_frames(ptrs.data(), channels.front().size());
    return meter.value();
}

}  // namespace velmor
