#include "ptsl_client/ptsl_response.h"

namespace velmor {

namespace {

Json parse_object(const std::string& text, const char* what) {
    Json value;
    try {
        value = Json::parse(text);
    } catch (const Json::exception& e) {
        throw Error(std::string("Pro Tools sent a malformed ") + what + " (not JSON): " + e.what());
    }
    if (!value.is_object())
        throw Error(std::string("Pro Tools sent a malformed ") + what + " (not a JSON object): " +
                    value.dump(-1, ' ', false, Json::error_handler_t::replace));
    return value;
}

bool is_warning(const Json& entry) {
    if (!entry.is_object()) return false;
    const auto it = entry.find("is_warning");
    return it != entry.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

Json interpret_ptsl_response(const std::string& body_json, const std::string& error_json) {
    Json warnings = Json::array();
    if (!error_json.empty()) {
        const Json document = parse_object(error_json, "error document");
        const auto errors_it = document.find("errors");
        if (errors_it != document.end() && !errors_it->is_null()) {
            if (!errors_it->is_array())
                throw Error("Pro Tools sent a malformed error document (\"errors\" is not a list): " +
                            document.dump(-1, ' ', false, Json::error_handler_t::replace));
            const Json& errors = *errors_it;
            for (const Json& entry : errors) {
                if (!is_warning(entry))
                    throw Error("PTSL Error: " + document.dump(-1, ' ', false, Json::error_handler_t::replace));
            }
            for (const Json& entry : errors) {
                const auto msg = entry.find("command_error_message");
                if (msg == entry.end() || msg->is_null())
                    warnings.push_back(std::string());
                else if (msg->is_string())
                    warnings.push_back(msg->get<std::string>());
                else
                    warnings.push_back(msg->dump(-1, ' ', false, Json::error_handler_t::replace));
            }
        }
    }
    Json result = body_json.empty() ? Json::object() : parse_object(body_json, "response body");
    if (!warnings.empty()) result["_ptsl_warnings"] = std::move(warnings);
    return result;
}

}  // namespace velmor
