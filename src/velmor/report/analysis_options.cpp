// Options record, loading rules and the options file.
#include "velmor/report/analysis_options.h"

#include <QDir>
#include <QThread>
#include <algorithm>

#include "platform/support_dir.h"
#include "settings/json_file.h"
#include "velmor/loudness/delivery_standards.h"

namespace velmor {

namespace {

// The saved list under `key` when it is a list of texts (other entries are skipped).
std::optional<std::vector<std::string>> saved_list(const Json& saved, const char* key) {
    const auto it = saved.find(key);
    // A missing key and a value of another type both give nullopt, while an empty list gives an
    // empty vector. load_analysis_choices treats the two differently.
    if (it == saved.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> keys;
    for (const Json& entry : *it)
        if (entry.is_string()) keys.push_back(entry.get<std::string>());
    return keys;
}

bool contains(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

QString ANALYSIS_OPTS_PATH() {
    return QDir(app_support_dir()).filePath(QStringLiteral("analysis_opts.json"));
}

std::vector<std::string> known_standards() {
    return delivery_standard_keys();
}

int processor_count() {
    const int count = QThread::idealThreadCount();
    return count > 0 ? count : 4;
}

// The lower bound keeps the result usable for a count of zero or less: 0 gives 1, 6 gives 6, 16
// gives 8.
int max_workers_limit(int processors) { return std::clamp(processors, 1, 8); }

int default_max_workers(int processors) { return std::clamp(processors, 1, 4); }

// Walks the standards table instead of `enabled`, so a key that is not in the table drops out and
// a repeated key is written once.
Json make_analysis_opts(const std::vector<std::string>& enabled, int max_workers) {
    Json enabled_list = Json::array();
    Json known_list = Json::array();
    bool run_di = false;
    bool run_leqm = false;
    for (const DeliveryStandard& standard : delivery_standards()) {
        // Recorded before the enabled test, so an unticked standard is still listed as known.
        // load_analysis_choices needs this to tell an unticked standard from a new one.
        known_list.push_back(standard.key);
        if (!contains(enabled, standard.key)) continue;
        enabled_list.push_back(standard.key);
        // One enabled standard that needs the measurement is enough to turn it on.
        run_di = run_di || standard.spec.needs_dialog_gated();
        run_leqm = run_leqm || standard.spec.needs_leqm();
    }
    Json opts = Json::object();
    opts["enabled_standards"] = enabled_list;
    opts["known_standards"] = known_list;
    opts["run_di"] = run_di;
    opts["run_leqm"] = run_leqm;
    opts["max_workers"] = max_workers;
    return opts;
}

AnalysisChoices first_analysis_choices(int processors) {
    return {known_standards(), default_max_workers(processors)};
}

AnalysisChoices load_analysis_choices(const std::optional<Json>& saved, int processors) {
    AnalysisChoices choices = first_analysis_choices(processors);
    if (!saved || !saved->is_object()) return choices;

    const std::optional<std::vector<std::string>> saved_enabled = saved_list(*saved, "enabled_standards");
    // Without a known list, the enabled list stands in for it. With a table of A and B and only A
    // saved as enabled, B counts as new and is ticked.
    std::vector<std::string> known =
        saved_list(*saved, "known_standards").value_or(saved_enabled.value_or(std::vector<std::string>{}));
    // No enabled list means everything is ticked; an empty one unticks each standard the record
    // knows.
    const std::vector<std::string> enabled = saved_enabled.value_or(known_standards());

    // The first-use choices ticked everything, so the list is emptied before it is rebuilt. With A
    // enabled, A and B known, and C added to the table since, the result is A and C.
    choices.ticked.clear();
    for (const std::string& key : known_standards())
        if (contains(enabled, key) || !contains(known, key)) choices.ticked.push_back(key);

    const auto workers = saved->find("max_workers");
    if (workers != saved->end() && workers->is_number()) {
        // A hand-edited 0, a negative or a huge count still gives a count the box can show.
        const double value = workers->get<double>();
        // Compared as a double first, so a count too large for an int never reaches the cast. With
        // a limit of 8, 50 gives 8, 3.7 gives 3 and -2 gives 1.
        const int limit = max_workers_limit(processors);
        choices.max_workers = value >= limit ? limit : std::max(1, static_cast<int>(value));
    }
    return choices;
}

std::optional<Json> read_analysis_opts() {
    std::optional<Json> saved = read_json_file(ANALYSIS_OPTS_PATH());
    if (saved && !saved->is_object()) return std::nullopt;
    return saved;
}

void write_analysis_opts(const Json& opts) {
    write_settings_file(ANALYSIS_OPTS_PATH(), QByteArray::fromStdString(opts.dump(2)));
}

}  // namespace velmor
