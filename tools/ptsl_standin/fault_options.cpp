// Reading and writing fault injection settings.
#include "fault_options.h"

#include <charconv>
#include <limits>

#include "common/error.h"

namespace velmor::standin {

namespace {

// Builds FaultOptions from a JSON object or from command-line assignments, lays one set over
// another, and writes a set back as JSON. Both ways in resolve command names here, so an unknown
// name is refused in either, and the prefixed and bare spellings land on the same Command key. Bad
// input is reported by throwing Error with the place it came from, such as "faults.delay_ms" or
// "--delay".
Command command_or_throw(const std::string& name, const std::string& where) {
    const auto command = command_from_name(name);
    if (!command) throw Error(where + ": unknown command \"" + name + "\" (use a name like CId_GetClipList)");
    return *command;
}

// Whole number in [0, max]; throws with `what` in the message.
int parse_count(const std::string& text, const std::string& what) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that does not fit and reports overflow through ec,
    // so the whole text must have been consumed: "2000" passes, "2000ms" does not. It does accept
    // a minus sign, hence the check for negative values.
    if (text.empty() || ec != std::errc() || ptr != end || value < 0)
        throw Error(what + " must be a whole number of 0 or more, not \"" + text + "\"");
    return value;
}

int json_count(const Json& value, const std::string& what) {
    // The range is checked as long long before narrowing to int, so 3000000000 is refused and not
    // wrapped. Booleans and fractions such as 2.0 are not integers to the JSON library and are
    // refused as well.
    if (!value.is_number_integer() || value.get<long long>() < 0 ||
        value.get<long long>() > std::numeric_limits<int>::max())
        throw Error(what + " must be a whole number of 0 or more");
    return value.get<int>();
}

std::pair<std::string, std::string> split_assignment(const std::string& assignment,
                                                     const std::string& option) {
    // Splits at the first '=', so the value may itself contain one: "CId_OpenSession=a=b" gives
    // the value "a=b". An empty name is refused here; an empty value is passed on for the caller
    // to judge.
    const auto eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0)
        throw Error(option + " expects CMD=VALUE (e.g. CId_GetClipList=2000), not \"" + assignment + "\"");
    return {assignment.substr(0, eq), assignment.substr(eq + 1)};
}

// Fills one per-command table, with `read` converting each value and receiving a label such as
// "faults.delay_ms.CId_GetClipList" for its messages. An absent key leaves the table as it was.
template <typename Value, typename Read>
void read_table(const Json& faults, const char* key, std::map<Command, Value>& into, Read read) {
    const auto it = faults.find(key);
    if (it == faults.end()) return;
    const std::string where = std::string("faults.") + key;
    if (!it->is_object()) throw Error(where + " must be an object of command names");
    for (const auto& [name, value] : it->items())
        into[command_or_throw(name, where)] = read(value, where + "." + name);
}

std::string json_text(const Json& value, const std::string& what) {
    if (!value.is_string()) throw Error(what + " must be a text");
    return value.get<std::string>();
}

template <typename Value>
Json table_to_json(const std::map<Command, Value>& table) {
    // Starts as an object so that an empty table would give {} and not null.
    Json out = Json::object();
    for (const auto& [command, value] : table) out[command_name(command)] = value;
    return out;
}

}  // namespace

void FaultOptions::merge(const FaultOptions& over) {
    for (const auto& [c, v] : over.delay_ms) delay_ms[c] = v;
    for (const auto& [c, v] : over.error) error[c] = v;
    for (const auto& [c, v] : over.warning) warning[c] = v;
    // Sets are joined, so merging can add a command here but never take one away.
    not_registered.insert(over.not_registered.begin(), over.not_registered.end());
    // Tests whether a value is present, not what it is: an exit_after of 0 in `over` replaces a 3
    // and switches quitting off. In the same way, a serial of false replaces true.
    if (over.exit_after) exit_after = over.exit_after;
    if (over.serial) serial = over.serial;
}

// An exit_after of 0 or a serial of false still counts as a setting, so the result is then false.
bool FaultOptions::empty() const {
    return delay_ms.empty() && error.empty() && warning.empty() && not_registered.empty() && !exit_after &&
           !serial;
}

FaultOptions faults_from_json(const Json& faults) {
    if (!faults.is_object()) throw Error("faults must be an object");
    FaultOptions out;
    read_table(faults, "delay_ms", out.delay_ms, json_count);
    read_table(faults, "error", out.error, json_text);
    read_table(faults, "warning", out.warning, json_text);
    if (const auto it = faults.find("not_registered"); it != faults.end()) {
        if (!it->is_array()) throw Error("faults.not_registered must be a list of command names");
        for (const Json& name : *it)
            out.not_registered.insert(
                command_or_throw(json_text(name, "faults.not_registered[]"), "faults.not_registered"));
    }
    if (const auto it = faults.find("exit_after"); it != faults.end())
        out.exit_after = json_count(*it, "faults.exit_after");
    if (const auto it = faults.find("serial"); it != faults.end()) {
        if (!it->is_boolean()) throw Error("faults.serial must be true or false");
        out.serial = it->get<bool>();
    }
    return out;
}

// Writes only what is set, in the form faults_from_json reads, so reading the result back gives
// the same settings.
Json faults_to_json(const FaultOptions& faults) {
    Json out = Json::object();
    if (!faults.delay_ms.empty()) out["delay_ms"] = table_to_json(faults.delay_ms);
    if (!faults.error.empty()) out["error"] = table_to_json(faults.error);
    if (!faults.warning.empty()) out["warning"] = table_to_json(faults.warning);
    if (!faults.not_registered.empty()) {
        Json names = Json::array();
        for (const Command command : faults.not_registered) names.push_back(command_name(command));
        out["not_registered"] = std::move(names);
    }
    // Presence decides here too, so an explicit 0 or false is written out and survives a round
    // trip.
    if (faults.exit_after) out["exit_after"] = *faults.exit_after;
    if (faults.serial) out["serial"] = *faults.serial;
    return out;
}

void add_delay_option(FaultOptions& faults, const std::string& assignment) {
    const auto [name, value] = split_assignment(assignment, "--delay");
    // The right-hand side is evaluated first, so a bad count throws before an entry is created.
    // Repeating the option for the same command replaces the earlier delay.
    faults.delay_ms[command_or_throw(name, "--delay")] = parse_count(value, "--delay " + name);
}

void add_error_option(FaultOptions& faults, const std::string& assignment) {
    const auto [name, value] = split_assignment(assignment, "--error");
    // The text after '=' becomes the message as it stands, and may be empty.
    faults.error[command_or_throw(name, "--error")] = value;
}

void add_warning_option(FaultOptions& faults, const std::string& assignment) {
    const auto [name, value] = split_assignment(assignment, "--warning");
    faults.warning[command_or_throw(name, "--warning")] = value;
}

void add_not_registered_option(FaultOptions& faults, const std::string& command) {
    faults.not_registered.insert(command_or_throw(command, "--not-registered"));
}

void set_exit_after_option(FaultOptions& faults, const std::string& count) {
    // A 0 is stored as a set value, so it can override a count from a lower layer in merge.
    faults.exit_after = parse_count(count, "--exit-after");
}

}  // namespace velmor::standin
