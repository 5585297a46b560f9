// Fault injection settings: make a command slow, make it fail, make it refuse with a warning,
// make it forget every registration (Pro Tools restarted behind the client's back), make the
// whole service quit after a number of answers (Pro Tools quitting mid-batch), or make it answer
// one request at a time. Read from the session file's "faults" object and from the command line,
// which wins.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "command_ids.h"
#include "common/json.h"

namespace velmor::standin {

struct FaultOptions {
    std::map<Command, int> delay_ms;         // milliseconds to wait before answering
    std::map<Command, std::string> error;    // answer this error instead of running
    std::map<Command, std::string> warning;  // answer this warning instead of running
    std::set<Command> not_registered;        // answer "not registered" whatever the session id
    std::optional<int> exit_after;           // quit after this many answers; 0 = never
    // Handle one request at a time, its delay included; later ones wait their turn. Pro Tools
    // answers its scripting requests in turn, so a slow command holds up a quick one.
    std::optional<bool> serial;

    // Entries of `over` replace ours, command by command; its exit_after replaces ours if set.
    void merge(const FaultOptions& over);

    bool empty() const;
    int exit_after_count() const { return exit_after.value_or(0); }
    bool is_serial() const { return serial.value_or(false); }
};

// Reads a "faults" object. Throws velmor::Error naming the bad key (unknown command names
// included, so a typo does not silently disable a fault).
FaultOptions faults_from_json(const Json& faults);

// The "faults" object as the session file writes it.
Json faults_to_json(const FaultOptions& faults);

// Command-line forms. `assignment` is "CMD=VALUE"; throws velmor::Error with a usage-style message.
void add_delay_option(FaultOptions& faults, const std::string& assignment);
void add_error_option(FaultOptions& faults, const std::string& assignment);
void add_warning_option(FaultOptions& faults, const std::string& assignment);
// `command` is a bare command name (no "=VALUE").
void add_not_registered_option(FaultOptions& faults, const std::string& command);
void set_exit_after_option(FaultOptions& faults, const std::string& count);

}  // namespace velmor::standin
