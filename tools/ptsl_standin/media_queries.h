// Answers about the session's media: where its audio files are (CId_GetFileLocation) and which
// clips it holds with their files (CId_GetClipList). Both page with a pagination_request
// {"limit", "offset"}, where limit 0 means everything in one answer.
#pragma once

#include "session_model.h"

namespace velmor::standin {

// {"file_locations": [{"path", "file_id", "info": {"is_online"}}], "pagination_response": {...}}
// Filters: "All_Files" (the default) and "OnTimeline_Files" (files some clip uses); with several
// filters a file must pass each. Throws CommandFailure.
Json file_locations(const Session& session, const Json& body);

// {"clips": [{"clip_full_name", "file_id", "clip_root_name"}], "pagination_response": {...}}:
// one entry per clip and channel file, in track and clip order, a clip placed twice listed once.
Json clip_list(const Session& session, const Json& body);

}  // namespace velmor::standin
