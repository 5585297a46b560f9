// Turns the two JSON texts of a scripting-service response into a result or a failure.
// Kept apart from the transport so it can be tested and fuzzed on its own.
#pragma once

#include <string>
#include <string_view>

#include "ptsl_client/ptsl_client.h"

namespace velmor {

// body_json: the response body (may be empty); error_json: the error document (may be empty).
// Returns the body as an object, with "_ptsl_warnings" when the document held warnings only.
// Throws velmor::Error: "PTSL Error: <document>" when any entry is not a warning; a text saying
// which field is malformed when a field is not JSON of the expected shape.
Json interpret_ptsl_response(const std::string& body_json, const std::string& error_json);

// True when the error document says the request's session id is not (or no longer) registered:
// an entry that is not a warning with the error type "NotRegistered". Pro Tools did not carry
// the command out. Never throws; a malformed document is not such an answer.
bool is_not_registered_answer(const std::string& error_json);

// The error text as a user reads it in a message box: "PTSL Error: " followed by the messages of
// the error document's entries that are not warnings (one per line) instead of the document
// itself; "PTSL Error: Pro Tools gave no message" (with the error types when there are any)
// when no entry has a message. Any other text, or one whose document is not JSON, is returned
// unchanged. Never throws.
std::string readable_error_text(std::string_view error_text);

// The session file's path in Pro Tools' answer to CId_GetSessionPath: an object holding "path",
// or (older versions) the path as plain text. "" when the answer holds none (no "session_path",
// or one of another shape, or an answer that is not an object).
std::string session_path_from_reply(const Json& reply);

}  // namespace velmor
