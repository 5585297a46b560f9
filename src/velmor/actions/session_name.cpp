// Asking Pro Tools for the open session's name.
#include "velmor/actions/session_name.h"

#include <exception>
#include <memory>

#include "common/json.h"
#include "ptsl_client/ptsl_client.h"

namespace velmor {

std::string session_name(const ProToolsLink& link, double timeout_s) {
    try {
        const std::shared_ptr<PTSLClient> client = link.current_client();
        if (!client) return {};
        const Json answer = client->send_command("CId_GetSessionName", Json::object(), timeout_s);
        const auto it = answer.find("session_name");
        if (it != answer.end() && it->is_string()) return it->get<std::string>();
    } catch (const std::exception&) {
        // Silently untitled: the file is still worth having.
    }
    return {};
}

}  // namespace velmor
