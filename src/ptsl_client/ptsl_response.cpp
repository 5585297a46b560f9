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

// "PTSL Error: " opens the failure of an error document; its rendering of the document follows.
constexpr std::string_view PTSL_ERROR_PREFIX = "PTSL Error: ";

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
                    throw Error(std::string(PTSL_ERROR_PREFIX) +
                                document.dump(-1, ' ', false, Json::error_handler_t::replace));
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

bool is_not_registered_answer(const std::string& error_json) {
    if (error_json.empty()) return false;
    const Json document = Json::parse(error_json, nullptr, false);
    if (!document.is_object()) return false;
    const auto errors = document.find("errors");
    if (errors == document.end() || !errors->is_array()) return false;
    for (const Json& entry : *errors) {
        if (!entry.is_object() || is_warning(entry)) continue;
        const auto type = entry.find("command_error_type");
        if (type != entry.end() && type->is_string() &&
            type->get_ref<const std::string&>() == "NotRegistered")
            return true;
    }
    return false;
}

std::string readable_error_text(std::string_view error_text) {
    const size_t at = error_text.find(PTSL_ERROR_PREFIX);
    if (at == std::string_view::npos) return std::string(error_text);
    const Json document = Json::parse(error_text.substr(at + PTSL_ERROR_PREFIX.size()), nullptr, false);
    if (document.is_discarded() || !document.is_structured()) return std::string(error_text);

    std::string messages, types;
    const auto append = [](std::string& list, const std::string& item, const char* separator) {
        if (item.empty()) return;
        if (!list.empty()) list += separator;
        list += item;
    };
    const auto errors = document.is_object() ? document.find("errors") : document.end();
    if (errors != document.end() && errors->is_array()) {
        for (const Json& entry : *errors) {
            if (!entry.is_object() || is_warning(entry)) continue;
            const auto message = entry.find("command_error_message");
            if (message != entry.end() && message->is_string())
                append(messages, message->get<std::string>(), "\n");
            const auto type = entry.find("command_error_type");
            if (type != entry.end() && (type->is_string() || type->is_number()))
                append(types, type->is_string() ? type->get<std::string>() : type->dump(), ", ");
        }
    }
    std::string text(error_text.substr(0, at + PTSL_ERROR_PREFIX.size()));
    if (!messages.empty()) return text + messages;
    text += "Pro Tools gave no message";
    if (!types.empty()) text += " (" + types + ")";
    return text;
}

std::string session_path_from_reply(const Json& reply) {
    if (!reply.is_object()) return {};
    const auto it = reply.find("session_path");
    if (it == reply.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_object()) {
        const auto path = it->find("path");
        if (path != it->end() && path->is_string()) return path->get<std::string>();
    }
    return {};
}

}  // namespace velmor
