// The streaming analysis of one clip's samples: the clip's files are read side by side in pieces
// and every piece feeds all the measurements at once (channel peaks, true peak, digital clips, the
// mono mix's peak position and envelope, Leq(m), dialog-gated loudness). Memory stays a few megabytes per
// clip whatever its length; the results equal those of the same arithmetic on whole arrays.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmor {

struct ClipAudioOptions {
    bool run_leqm = true;
    bool run_di = true;
};

struct ClipAudio {
    // Of the first file.
    std::int64_t frames = 0;
    int sample_rate = 0;
    int format = 0;  // libsndfile format word
    int file_channels = 0;

    int channels = 0;  // the single file's channel count, or the number of files
    std::vector<double> ch_peaks_db;
    std::vector<std::string> ch_labels;
    std::int64_t clip_count = 0;
    double peak_time = 0.0;  // seconds
    std::vector<float> wf_max, wf_min;
    double true_peak;    // dBTP over every channel of every file; NaN for digital silence
    double leqm;         // NaN when not run or not measurable
    double dialog_lufs;  // NaN when not run or not measurable
    std::string dialog_info;
};

// Envelope size: at most this many points.
inline constexpr std::size_t kEnvelopePoints = 2000;
// Frames read per file per piece.
inline constexpr std::size_t kReadFrames = 32768;

// Analyses the samples of `sorted_paths` (ascending, at least one). `between_pieces` runs after
// every piece (the worker lets ffmpeg's kill requests through there). When `cancelled` becomes
// true the analysis stops and throws velmor::Error("Cancelled"). Throws velmor::Error for a file
// that cannot be opened or decoded, or a clip without sample frames.
ClipAudio analyse_clip_audio(const std::vector<std::string>& sorted_paths, const ClipAudioOptions& options,
                             const std::atomic<bool>* cancelled = nullptr,
                             const std::function<void()>& between_pieces = {});

}  // namespace velmor
