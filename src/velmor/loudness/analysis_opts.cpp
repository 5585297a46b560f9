// Reading the analysis options record.
#include "velmor/loudness/analysis_opts.h"

#include <algorithm>
#include <cstdint>

namespace velmor {

// Starts from the defaults and overwrites a field only when its key holds the right JSON type, so
// a bad entry costs that one setting and never the whole record.
AnalysisOptions AnalysisOptions::from_json(const Json& opts) {
    AnalysisOptions o;
    if (!opts.is_object()) return o;
    if (auto it = opts.find("run_di"); it != opts.end() && it->is_boolean()) o.run_di = it->get<bool>();
    if (auto it = opts.find("run_leqm"); it != opts.end() && it->is_boolean()) o.run_leqm = it->get<bool>();
    // Clamped as 64 bits before narrowing to int: 0 gives 1 and 200 gives 64, while 4.5 is no
    // integer and keeps the default.
    if (auto it = opts.find("max_workers"); it != opts.end() && it->is_number_integer())
        o.max_workers = int(std::clamp<std::int64_t>(it->get<std::int64_t>(), 1, 64));
    if (auto it = opts.find("enabled_standards"); it != opts.end() && it->is_array()) {
        std::vector<std::string> keys;
        for (const Json& key : *it)
            if (key.is_string()) keys.push_back(key.get<std::string>());
        // An empty array still sets the field, to an empty list, which is not the same as absent.
        o.enabled_standards = std::move(keys);
    }
    if (auto it = opts.find(REPORT_PROJECT_NAME_KEY); it != opts.end() && it->is_string())
        o.project_name = it->get<std::string>();
    return o;
}

}  // namespace velmor
