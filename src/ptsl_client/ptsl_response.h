// Turns the two JSON texts of a scripting-service response into a result or a failure.
// Kept apart from the transport so it can be tested and fuzzed on its own.
#pragma once

#include <string>

#include "ptsl_client/ptsl_client.h"

namespace velmor {

// body_json: the response body (may be empty); error_json: the error document (may be empty).
// Returns the body as an object, with "_ptsl_warnings" when the document held warnings only.
// Throws velmor::Error: "PTSL Error: <document>" when any entry is not a warning; a text saying
// which field is malformed when a field is not JSON of the expected shape.
Json interpret_ptsl_response(const std::string& body_json, const std::string& error_json);

}  // namespace velmor
