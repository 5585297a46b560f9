// The options of one loudness analysis as one typed record, parsed once from the options object
// (the content of analysis_opts.json, plus the project name the report flow adds) and read by the
// worker, the results table and the PDF report alike.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace velmor {

// The key under which the report flow adds the project name to the analysis options it hands to
// the report dialog (in memory only; the analysis options file never holds it).
inline constexpr char REPORT_PROJECT_NAME_KEY[] = "project_name";

struct AnalysisOptions {
    bool run_di = true;
    bool run_leqm = true;
    int max_workers = 4;  // measuring threads, 1 or more
    // The standards the clips are judged against. Absent: every standard is in effect.
    std::optional<std::vector<std::string>> enabled_standards;
    // The naming settings' project name, for the report's title block; "" when none.
    std::string project_name;

    // The record in an options object; missing or mistyped keys keep their defaults, other keys
    // are ignored. max_workers is kept within 1 … 64; enabled_standards keeps only its texts.
    static AnalysisOptions from_json(const Json& opts);
};

}  // namespace velmor
