// Typed reading of a request body's keys. Every wrong type or missing key becomes a
// CommandFailure with a message that names the key, so a malformed request gets a clear
// error document instead of an exception escaping into the server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command_failure.h"

namespace velmor::standin {

// Parses a request body text: empty means {}, anything else must be a JSON object.
Json parse_request_body(const std::string& text);

class RequestFields {
public:
    explicit RequestFields(const Json& body) : body_(body) {}

    std::string required_text(const char* key) const;
    std::optional<std::string> text(const char* key) const;
    bool flag(const char* key, bool fallback) const;
    std::optional<std::vector<std::string>> text_list(const char* key) const;
    // A nested object; nothing when absent.
    std::optional<Json> object(const char* key) const;
    // Whole number >= 0; `fallback` when absent.
    std::int64_t count(const char* key, std::int64_t fallback) const;

private:
    const Json* find(const char* key) const;
    [[noreturn]] static void invalid(const char* key, const std::string& what);

    const Json& body_;
};

}  // namespace velmor::standin
