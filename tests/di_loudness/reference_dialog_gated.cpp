// Whole-array reference: the text of the algorithm turned into loops, no streaming.
#include "reference_dialog_gated.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace velmor::test {

namespace {

// 19200 samples are 0.4 s at 48 kHz. Power blocks and speech flags both count in this unit, so
// powers[b] and flags[b] describe the same stretch of audio.
constexpr std::size_t kBlock = 19200;

// Direct form with a0 taken as 1. Samples before the start count as zero, and the feedback terms
// are subtracted, so a1 and a2 are passed with their denominator signs.
std::vector<double> biquad(const std::vector<double>& x, double b0, double b1, double b2, double a1,
                           double a2) {
    std::vector<double> y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double x1 = n >= 1 ? x[n - 1] : 0.0, x2 = n >= 2 ? x[n - 2] : 0.0;
        const double y1 = n >= 1 ? y[n - 1] : 0.0, y2 = n >= 2 ? y[n - 2] : 0.0;
        y[n] = b0 * x[n] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    }
    return y;
}

// K-weighting as a high shelf followed by a high-pass, in double so the recursion does not build
// up float rounding. The coefficients hold only for 48 kHz, and nothing here checks the rate.
std::vector<double> k_weighted(const std::vector<float>& audio) {
    const std::vector<double> x(audio.begin(), audio.end());
    const auto shelf =
        biquad(x, 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585);
    return biquad(shelf, 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621);
}

// The pointers borrow from the caller's channel list, which must outlive this. m is the length of
// the shortest weighted channel, and everything is measured over that length.
struct Prepared {
    std::vector<const DialogChannel*> loudness, detection;
    std::size_t m = 0;
};

Prepared prepare(const std::vector<DialogChannel>& channels) {
    Prepared p;
    for (const DialogChannel& ch : channels) {
        const ChannelRole role = channel_role(ch.role);
        if (role.weight > 0.0) p.loudness.push_back(&ch);
        // Detection channels are a subset of the loudness channels, so each has at least m
        // samples.
        if (role.weight > 0.0 && role.dialogue) p.detection.push_back(&ch);
    }
    p.m = std::numeric_limits<std::size_t>::max();
    for (const DialogChannel* ch : p.loudness) p.m = std::min(p.m, ch->samples.size());
    // With no weighted channel the minimum above never runs, and the leftover maximum would
    // overflow when rounded up to blocks.
    if (p.loudness.empty()) p.m = 0;
    return p;
}

// Needs m <= x.size().
std::vector<float> cut(const std::vector<float>& x, std::size_t m) { return {x.begin(), x.begin() + m}; }

}  // namespace

std::vector<double> reference_block_powers(const std::vector<DialogChannel>& channels) {
    const Prepared p = prepare(channels);
    // Rounds up so a partial tail gets its own block: 48000 samples give two full blocks and one
    // of 9600, three in all.
    const std::size_t blocks = (p.m + kBlock - 1) / kBlock;
    std::vector<double> powers(blocks, 0.0);
    for (const DialogChannel* ch : p.loudness) {
        const double w = channel_role(ch->role).weight;
        const std::vector<double> k = k_weighted(cut(ch->samples, p.m));
        for (std::size_t b = 0; b < p.m / kBlock; ++b) {
            double sum = 0.0;
            for (std::size_t n = b * kBlock; n < (b + 1) * kBlock; ++n) sum += k[n] * k[n];
            powers[b] += w * (sum / kBlock);
        }
        if (p.m % kBlock != 0) {
            double sum = 0.0;
            for (std::size_t n = (p.m / kBlock) * kBlock; n < p.m; ++n) sum += k[n] * k[n];
            // The tail is divided by its real length, not 19200, so a short last block is not made
            // quieter. A remainder also means at least one block, so back() exists.
            powers.back() += w * (sum / static_cast<double>(p.m % kBlock));
        }
    }
    return powers;
}

DialogGatedResult reference_dialog_gated(const std::vector<DialogChannel>& channels) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (channels.empty()) return {nan, "No audio channels found"};
    const Prepared p = prepare(channels);
    if (p.detection.empty()) return {nan, "No dialogue channels identified"};
    const std::size_t blocks = (p.m + kBlock - 1) / kBlock;

    std::vector<bool> flags;
    // A plain stereo pair, in either order, is averaged and classified once. Any other layout is
    // classified channel by channel and the flags are ORed.
    if (p.detection.size() == 2 && ((p.detection[0]->role == "L" && p.detection[1]->role == "R") ||
                                    (p.detection[0]->role == "R" && p.detection[1]->role == "L"))) {
        std::vector<float> average(p.m);
        for (std::size_t n = 0; n < p.m; ++n)
            average[n] = (p.detection[0]->samples[n] + p.detection[1]->samples[n]) / 2.0f;
        flags = DI().classify(average);
    } else {
        std::vector<std::vector<bool>> all;
        for (const DialogChannel* ch : p.detection) all.push_back(DI().classify(cut(ch->samples, p.m)));
        std::size_t shortest = all.front().size();
        for (const auto& f : all) shortest = std::min(shortest, f.size());
        flags.assign(shortest, false);
        for (const auto& f : all)
            for (std::size_t b = 0; b < shortest; ++b) flags[b] = flags[b] || f[b];
    }
    // Keeps powers[b] in range below. Missing flags are not padded: those blocks count as not
    // speech but stay in the total.
    if (flags.size() > blocks) flags.resize(blocks);

    const std::vector<double> powers = reference_block_powers(channels);
    std::vector<double> speech;
    for (std::size_t b = 0; b < flags.size(); ++b)
        if (flags[b]) speech.push_back(powers[b]);
    if (speech.empty()) return {nan, "No speech detected in audio"};
    double sum = 0.0;
    for (double v : speech) sum += v;
    const double mean = sum / static_cast<double>(speech.size());
    // Written as a negation so that NaN is caught too, before the logarithm.
    if (!(mean > 0.0)) return {nan, "Silent speech frames"};
    std::string roles;
    for (const DialogChannel* ch : p.detection) roles += (roles.empty() ? "" : ", ") + ch->role;
    // llrint rounds halves to even by default, so 1 of 8 blocks (12.5%) is shown as 12%.
    const long long share =
        std::llrint(100.0 * static_cast<double>(speech.size()) / static_cast<double>(blocks));
    // The mean is taken over powers, not decibels: a mean of 0.01 gives -0.691 - 20 = -20.691.
    return {-0.691 + 10.0 * std::log10(mean), "DI on " + roles + " | " + std::to_string(speech.size()) + "/" +
                                                  std::to_string(blocks) + " blocks speech (" +
                                                  std::to_string(share) + "%)"};
}

}  // namespace velmor::test
