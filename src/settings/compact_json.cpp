// A small printer: nlohmann's dump() has no option for blanks after separators without also
// breaking lines, so containers are walked here and scalars are left to nlohmann.
#include "settings/compact_json.h"

namespace velmor {

namespace {

void append_scalar(std::string& out, const Json& value) {
    out += value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

void append(std::string& out, const Json& value) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first) out += ", ";
            first = false;
            append_scalar(out, Json(key));
            out += ": ";
            append(out, item);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ", ";
            first = false;
            append(out, item);
        }
        out += ']';
    } else {
        append_scalar(out, value);
    }
}

}  // namespace

std::string dump_compact(const Json& value) {
    std::string out;
    append(out, value);
    return out;
}

}  // namespace velmor
