// The streaming dialog-gated meter and the whole-clip measurement around it.
//
// Blocks are 19200 samples from the clip's start, and detection frames are the same blocks, so
// one position counter drives both. A block's power (the weighted sum of its channels' mean
// squared K-weighted samples) waits in a queue until every detector has delivered its decision
// for that block; then it is added to the speech sum or dropped. Decisions come 2.048 s late, so
// the queue stays a few blocks long.
#include "di_loudness/dialog_gated.h"

#include <sndfile.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>

#include "di_loudness/k_weighting.h"

namespace velmor {

namespace {

constexpr int kRequiredRate = 48000;
constexpr std::size_t kReadChunkFrames = 65536;  // per libsndfile read: 1.4 s at 48 kHz

DialogGatedResult no_value(std::string why) {
    return {std::numeric_limits<double>::quiet_NaN(), std::move(why)};
}

std::string join(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// One detection signal: a channel of its own, or the L/R average.
struct Detector {
    std::unique_ptr<DI> di;
    std::vector<float> frame;  // the current block's detection samples
    std::deque<bool> flags;    // decisions not yet paired with a block power
    std::size_t delivered = 0;
};

struct LoudnessChannel {
    std::size_t index;  // into add_frames' channel array
    double weight;
    KWeighting filter;
    double block_sum = 0.0;  // squares of the current block
};

}  // namespace

std::string dialog_info_for_failure(const std::exception& failure) {
    if (dynamic_cast<const LibdiNotFound*>(&failure) != nullptr) return LIBDI_NOT_FOUND_INFO;
    return failure.what();
}

struct DialogGatedMeter::Impl {
    std::optional<DialogGatedResult> outcome;  // decided at construction, or by finish()
    std::vector<LoudnessChannel> loudness;
    std::vector<std::size_t> detection;  // channel indices, in channel order
    std::vector<std::string> detection_roles;
    bool average_lr = false;
    std::vector<Detector> detectors;

    std::size_t block_pos = 0;   // samples of the current block so far
    std::size_t blocks = 0;      // N: blocks begun and ended so far
    std::deque<double> pending;  // powers of ended blocks still waiting for decisions
    std::size_t speech_blocks = 0;
    double speech_power_sum = 0.0;
    bool finished = false;

    void end_block(std::size_t length) {
        double power = 0.0;
        for (LoudnessChannel& ch : loudness) {
            power += ch.weight * (ch.block_sum / static_cast<double>(length));
            ch.block_sum = 0.0;
        }
        pending.push_back(power);
        ++blocks;
        for (Detector& d : detectors) {
            take(d, d.di->_process_frame(d.frame.data(), length));
        }
        block_pos = 0;
        pair_decisions();
    }

    static void take(Detector& d, int code) {
        if (code == INVALID) return;
        d.flags.push_back(code == SPEECH);
        ++d.delivered;
    }

