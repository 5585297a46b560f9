// The session info text Pro Tools exports ("File > Export > Session Info as Text"), in the
// workstation's own layout: a header of session values, then one block per track with its
// clip rows in fixed-width, tab-terminated cells. This is what Velmor's session-text parser reads.
#pragma once

#include <string>

#include "session_model.h"

namespace velmor::standin {

struct ExportOptions {
    bool selected_tracks_only = true;  // "SelectedTracksOnly"; false for "AllTracks"
    bool include_track_edls = true;    // the track listing with clip rows
    bool timecode = false;             // positions as HH:MM:SS:FF instead of samples
};

// Throws velmor::Error when timecode is asked for and the session's timecode format or start
// timecode cannot be read.
std::string session_info_text(const Session& session, const ExportOptions& options);

}  // namespace velmor::standin
