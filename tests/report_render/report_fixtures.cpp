/*
 * Builds loudness records from fixed numbers, without reading audio, so that tests can state the
 * expected report text exactly. Callers overwrite the levels that should differ.
 */
#include "report_fixtures.h"

#include <cmath>

namespace velmor::test {

LoudnessResult measured_clip(const std::string& name, double seconds, bool with_st) {
    LoudnessResult r;
    r.name = name;
    r.track = "Dialog";
    r.file = "/media/" + name + ".wav";
    r.duration = seconds;
    r.sample_rate = 48000;
    r.channels = 2;
    r.bit_depth = 24;
    r.lufs = -23.0;
    r.lra = 6.2;
    r.true_peak = -1.5;
    r.peak_time = 0.4 * seconds;
    r.leqm = 80.0;
    r.dialog_lufs = -27.0;
    r.dialnorm = -23;
    r.start_tc = "01:00:00:00";
    r.fps = 24.0;
    for (int k = 0; k < 2000; ++k) {
        // The sine's absolute value keeps the envelope between 0.3 and 0.8, mirrored below zero.
        const float a = float(0.3 + 0.5 * std::abs(std::sin(k * 0.013)));
        r.wf_max.push_back(a);
        r.wf_min.push_back(-a);
    }
    if (with_st) {
        // The count is cut to a whole number: 20 s gives 200 points, the last at 19.9 s.
        const long n = long(seconds * 10);
        r.st_data.reserve(std::size_t(n));
        for (long i = 0; i < n; ++i) r.st_data.push_back({i * 0.1, -23.0 + 4.0 * std::sin(i * 0.01)});
    }
    r.ch_peaks_db = {-1.6, -2.3};
    r.ch_labels = {"L", "R"};
    return r;
}

LoudnessResult failed_clip(const std::string& name, const std::string& message) {
    return LoudnessResult::error_record(name, "Music", "/media/" + name + ".wav", message);
}

}  // namespace velmor::test
