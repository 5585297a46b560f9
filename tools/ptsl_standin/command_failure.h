// How a command says no. Handlers throw CommandFailure; the dispatcher turns it into the error
// document of the response: {"errors": [{"command_error_type", "command_error_message",
// "is_warning"}]}. A warning-only document means "not done, and not an error" — Pro Tools'
// way of refusing a rename next to a fade.
#pragma once

#include <stdexcept>
#include <string>

#include "session_model.h"

namespace velmor::standin {

// Our own names for the kinds of failure; clients read only the message and the warning flag.
namespace error_type {
inline constexpr const char* kInvalidRequest = "InvalidRequest";
inline constexpr const char* kUnknownCommand = "UnknownCommand";
inline constexpr const char* kNotRegistered = "NotRegistered";
inline constexpr const char* kNoSessionOpen = "NoSessionOpen";
inline constexpr const char* kNotFound = "NotFound";
inline constexpr const char* kAlreadyExists = "AlreadyExists";
inline constexpr const char* kFileSystem = "FileSystem";
inline constexpr const char* kRefused = "Refused";
inline constexpr const char* kInjected = "Injected";
inline constexpr const char* kInternal = "Internal";
}  // namespace error_type

class CommandFailure : public std::runtime_error {
public:
    CommandFailure(std::string type, const std::string& message, bool is_warning = false)
        : std::runtime_error(message), type_(std::move(type)), is_warning_(is_warning) {}

    const std::string& type() const { return type_; }
    bool is_warning() const { return is_warning_; }

private:
    std::string type_;
    bool is_warning_;
};

// What a request carrying `session_id` is told when that identifier was never handed out, or was
// handed out before the service restarted: the command is not carried out.
inline CommandFailure not_registered_failure(const std::string& session_id) {
    return CommandFailure(
        error_type::kNotRegistered,
        session_id.empty()
            ? "No session_id in the request header: register with CId_RegisterConnection first"
            : "Unknown session_id \"" + session_id + "\": register with CId_RegisterConnection first");
}

// The error document text for one failure.
inline std::string error_document(const std::string& type, const std::string& message, bool is_warning) {
    Json doc = {{"errors", Json::array({Json{{"command_error_type", type},
                                             {"command_error_message", message},
                                             {"is_warning", is_warning}}})}};
    // Messages quote what the client sent; bytes that are not UTF-8 are replaced, never thrown on.
    return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

inline std::string error_document(const CommandFailure& failure) {
    return error_document(failure.type(), failure.what(), failure.is_warning());
}

}  // namespace velmor::standin
