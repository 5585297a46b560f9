// Streaming clip analysis. The files of a clip are read in lock-step pieces: each file to its own
// end for its peak and digital clips, the mono mix (and Leq(m)) up to the shortest file, and
// dialog-gated loudness up to the shortest file that takes part in it.
#include "velmor/loudness/clip_audio.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "common/error.h"
#include "di_loudness/channel_roles.h"
#include "di_loudness/dialog_gated.h"
#include "velmor/loudness/audio_file.h"
#include "velmor/loudness/channel_files.h"
#include "velmor/loudness/leqm.h"
#include "velmor/loudness/loudness_result.h"
#include "velmor/loudness/sample_kernels.h"
#include "velmor/loudness/true_peak.h"

namespace velmor {

namespace {

// Position of the first largest magnitude, and the envelope: n = min(2000, length) groups of
// length div n samples; samples after the last whole group are not part of it.
class MixStats {
public:
    explicit MixStats(std::size_t length)
        : points_(std::min(kEnvelopePoints, length)),
          chunk_(std::max<std::size_t>(1, length / std::max<std::size_t>(points_, 1))),
          wf_max_(points_, -std::numeric_limits<float>::infinity()),
          wf_min_(points_, std::numeric_limits<float>::infinity()) {}

    void add(const float* x, std::size_t n) {
        // Strictly larger: the first position of the largest magnitude wins, across pieces too.
        // Its position is looked for only in a piece that raises the maximum.
        if (const float a = kernels::abs_max(x, n); a > best_) {
            std::size_t at = 0;
            kernels::abs_max(x, n, at);
            best_ = a;
            best_index_ = pos_ + at;
        }
        for (std::size_t i = 0; i < n && group_ < points_;) {
            const std::size_t seg = std::min(n - i, chunk_ - in_group_);
            kernels::min_max(x + i, seg, wf_min_[group_], wf_max_[group_]);
            i += seg;
            in_group_ += seg;
            if (in_group_ == chunk_) {
                in_group_ = 0;
                ++group_;
            }
        }
        pos_ += n;
    }

    std::size_t peak_index() const { return best_index_; }
    std::vector<float>& wf_max() { return wf_max_; }
    std::vector<float>& wf_min() { return wf_min_; }

private:
    std::size_t points_, chunk_;
    std::vector<float> wf_max_, wf_min_;
    std::size_t pos_ = 0, group_ = 0, in_group_ = 0;
    float best_ = -1.0f;
    std::size_t best_index_ = 0;
};

struct ClipFile {
    std::unique_ptr<AudioFile> file;
    std::vector<float> interleaved;  // one piece
    std::vector<float> mix;          // the mean of its channels when it has several
    float* mix_piece = nullptr;      // one piece of its mix (the piece itself when mono), zeros past its end
    float peak = 0.0f;               // largest |x| over all its channels
    // One piece per channel (a mono file's piece is its own channel), with each channel's peak
    // and true peak.
    std::vector<std::vector<float>> planar_store;
    std::vector<float*> planar;
    std::vector<float> channel_peaks;
    std::vector<TruePeakMeter> true_peaks;

    explicit ClipFile(std::unique_ptr<AudioFile> opened) : file(std::move(opened)) {}

    void allocate() {
        const std::size_t ch = std::size_t(file->channels());
        interleaved.resize(kReadFrames * ch);
        if (ch > 1) {
            mix.resize(kReadFrames);
            planar_store.assign(ch, std::vector<float>(kReadFrames));
            for (std::vector<float>& p : planar_store) planar.push_back(p.data());
        } else {
            planar.push_back(interleaved.data());
        }
        mix_piece = ch > 1 ? mix.data() : interleaved.data();
        channel_peaks.assign(ch, 0.0f);
        true_peaks.assign(ch, TruePeakMeter(file->sample_rate()));
    }
};

// Dialog-gated loudness fed alongside; a failure ends up in the description, never in the clip.
struct DialogFeed {
    std::unique_ptr<DialogGatedMeter> meter;
    std::optional<DialogGatedResult> result;
    std::size_t length = 0;            // frames to feed
    std::vector<const float*> inputs;  // per meter channel, set for each piece

