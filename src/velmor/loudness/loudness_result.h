// The per-clip record of a loudness analysis, in one of two shapes: a measured record, or an error
// record (a clip that could not be measured, or was skipped by a cancel). The standards judgement,
// the report and the batch command read it; to_json gives the record's keys in their fixed order.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmor {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct LoudnessResult {
    std::string name;   // the clip's display name
    std::string track;  // empty for a clip skipped by a cancel
    std::string file;   // full path of one file, or "Dia.C.wav (+2 ch files)"

    // Present exactly on an error record; the fields below then keep their defaults.
    std::optional<std::string> error;

    double duration = kNaN;                          // seconds, of the first file
    int sample_rate = 0;                             // Hz, of the first file
    int channels = 0;                                // of the single file, or the number of files
    int bit_depth = 0;                               // 0 for floating point and encodings without a width
    std::string encoding;                            // libsndfile's name ("PCM_24", "FLOAT"); empty: unknown
    double lufs = kNaN;                              // integrated loudness, LUFS
    double lra = kNaN;                               // loudness range, LU
    double true_peak = kNaN;                         // dBTP
    double leqm = kNaN;                              // dB SPL; NaN when not run
    double peak_time = kNaN;                         // seconds: first largest magnitude of the mono mix
    std::vector<float> wf_max, wf_min;               // mono-mix envelope, at most 2000 points each
    std::string start_tc;                            // "HH:MM:SS:FF"
    std::vector<std::pair<double, double>> st_data;  // (seconds, short-term LUFS)
    std::int64_t clip_count = 0;                     // samples at or above full scale, all channels
    std::vector<double> ch_peaks_db;
    std::vector<std::string> ch_labels;
    std::optional<int> dialnorm;                // lufs rounded, ties to even
    std::optional<std::uint64_t> bwf_time_ref;  // samples since midnight
    double fps = kNaN;
    double dialog_lufs = kNaN;  // NaN when not run or not measurable
    std::string dialog_info;    // empty when not run
    // What the reader of the figures must know about them, such as a file cut short that was
    // measured as far as it goes; several problems joined with "; ". Empty when there is none.
    std::string warning;
    // The highest momentary (400 ms) and short-term (3 s) loudness, ungated, LUFS; NaN when the
    // clip is shorter than the window.
    double max_momentary = kNaN;
    double max_short_term = kNaN;

    bool is_error() const { return error.has_value(); }

    static LoudnessResult error_record(std::string name, std::string track, std::string file,
                                       std::string message);
};

// The record as JSON with its keys in table order; NaN and absent values are null, st_data is a
// list of [seconds, LUFS] pairs, and "warning" (null when empty), "max_momentary" and
// "max_short_term" follow the table's keys. An
// error record has only name, track, file and error.
nlohmann::ordered_json to_json(const LoudnessResult& result);

}  // namespace velmor
