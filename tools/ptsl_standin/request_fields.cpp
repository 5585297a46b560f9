// Request body parsing and typed key access.
#include "request_fields.h"

namespace velmor::standin {

Json parse_request_body(const std::string& text) {
    if (text.empty()) return Json::object();
    Json body;
    try {
        body = Json::parse(text);
    } catch (const Json::exception& e) {
        throw CommandFailure(error_type::kInvalidRequest,
                             std::string("The request body is not valid JSON: ") + e.what());
    }
    // Valid JSON such as [] or null gets this far and is refused here, because RequestFields looks
    // its keys up in an object.
    if (!body.is_object())
        throw CommandFailure(error_type::kInvalidRequest,
                             std::string("The request body must be a JSON object, not ") + body.type_name());
    return body;
}

// A key set to null counts as absent, so "limit": null takes the fallback. The pointer leads into
// the caller's body, which RequestFields only refers to, so the body must outlive its use.
const Json* RequestFields::find(const char* key) const {
    const auto it = body_.find(key);
    return it == body_.end() || it->is_null() ? nullptr : &*it;
}

// Since this never returns, the readers below can go on to use the value right after a failed
// check without an else branch.
void RequestFields::invalid(const char* key, const std::string& what) {
    throw CommandFailure(error_type::kInvalidRequest, std::string("\"") + key + "\" " + what);
}

// Only an absent or null key is refused; an empty text passes, so a caller that needs content has
// to check for it.
std::string RequestFields::required_text(const char* key) const {
    const auto value = text(key);
    if (!value) invalid(key, "is missing");
    return *value;
}

std::optional<std::string> RequestFields::text(const char* key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) invalid(key, std::string("must be a text, not ") + v->type_name());
    return v->get<std::string>();
}

bool RequestFields::flag(const char* key, bool fallback) const {
    const Json* v = find(key);
    if (!v) return fallback;
    if (!v->is_boolean()) invalid(key, std::string("must be true or false, not ") + v->type_name());
    return v->get<bool>();
}

std::optional<std::vector<std::string>> RequestFields::text_list(const char* key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_array()) invalid(key, std::string("must be a list of texts, not ") + v->type_name());
    std::vector<std::string> out;
    for (const Json& item : *v) {
        if (!item.is_string())
            invalid(key, std::string("must be a list of texts; it holds a ") + item.type_name());
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Returns a copy, so the result stays valid after the RequestFields it came from is gone.
std::optional<Json> RequestFields::object(const char* key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_object()) invalid(key, std::string("must be an object, not ") + v->type_name());
    return *v;
}

std::int64_t RequestFields::count(const char* key, std::int64_t fallback) const {
    const Json* v = find(key);
    if (!v) return fallback;
    // This goes by the JSON type, not the value: 2 passes and 2.0 is refused.
    if (!v->is_number_integer()) invalid(key, std::string("must be a whole number, not ") + v->type_name());
    // Must come before the signed read: 9223372036854775808 is one more than int64 holds and would
    // turn negative there, giving the wrong message.
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        invalid(key, "is too large");
    const std::int64_t value = v->get<std::int64_t>();
    if (value < 0) invalid(key, "must not be negative");
    return value;
}

}  // namespace velmor::standin
