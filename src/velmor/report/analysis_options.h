// The options of one loudness analysis: which delivery standards the clips are judged against,
// which optional measurements that implies, and how many clips are measured at once. They are
// remembered in analysis_opts.json in the application-support folder; a standard added to the
// table after the file was saved is ticked by default, which is what "known_standards" is for.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace velmor {

// "analysis_opts.json" in the application-support folder (read afresh on every call).
QString ANALYSIS_OPTS_PATH();

// Every standard's key: the built-ins in table order, then the custom specs.
std::vector<std::string> known_standards();

// Logical processors of this machine; 4 when the count cannot be found.
int processor_count();

// Highest parallel clip count offered: min(8, processors).
int max_workers_limit(int processors);
// First value of the parallel clip count: min(4, processors).
int default_max_workers(int processors);

// The options record, keys in this order: enabled_standards (the `enabled` keys that are in the
// table, in table order), known_standards, run_di, run_leqm, max_workers.
Json make_analysis_opts(const std::vector<std::string>& enabled, int max_workers);

// What a saved options file sets up: the standards to tick, in table order, and the parallel
// clip count (within 1 … max_workers_limit(processors)).
struct AnalysisChoices {
    std::vector<std::string> ticked;
    int max_workers = 4;
};

// The choices of a first use: every standard ticked, default_max_workers(processors).
AnalysisChoices first_analysis_choices(int processors);

// The choices a saved record gives (nullopt: none saved, or not readable): a standard is ticked
// when it is enabled or not yet known; the parallel count is the saved one capped by the limit.
// Keys of the wrong type count as absent.
AnalysisChoices load_analysis_choices(const std::optional<Json>& saved, int processors);

// The saved record, or nullopt when the file is missing, unreadable or not a JSON object.
std::optional<Json> read_analysis_opts();

// Writes the record atomically (2-space indentation), creating the folder; a file that could
// not be read is kept beside it first. Throws velmor::Error.
void write_analysis_opts(const Json& opts);

}  // namespace velmor