    void start(std::vector<std::string> roles, int sample_rate) {
        try {
            meter = std::make_unique<DialogGatedMeter>(std::move(roles), sample_rate);
            if (!meter->needs_samples()) finish();
        } catch (const std::exception& e) {
            fail(e);
        }
    }
    void add(std::size_t frames) {
        if (!meter || frames == 0) return;
        try {
            meter->add_frames(inputs.data(), frames);
        } catch (const std::exception& e) {
            fail(e);
        }
    }
    void finish() {
        if (!meter) return;
        try {
            result = meter->finish();
        } catch (const std::exception& e) {
            fail(e);
        }
        meter.reset();
    }
    void fail(const std::exception& e) {
        result = DialogGatedResult{kNaN, dialog_info_for_failure(e)};
        meter.reset();
    }
};

double peak_db(float peak) { return 20.0 * std::log10(std::max(double(peak), 1e-10)); }

std::size_t clamp_left(std::int64_t end, std::size_t pos, std::size_t n) {
    if (end <= std::int64_t(pos)) return 0;
    return std::min<std::size_t>(n, std::size_t(end) - pos);
}

}  // namespace

std::vector<std::unique_ptr<AudioFile>> open_clip_files(const std::vector<std::string>& sorted_paths,
                                                        bool leave_to_ffmpeg) {
    if (sorted_paths.empty()) throw Error("The clip has no audio files");
    if (sorted_paths.size() > std::size_t(kMaxChannels))
        throw Error("The clip has " + std::to_string(sorted_paths.size()) + " channel files, starting with " +
                    file_base_name(sorted_paths.front()) + "; at most " + std::to_string(kMaxChannels) +
                    " can be measured");
    std::vector<std::unique_ptr<AudioFile>> files;
    for (const std::string& path : sorted_paths)
        files.push_back(leave_to_ffmpeg ? AudioFile::open_unless_left_to_ffmpeg(path)
                                        : std::make_unique<AudioFile>(path));
    if (files.size() < 2) return files;
    // Several files are channel files: one channel each, all at the first decodable one's rate.
    const AudioFile* reference = nullptr;
    for (const auto& f : files) {
        if (!f) continue;
        if (f->channels() != 1)
            throw Error("Channel file " + file_base_name(f->path()) + " has " +
                        std::to_string(f->channels()) +
                        " channels; each channel file of a clip must hold one channel");
        if (!reference) {
            reference = f.get();
        } else if (f->sample_rate() != reference->sample_rate()) {
            throw Error("Channel files of one clip have different sample rates: " +
                        file_base_name(reference->path()) + " " + std::to_string(reference->sample_rate()) +
                        " Hz, " + file_base_name(f->path()) + " " + std::to_string(f->sample_rate()) + " Hz");
        }
    }
    return files;
}

namespace {

// The clip's files opened for measurement, each with sample frames.
std::vector<ClipFile> open_measurable_files(const std::vector<std::string>& sorted_paths) {
    std::vector<ClipFile> files;
    for (std::unique_ptr<AudioFile>& opened : open_clip_files(sorted_paths))
        files.emplace_back(std::move(opened));
    for (const ClipFile& f : files)
        if (f.file->frames() <= 0)
            throw Error("Audio file has no sample frames: " + file_base_name(f.file->path()));
    return files;
}

// What the files say of the clip before a sample is read; the levels are not measured yet.
ClipAudio clip_description(const std::vector<ClipFile>& files) {
    const AudioFile& first = *files.front().file;
    ClipAudio out;
    out.frames = first.frames();
    out.sample_rate = first.sample_rate();
    out.format = first.format();
    out.file_channels = first.channels();
    out.channels = files.size() == 1 ? first.channels() : int(files.size());
    out.leqm = kNaN;
    out.dialog_lufs = kNaN;
    for (const ClipFile& f : files)
        if (const auto& warning = f.file->truncation_warning()) out.warnings.push_back(*warning);
    return out;
}

// What the pieces feed beyond each file's own peaks and the mono mix.
struct ClipMeters {
    std::unique_ptr<LeqmMeter> leqm;
    std::vector<const float*> leqm_inputs;
    DialogFeed dialog;
};

// Leq(m): the single file's channels with roles from its suffix or interleave order, or one
// channel per file (its own mix) with the role of its suffix. The single file's inputs are set in
// `leqm_inputs`.
std::unique_ptr<LeqmMeter> make_leqm_meter(const std::vector<ClipFile>& files,
                                           std::vector<const float*>& leqm_inputs) {
    const AudioFile& first = *files.front().file;
    const std::size_t nch = std::size_t(first.channels());
    // The single file's channels feed its per-channel peaks, Leq(m) and detection.
    const std::vector<float*>& planar = files.front().planar;
    std::vector<double> calibration;
    if (files.size() == 1) {
        std::vector<std::string> roles(nch);
        if (nch == 1) roles[0] = _parse_channel_suffix(first.path()).value_or("L");
        if (const auto* order = interleave_order_for(int(nch))) roles = *order;
        for (std::size_t c = 0; c < nch; ++c) {
            calibration.push_back(leqm_channel_calibration_db(roles[c]));
            leqm_inputs.push_back(planar[c]);
        }
    } else {
        for (const ClipFile& f : files)
            calibration.push_back(
                leqm_channel_calibration_db(_parse_channel_suffix(f.file->path()).value_or("L")));
    }
    return std::make_unique<LeqmMeter>(calibration, first.sample_rate());
}

// Dialog-gated loudness: the roles the measurement worker hands over.
void start_dialog_feed(DialogFeed& dialog, const std::vector<ClipFile>& files,
                       const std::vector<std::string>& sorted_paths, std::int64_t mix_len) {
    const AudioFile& first = *files.front().file;
    const std::size_t nch = std::size_t(first.channels());
    const int rate = first.sample_rate();
    const std::vector<float*>& planar = files.front().planar;
    std::vector<std::size_t> dialog_channels;  // single file: which of its channels
    dialog.length = std::size_t(mix_len);
    if (files.size() == 1) {
        std::vector<std::string> roles;
        if (const auto suffix = _parse_channel_suffix(first.path())) {
            roles = {*suffix};
        } else if (nch == 1) {
            roles = {"L"};
        } else if (const auto* order = interleave_order_for(int(nch))) {
            roles = *order;
        }
        for (std::size_t c = 0; c < roles.size(); ++c) dialog_channels.push_back(c);
        if (roles.empty()) {
            // No interleave order for this channel count: the measurement says so itself.
            try {
                dialog.result = measure_dialog_gated_lufs(sorted_paths);
            } catch (const std::exception& e) {
                dialog.fail(e);
            }
        } else {
            for (std::size_t c : dialog_channels) dialog.inputs.push_back(planar[c]);
            dialog.length = std::size_t(first.frames());
            dialog.start(roles, rate);
        }
    } else {
        std::vector<std::string> roles;
        std::int64_t length = std::numeric_limits<std::int64_t>::max();
        for (const ClipFile& f : files) {
            roles.push_back(_parse_channel_suffix(f.file->path()).value_or("L"));
            if (channel_role(roles.back()).weight > 0.0) length = std::min(length, f.file->frames());
        }
        dialog.length = std::size_t(length == std::numeric_limits<std::int64_t>::max() ? mix_len : length);
        dialog.start(roles, rate);
    }
}

// Reads every file piece by piece to its own end: each file's peaks, digital clips and true
// peaks, and the mono mix (up to `mix_len`) into `stats` and the meters. Returns the number of
// digital clips.
std::int64_t read_pieces(std::vector<ClipFile>& files, const std::vector<const float*>& file_mixes,
                         std::int64_t mix_len, std::int64_t max_len, MixStats& stats, ClipMeters& meters,
                         const std::atomic<bool>* cancelled, const std::function<void()>& between_pieces) {
    const bool single = files.size() == 1;
    std::vector<float> mix(kReadFrames);
    std::int64_t clip_count = 0;
    for (std::size_t pos = 0; pos < std::size_t(max_len); pos += kReadFrames) {
        if (cancelled && cancelled->load()) throw Error("Cancelled");
        const std::size_t n = std::min<std::size_t>(kReadFrames, std::size_t(max_len) - pos);
        for (ClipFile& f : files) {
            const std::size_t got = clamp_left(f.file->frames(), pos, n);
            const std::size_t ch = std::size_t(f.file->channels());
            if (got > 0) f.file->read(f.interleaved.data(), got);
            kernels::peak_and_clips(f.interleaved.data(), got * ch, f.peak, clip_count);
            if (ch > 1) kernels::mix_interleaved(f.interleaved.data(), got, ch, f.mix.data());
            std::fill(f.mix_piece + got, f.mix_piece + n, 0.0f);
            if (ch > 1)
                kernels::deinterleave(f.interleaved.data(), got, ch, f.planar.data(), f.channel_peaks.data());
            for (std::size_t c = 0; c < ch; ++c) f.true_peaks[c].add(f.planar[c], got);
        }

        const std::size_t m = clamp_left(mix_len, pos, n);
        const float* mono = files.front().mix_piece;
        if (!single) {
            kernels::mix_planar(file_mixes.data(), file_mixes.size(), m, mix.data());
            mono = mix.data();
        }
        stats.add(mono, m);
        if (meters.leqm) meters.leqm->add_frames(meters.leqm_inputs.data(), m);
        meters.dialog.add(clamp_left(std::int64_t(meters.dialog.length), pos, n));
        if (between_pieces) between_pieces();
    }
    return clip_count;
}

// The measured levels into `out`: true peak, per-channel peaks, clips, the envelope, Leq(m) and
// dialog-gated loudness.
void store_levels(ClipAudio& out, std::vector<ClipFile>& files, MixStats& stats, std::int64_t clip_count,
                  const ClipMeters& meters) {
    double true_peak = 0.0;
    for (const ClipFile& f : files)
        for (const TruePeakMeter& meter : f.true_peaks) true_peak = std::max(true_peak, meter.peak());
    out.true_peak = true_peak_dbtp(true_peak);
    if (files.size() == 1) {
        const std::size_t nch = std::size_t(files.front().file->channels());
        std::vector<float>& channel_peaks = files.front().channel_peaks;
        if (nch == 1) channel_peaks[0] = files.front().peak;
        for (std::size_t c = 0; c < nch; ++c) {
            out.ch_peaks_db.push_back(peak_db(channel_peaks[c]));
            out.ch_labels.push_back("Ch" + std::to_string(c + 1));
        }
    } else {
        for (const ClipFile& f : files) {
            out.ch_peaks_db.push_back(peak_db(f.peak));
            out.ch_labels.push_back(channel_file_label(f.file->path()));
        }
    }
    out.clip_count = clip_count;
    out.peak_time = double(stats.peak_index()) / double(out.sample_rate);
    out.wf_max = std::move(stats.wf_max());
    out.wf_min = std::move(stats.wf_min());
    if (meters.leqm) out.leqm = meters.leqm->value();
    if (meters.dialog.result) {
        out.dialog_lufs = meters.dialog.result->lufs;
        out.dialog_info = meters.dialog.result->description;
    }
}

}  // namespace

ClipAudio analyse_clip_audio(const std::vector<std::string>& sorted_paths, const ClipAudioOptions& options,
                             const std::atomic<bool>* cancelled,
                             const std::function<void()>& between_pieces) {
    std::vector<ClipFile> files = open_measurable_files(sorted_paths);
    const bool single = files.size() == 1;
    std::int64_t mix_len = files.front().file->frames(), max_len = 0;
    for (const ClipFile& f : files) {
        mix_len = std::min(mix_len, f.file->frames());
        max_len = std::max(max_len, f.file->frames());
    }

    ClipAudio out = clip_description(files);

    for (ClipFile& f : files) f.allocate();
    std::vector<const float*> file_mixes;
    for (const ClipFile& f : files) file_mixes.push_back(f.mix_piece);

    ClipMeters meters;
    if (options.run_leqm) meters.leqm = make_leqm_meter(files, meters.leqm_inputs);
    if (options.run_di) start_dialog_feed(meters.dialog, files, sorted_paths, mix_len);
    if (!single) {
        meters.leqm_inputs = file_mixes;
        meters.dialog.inputs = file_mixes;
    }
    MixStats stats{std::size_t(mix_len)};
    const std::int64_t clip_count =
        read_pieces(files, file_mixes, mix_len, max_len, stats, meters, cancelled, between_pieces);
    if (cancelled && cancelled->load()) throw Error("Cancelled");
    meters.dialog.finish();

    store_levels(out, files, stats, clip_count, meters);
    return out;
}

}  // namespace velmor
