// The session file's path in Pro Tools' answer to CId_GetSessionPath, which a move needs to reopen
// the session afterwards. Pro Tools answers with an object holding "path", older versions with the
// path as plain text.
#pragma once

#include <QString>

#include "common/json.h"

namespace velmor {

// The path, or "" when the answer holds none (no "session_path", or one of another shape).
QString session_path_from_reply(const Json& reply);

}  // namespace velmor