    // A block is speech when any detector flags it; it is decided once every detector has spoken.
    void pair_decisions() {
        while (!pending.empty() && std::all_of(detectors.begin(), detectors.end(),
                                               [](const Detector& d) { return !d.flags.empty(); })) {
            bool speech = false;
            for (Detector& d : detectors) {
                speech = speech || d.flags.front();
                d.flags.pop_front();
            }
            if (speech) {
                ++speech_blocks;
                speech_power_sum += pending.front();
            }
            pending.pop_front();
        }
    }
};

DialogGatedMeter::DialogGatedMeter(std::vector<std::string> roles, int sample_rate)
    : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    if (roles.empty()) {
        m.outcome = no_value("No audio channels found");
        return;
    }
    if (sample_rate != kRequiredRate) {
        m.outcome =
            no_value("Sample rate " + std::to_string(sample_rate) + " Hz not supported (need 48 kHz)");
        return;
    }
    for (std::size_t c = 0; c < roles.size(); ++c) {
        const ChannelRole role = channel_role(roles[c]);
        if (role.weight <= 0.0) continue;
        m.loudness.push_back({c, role.weight, KWeighting{}});
        if (role.dialogue) {
            m.detection.push_back(c);
            m.detection_roles.push_back(roles[c]);
        }
    }
    if (m.detection.empty()) {
        m.outcome = no_value("No dialogue channels identified");
        return;
    }
    m.average_lr = m.detection.size() == 2 && ((m.detection_roles[0] == "L" && m.detection_roles[1] == "R") ||
                                               (m.detection_roles[0] == "R" && m.detection_roles[1] == "L"));
    const std::size_t count = m.average_lr ? 1 : m.detection.size();
    for (std::size_t i = 0; i < count; ++i) {
        Detector d;
        d.di = std::make_unique<DI>(sample_rate);
        d.frame.assign(FRAME_SIZE, 0.0f);
        m.detectors.push_back(std::move(d));
    }
}

DialogGatedMeter::~DialogGatedMeter() = default;

bool DialogGatedMeter::needs_samples() const { return !impl_->outcome.has_value(); }

void DialogGatedMeter::add_frames(const float* const* channels, std::size_t frames) {
    Impl& m = *impl_;
    if (m.finished) throw Error("Dialog-gated meter: samples added after the measurement ended");
    if (m.outcome) return;
    std::size_t offset = 0;
    while (offset < frames) {
        const std::size_t n = std::min(frames - offset, FRAME_SIZE - m.block_pos);
        for (LoudnessChannel& ch : m.loudness)
            ch.filter.accumulate_squares(channels[ch.index] + offset, n, ch.block_sum);
        if (m.average_lr) {
            const float* l = channels[m.detection[0]] + offset;
            const float* r = channels[m.detection[1]] + offset;
            float* out = m.detectors[0].frame.data() + m.block_pos;
            for (std::size_t i = 0; i < n; ++i) out[i] = (l[i] + r[i]) / 2.0f;
        } else {
            for (std::size_t d = 0; d < m.detectors.size(); ++d)
                std::copy_n(channels[m.detection[d]] + offset, n, m.detectors[d].frame.data() + m.block_pos);
        }
        m.block_pos += n;
        offset += n;
        if (m.block_pos == FRAME_SIZE) m.end_block(FRAME_SIZE);
    }
}

DialogGatedResult DialogGatedMeter::finish() {
    Impl& m = *impl_;
    if (m.finished || m.outcome) {
        m.finished = true;
        return *m.outcome;
    }
    m.finished = true;
    // The partial last block: its power from its real samples, its detection frame zero-extended.
    if (m.block_pos > 0) m.end_block(m.block_pos);

    // Flush the latency with silent frames until every block has its decision (at least one
    // silent frame, at most one more than the latency).
    const std::vector<float> silence(FRAME_SIZE, 0.0f);
    const std::size_t flush = _latency_frames(kRequiredRate);
    for (Detector& d : m.detectors) {
        for (std::size_t i = 0; i <= flush; ++i) {
            Impl::take(d, d.di->_process_frame(silence.data(), FRAME_SIZE));
            if (d.delivered >= m.blocks) break;
        }
    }
    m.pair_decisions();  // blocks still without every decision count as not speech

    if (m.speech_blocks == 0) {
        m.outcome = no_value("No speech detected in audio");
        return *m.outcome;
    }
    const double mean_power = m.speech_power_sum / static_cast<double>(m.speech_blocks);
    if (!(mean_power > 0.0)) {
        m.outcome = no_value("Silent speech frames");
        return *m.outcome;
    }
    const double share = 100.0 * static_cast<double>(m.speech_blocks) / static_cast<double>(m.blocks);
    m.outcome =
        DialogGatedResult{-0.691 + 10.0 * std::log10(mean_power),
                          "DI on " + join(m.detection_roles, ", ") + " | " + std::to_string(m.speech_blocks) +
                              "/" + std::to_string(m.blocks) + " blocks speech (" +
                              std::to_string(static_cast<long long>(std::nearbyint(share))) + "%)"};
    return *m.outcome;
}

namespace {

struct SoundFile {
    SNDFILE* handle = nullptr;
    SF_INFO info{};
    std::string path;

