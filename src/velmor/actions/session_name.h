// The name of the session Pro Tools has open, for titles and proposed file names (the loudness
// report, the rename list). Asked with a deadline: a stalled Pro Tools must not hold the window
// for ever over a title.
#pragma once

#include <string>

#include "velmor/actions/pro_tools_link.h"

namespace velmor {

// Deadline of "CId_GetSessionName" in seconds.
inline constexpr double SESSION_NAME_TIMEOUT_S = 5.0;

// The open session's name, or "" when Pro Tools cannot say (no client, an error, no answer
// within `timeout_s`, or no "session_name" text in the answer).
std::string session_name(const ProToolsLink& link, double timeout_s = SESSION_NAME_TIMEOUT_S);

}  // namespace velmor
