// Fault injection settings: make a command slow, make it fail, make it refuse with a warning, or
// make the whole service quit after a number of answers (Pro Tools quitting mid-batch). Read
// from the session file's "faults" object and from the command line, which wins.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "command_ids.h"
#include "common/json.h"

namespace velmor::standin {

struct FaultOptions {
    std::map<Command, int> delay_ms;         // milliseconds to wait before answering
    std::map<Command, std::string> error;    // answer this error instead of running
    std::map<Command, std::string> warning;  // answer this warning instead of running
    std::optional<int> exit_after;           // quit after this many answers; 0 = never

    // Entries of `over` replace ours, command by command; its exit_after replaces ours if set.
    void merge(const FaultOptions& over);

    bool empty() const;
    int exit_after_count() const { return exit_after.value_or(0); }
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
void set_exit_after_option(FaultOptions& faults, const std::string& count);

}  // namespace velmor::standin
