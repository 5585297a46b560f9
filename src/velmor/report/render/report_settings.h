// The options of a PDF report: who prepared it, the logo, which parts to include (the record kept
// in report_settings.json), plus the three keys the analysis options decide (the standards in
// effect and whether dialog-gated loudness and Leq(m) were measured), which the settings file
// never holds.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "velmor/loudness/analysis_opts.h"

namespace velmor {

// The most a letterhead text (name, company, address, contact) holds, in characters as a Qt line
// edit counts them (UTF-16 units). A longer text in the settings file is cut there when read:
// no letterhead needs more, and an enormous one would take minutes and gigabytes to lay out.
inline constexpr int REPORT_TEXT_MAX_CHARS = 1000;

// The longest logo path kept, in bytes (the longest path either system opens); a longer one is
// read as no logo.
inline constexpr std::size_t REPORT_LOGO_PATH_MAX_BYTES = 4096;

// `utf8` cut to at most REPORT_TEXT_MAX_CHARS characters, never inside a character.
std::string capped_report_text(const std::string& utf8);

struct ReportOptions {
    std::string author_name;
    std::string company;
    std::string address;
    std::string contact;
    std::string logo_path;  // empty: no logo
    bool include_matrix = true;
    bool include_graphs = true;
    bool include_st = true;  // honoured only while include_graphs is on
    bool include_ch_peaks = true;
    bool include_paths = true;
    // From the analysis options. Absent or empty: every standard is in effect.
    std::optional<std::vector<std::string>> enabled_standards;
    bool run_di = true;
    bool run_leqm = true;
    // The project name of the naming settings, for the title block; "" prints no project line.
    // Like the analysis keys, never kept in the settings file.
    std::string project_name;

    bool operator==(const ReportOptions&) const = default;
};

// The options in `json`; a missing key, or one of the wrong type, keeps its default. Texts are
// capped (see REPORT_TEXT_MAX_CHARS). Reads the three analysis keys too when they are there.
ReportOptions report_options_from_json(const Json& json);

// The settings record: exactly the ten keys of report_settings.json, in their fixed order.
Json report_settings_json(const ReportOptions& opts);

// Copies enabled_standards, run_di, run_leqm and the project name (capped like the letterhead
// texts) from the analysis options.
void take_analysis_keys(ReportOptions& opts, const AnalysisOptions& analysis_opts);

// report_settings.json in the application-support folder.
QString report_settings_path();

// The saved settings; the defaults when the file is missing or cannot be read or parsed.
ReportOptions load_report_settings();

// Writes the settings record with 2-space indentation, atomically; a file that could not be
// parsed is first kept as a copy beside it. Returns false, and changes nothing, when it cannot be
// written (the caller goes on without remembering).
bool save_report_settings(const ReportOptions& opts);

}  // namespace velmor