    explicit SoundFile(const std::string& p) : path(p) {
        handle = sf_open(QFile::encodeName(QString::fromStdString(p)).constData(), SFM_READ, &info);
        if (handle == nullptr)
            throw Error("Could not read audio file \"" + p + "\": " + std::string(sf_strerror(nullptr)));
    }
    ~SoundFile() {
        if (handle != nullptr) sf_close(handle);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // Up to `frames` frames into `buffer` (interleaved); the count read.
    std::size_t read(std::vector<float>& buffer, std::size_t frames) {
        buffer.resize(frames * static_cast<std::size_t>(info.channels));
        const sf_count_t got = sf_readf_float(handle, buffer.data(), static_cast<sf_count_t>(frames));
        if (got < 0) throw Error("Could not read audio file \"" + path + "\": " + sf_strerror(handle));
        return static_cast<std::size_t>(got);
    }
};

// One interleaved file: its channels `take[i]` become meter channel i.
DialogGatedResult measure_interleaved(SoundFile& file, const std::vector<std::string>& roles,
                                      const std::vector<int>& take) {
    DialogGatedMeter meter(roles, file.info.samplerate);
    std::vector<float> interleaved;
    std::vector<std::vector<float>> planar(roles.size(), std::vector<float>(kReadChunkFrames));
    std::vector<const float*> pointers(roles.size());
    const auto stride = static_cast<std::size_t>(file.info.channels);
    while (meter.needs_samples()) {
        const std::size_t got = file.read(interleaved, kReadChunkFrames);
        if (got == 0) break;
        for (std::size_t c = 0; c < roles.size(); ++c) {
            for (std::size_t n = 0; n < got; ++n) planar[c][n] = interleaved[n * stride + take[c]];
            pointers[c] = planar[c].data();
        }
        meter.add_frames(pointers.data(), got);
    }
    return meter.finish();
}

// Several channel files, each contributing its first channel, read side by side until the
// shortest file that takes part ends.
DialogGatedResult measure_channel_files(const std::vector<std::string>& files) {
    std::vector<std::unique_ptr<SoundFile>> opened;
    std::vector<std::string> roles;
    for (const std::string& path : files) {
        opened.push_back(std::make_unique<SoundFile>(path));
        roles.push_back(_parse_channel_suffix(path).value_or("L"));
    }
    DialogGatedMeter meter(roles, opened.front()->info.samplerate);
    std::vector<std::vector<float>> interleaved(files.size()), planar(files.size());
    std::vector<const float*> pointers(files.size(), nullptr);
    while (meter.needs_samples()) {
        std::size_t got = kReadChunkFrames;
        for (std::size_t f = 0; f < files.size(); ++f) {
            if (channel_role(roles[f]).weight <= 0.0) continue;
            got = std::min(got, opened[f]->read(interleaved[f], got));
        }
        if (got == 0) break;
        for (std::size_t f = 0; f < files.size(); ++f) {
            if (channel_role(roles[f]).weight <= 0.0) continue;
            const auto stride = static_cast<std::size_t>(opened[f]->info.channels);
            planar[f].resize(got);
            for (std::size_t n = 0; n < got; ++n) planar[f][n] = interleaved[f][n * stride];
            pointers[f] = planar[f].data();
        }
        meter.add_frames(pointers.data(), got);
        if (got < kReadChunkFrames) break;
    }
    return meter.finish();
}

DialogGatedResult measure_preloaded(const std::vector<DialogChannel>& channels) {
    std::vector<std::string> roles;
    for (const DialogChannel& ch : channels) roles.push_back(ch.role);
    DialogGatedMeter meter(roles, channels.empty() ? kRequiredRate : channels.front().sample_rate);
    std::size_t length = std::numeric_limits<std::size_t>::max();
    std::vector<const float*> pointers(channels.size(), nullptr);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (channel_role(channels[c].role).weight <= 0.0) continue;
        length = std::min(length, channels[c].samples.size());
        pointers[c] = channels[c].samples.data();
    }
    if (length == std::numeric_limits<std::size_t>::max()) length = 0;
    meter.add_frames(pointers.data(), length);
    return meter.finish();
}

}  // namespace

DialogGatedResult measure_dialog_gated_lufs(const std::vector<std::string>& files,
                                            const std::optional<std::vector<DialogChannel>>& preloaded) {
    if (preloaded) return measure_preloaded(*preloaded);
    if (files.empty()) return no_value("No audio channels found");
    if (files.size() > 1) return measure_channel_files(files);

    SoundFile file(files.front());
    if (const auto suffix = _parse_channel_suffix(files.front()))
        return measure_interleaved(file, {*suffix}, {0});
    if (file.info.channels == 1) return measure_interleaved(file, {"L"}, {0});
    const std::vector<std::string>* order = interleave_order_for(file.info.channels);
    if (order == nullptr) return no_value("Unknown channel layout — specify interleave order");
    std::vector<int> take(order->size());
    for (std::size_t c = 0; c < take.size(); ++c) take[c] = static_cast<int>(c);
    return measure_interleaved(file, *order, take);
}

}  // namespace velmor
