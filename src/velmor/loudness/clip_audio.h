// The streaming analysis of one clip's samples: the clip's files are read side by side in pieces
// and every piece feeds all the measurements at once (channel peaks, true peak, digital clips, the
// mono mix's peak position and envelope, Leq(m), dialog-gated loudness). Memory stays a few megabytes per
// clip whatever its length; the results equal those of the same arithmetic on whole arrays.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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
    // Problems that did not stop the measurement (a file cut short), one text per problem.
    std::vector<std::string> warnings;
};

// Envelope size: at most this many points.
inline constexpr std::size_t kEnvelopePoints = 2000;
// Frames read per file per piece.
inline constexpr std::size_t kReadFrames = 32768;

class AudioFile;

// Opens the files of one clip (`sorted_paths`, ascending, at least one) and checks that they can
// be measured together: each opens as an AudioFile (a regular file with a plausible header), and
// several files are each mono and share one sample rate, so ffmpeg never has to resample or mix
// them into something else. Throws velmor::Error naming the files. With `leave_to_ffmpeg` a
// missing file or one libsndfile cannot decode at all gets a null entry instead of an error, for
// a caller whose ffmpeg measurement reports such a file first.
std::vector<std::unique_ptr<AudioFile>> open_clip_files(const std::vector<std::string>& sorted_paths,
                                                        bool leave_to_ffmpeg = false);

// Analyses the samples of `sorted_paths` (ascending, at least one). `between_pieces` runs after
// every piece (the worker lets ffmpeg's kill requests through there). When `cancelled` becomes
// true the analysis stops and throws velmor::Error("Cancelled"). Throws velmor::Error for a clip
// open_clip_files refuses, a file that cannot be decoded, or a clip without sample frames.
ClipAudio analyse_clip_audio(const std::vector<std::string>& sorted_paths, const ClipAudioOptions& options,
                             const std::atomic<bool>* cancelled = nullptr,
                             const std::function<void()>& between_pieces = {});

}  // namespace velmor
