/*
 * Reads the session path out of a Pro Tools reply, trying plain text first, then an object's
 * "path", and returns an empty string otherwise.
 */
#include "velmor/sort/session_path_reply.h"

namespace velmor {

QString session_path_from_reply(const Json& reply) {
    const auto it = reply.find("session_path");
    if (it == reply.end()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    if (it->is_object()) {
        const auto path = it->find("path");
        if (path != it->end() && path->is_string()) return QString::fromStdString(path->get<std::string>());
    }
    return {};
}

}  // namespace velmor
