// Reading and writing the report settings record on the shared settings-file helpers.
#include "velmor/report/render/report_settings.h"

#include <QDir>

#include "platform/support_dir.h"
#include "settings/json_file.h"

namespace velmor {
namespace {

// A missing key or a value of another type leaves `out` untouched, so the caller's default stays
// in force.
void read_text(const Json& json, const char* key, std::string& out) {
    if (auto it = json.find(key); it != json.end() && it->is_string())
        out = capped_report_text(it->get_ref<const std::string&>());
}

// Unlike the letterhead texts, an over-long path is emptied rather than cut, because a shortened
// path would name a different file.
void read_logo_path(const Json& json, std::string& out) {
    auto it = json.find("logo_path");
    if (it == json.end() || !it->is_string()) return;
    const std::string& path = it->get_ref<const std::string&>();
    out = path.size() <= REPORT_LOGO_PATH_MAX_BYTES ? path : std::string();
}

// Only a JSON true or false counts; a number such as 1 or a string such as "true" keeps the
// default.
void read_bool(const Json& json, const char* key, bool& out) {
    if (auto it = json.find(key); it != json.end() && it->is_boolean()) out = it->get<bool>();
}

}  // namespace

// Walks whole sequences, adding up UTF-16 units while `end` tracks the byte offset of the last
// character that fits. With 999 ASCII letters followed by an emoji, 999 + 2 exceeds 1000, so the
// emoji is dropped whole and 999 units remain.
std::string capped_report_text(const std::string& utf8) {
    // The text is valid UTF-8 (the JSON reader checks it): a lead byte gives the sequence's
    // length, and a four-byte sequence is two UTF-16 units.
    std::size_t units = 0, end = 0;
    while (end < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[end]);
        // Lead byte 0xC3 gives 2 bytes and 0xE2 gives 3, each one unit; 0xF0 gives 4 bytes and two
        // units. This relies on `end` always standing on a lead byte.
        const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::size_t width = bytes == 4 ? 2 : 1;
        if (units + width > std::size_t(REPORT_TEXT_MAX_CHARS)) break;
        units += width;
        end += bytes;
    }
    return end >= utf8.size() ? utf8 : utf8.substr(0, end);
}

ReportOptions report_options_from_json(const Json& json) {
    ReportOptions opts;
    if (!json.is_object()) return opts;
    read_text(json, "author_name", opts.author_name);
    read_text(json, "company", opts.company);
    read_text(json, "address", opts.address);
    read_text(json, "contact", opts.contact);
    read_logo_path(json, opts.logo_path);
    read_bool(json, "include_matrix", opts.include_matrix);
    read_bool(json, "include_graphs", opts.include_graphs);
    read_bool(json, "include_st", opts.include_st);
    read_bool(json, "include_ch_peaks", opts.include_ch_peaks);
    read_bool(json, "include_paths", opts.include_paths);
    // Runs for every object, so analysis keys absent from `json` take whatever
    // AnalysisOptions::from_json gives them, not the defaults of ReportOptions.
    take_analysis_keys(opts, AnalysisOptions::from_json(json));
    return opts;
}

Json report_settings_json(const ReportOptions& opts) {
    Json json = Json::object();
    json["author_name"] = opts.author_name;
    json["company"] = opts.company;
    json["address"] = opts.address;
    json["contact"] = opts.contact;
    json["logo_path"] = opts.logo_path;
    json["include_matrix"] = opts.include_matrix;
    json["include_graphs"] = opts.include_graphs;
    json["include_st"] = opts.include_st;
    json["include_ch_peaks"] = opts.include_ch_peaks;
    json["include_paths"] = opts.include_paths;
    return json;
}

// The project name is capped here because it does not pass through read_text.
void take_analysis_keys(ReportOptions& opts, const AnalysisOptions& analysis_opts) {
    opts.enabled_standards = analysis_opts.enabled_standards;
    opts.run_di = analysis_opts.run_di;
    opts.run_leqm = analysis_opts.run_leqm;
    opts.project_name = capped_report_text(analysis_opts.project_name);
}

QString report_settings_path() {
    return QDir(app_support_dir()).filePath(QStringLiteral("report_settings.json"));
}

// Copies the kept fields one by one into fresh options, so analysis keys found in the file are
// dropped. A new saved setting has to be added here as well as in report_options_from_json and
// report_settings_json, or it will not survive a reload.
ReportOptions load_report_settings() {
    const std::optional<Json> json = read_json_file(report_settings_path());
    if (!json || !json->is_object()) return {};
    ReportOptions opts;
    const ReportOptions read = report_options_from_json(*json);
    // The analysis keys never come from this file.
    opts.author_name = read.author_name;
    opts.company = read.company;
    opts.address = read.address;
    opts.contact = read.contact;
    opts.logo_path = read.logo_path;
    opts.include_matrix = read.include_matrix;
    opts.include_graphs = read.include_graphs;
    opts.include_st = read.include_st;
    opts.include_ch_peaks = read.include_ch_peaks;
    opts.include_paths = read.include_paths;
    return opts;
}

bool save_report_settings(const ReportOptions& opts) {
    try {
        // The record is serialised before the write starts, so an exception from dump, as for text
        // that is not valid UTF-8, returns false with the file untouched.
        write_settings_file(report_settings_path(),
                            QByteArray::fromStdString(report_settings_json(opts).dump(2)));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace velmor
