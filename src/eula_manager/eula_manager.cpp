// Reading and writing the agreement record.
#include "eula_manager/eula_manager.h"

#include <cstdio>
#include <ctime>

#include "eula_manager/machine_fingerprint.h"
#include "platform/support_dir.h"
#include "settings/compact_json.h"
#include "settings/json_file.h"

namespace velmor {

// An empty std::function tests false, so the default argument becomes the system clock and
// accept() can call clock_ without checking it.
EulaManager::EulaManager(Clock clock)
    : clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })) {}

QString EulaManager::record_path() { return app_support_dir() + QStringLiteral("/eula.json"); }

bool EulaManager::is_accepted() const {
    const std::optional<Json> record = read_json_file(record_path());
    if (!record || !record->is_object()) return false;
    const auto accepted = record->find("accepted");
    const auto version = record->find("eula_version");
    // The order of the tests matters: each iterator is compared with end() before it is
    // dereferenced, and each type is checked before get(), which throws on a mismatch.
    return accepted != record->end() && accepted->is_boolean() && accepted->get<bool>() &&
           version != record->end() && version->is_string() && version->get<std::string>() == EULA_VERSION;
}

void EulaManager::accept() const {
    Json record = Json::object();
    record["accepted"] = true;
    record["eula_version"] = EULA_VERSION;
    record["accepted_at"] = format_accepted_at(clock_());
    record["fingerprint"] = machine_fingerprint();
    const std::string text = dump_compact(record);
    write_settings_file(record_path(), QByteArray(text.data(), qsizetype(text.size())));
}

std::string EulaManager::format_accepted_at(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    // floor rounds towards the past even before 1970, where a cast would round towards zero and
    // make the fraction negative: -0.25 s gives whole = -1 s and fraction = 750000.
    const auto micros = floor<microseconds>(moment);
    const auto whole = floor<seconds>(micros);
    const auto fraction = (micros - whole).count();  // 0 … 999999
    const std::time_t t = system_clock::to_time_t(time_point_cast<system_clock::duration>(whole));
    std::tm utc{};
    // gmtime_r fills the local struct, whereas gmtime would share a static one between threads.
    gmtime_r(&t, &utc);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::string out = text;
    if (fraction != 0) {
        // Zero-padding keeps the place value: 1234 microseconds become ".001234", not ".1234".
        std::snprintf(text, sizeof text, ".%06lld", static_cast<long long>(fraction));
        out += text;
    }
    return out + "+00:00";
}

}  // namespace velmor
