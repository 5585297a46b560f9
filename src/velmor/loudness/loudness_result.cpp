// JSON form of LoudnessResult: the batch command's output and anything else that stores results.
#include "velmor/loudness/loudness_result.h"

namespace velmor {

namespace {

// JSON has no NaN or infinity, so both become an explicit null; a field still at its NaN default,
// such as leqm when that measurement did not run, takes this path.
nlohmann::ordered_json number_or_null(double v) {
    if (std::isfinite(v)) return v;
    return nullptr;
}

}  // namespace

LoudnessResult LoudnessResult::error_record(std::string name, std::string track, std::string file,
                                            std::string message) {
    LoudnessResult r;
    r.name = std::move(name);
    r.track = std::move(track);
    r.file = std::move(file);
    r.error = std::move(message);
    return r;
}

nlohmann::ordered_json to_json(const LoudnessResult& r) {
    // ordered_json keeps insertion order, so the order of these assignments is the key order of
    // the output.
    nlohmann::ordered_json j;
    j["name"] = r.name;
    j["track"] = r.track;
    j["file"] = r.file;
    // Presence decides, not the text: an error holding an empty message still ends the record
    // here, without measurement keys.
    if (r.error) {
        j["error"] = *r.error;
        return j;
    }
    j["duration"] = number_or_null(r.duration);
    j["sample_rate"] = r.sample_rate;
    j["channels"] = r.channels;
    j["bit_depth"] = r.bit_depth;
    j["lufs"] = number_or_null(r.lufs);
    j["lra"] = number_or_null(r.lra);
    j["true_peak"] = number_or_null(r.true_peak);
    j["leqm"] = number_or_null(r.leqm);
    j["peak_time"] = number_or_null(r.peak_time);
    auto envelope = [](const std::vector<float>& v) {
        auto a = nlohmann::ordered_json::array();
        // Each float widens to double, so 0.1f is written as 0.10000000149011612.
        for (float x : v) a.push_back(number_or_null(x));
        return a;
    };
    j["wf_max"] = envelope(r.wf_max);
    j["wf_min"] = envelope(r.wf_min);
    j["start_tc"] = r.start_tc;
    // Starting from array() makes an empty series come out as [] rather than null.
    auto st = nlohmann::ordered_json::array();
    for (const auto& [t, s] : r.st_data) st.push_back({t, s});
    j["st_data"] = std::move(st);
    j["clip_count"] = r.clip_count;
    auto peaks = nlohmann::ordered_json::array();
    for (double p : r.ch_peaks_db) peaks.push_back(number_or_null(p));
    j["ch_peaks_db"] = std::move(peaks);
    j["ch_labels"] = r.ch_labels;
    // Tests presence, not value, so a dialnorm or time reference of 0 is written as 0.
    j["dialnorm"] = r.dialnorm ? nlohmann::ordered_json(*r.dialnorm) : nullptr;
    j["bwf_time_ref"] = r.bwf_time_ref ? nlohmann::ordered_json(*r.bwf_time_ref) : nullptr;
    j["fps"] = number_or_null(r.fps);
    j["dialog_lufs"] = number_or_null(r.dialog_lufs);
    j["dialog_info"] = r.dialog_info;
    // An empty warning becomes null, whereas an empty dialog_info stays "".
    j["warning"] = r.warning.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.warning);
    j["max_momentary"] = number_or_null(r.max_momentary);
    j["max_short_term"] = number_or_null(r.max_short_term);
    return j;
}

}  // namespace velmor
