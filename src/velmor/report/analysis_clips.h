// Resolving the clips on the tracks selected in Pro Tools to the audio files a loudness analysis
// measures: the current session is exported as session text, parsed into the clip table, and each
// clip is looked up in the session's media maps. This is where naming, the Pro Tools link and the
// loudness engine meet, so none of them needs the others.
#pragma once

#include <string>

#include "common/clip_table.h"
#include "ptsl_client/media_resolution.h"
#include "velmor/actions/pro_tools_link.h"
#include "velmor/actions/session_name.h"
#include "velmor/loudness/loudness_worker.h"
#include "velmor/naming/edl_header.h"

namespace velmor {

class PTSLClient;

// The clips to analyse and the session header read from the same export.
struct AnalysisClips {
    ClipFileMap clip_file_map;
    SessionHeader session_meta;
};

// One entry per display name, tracks in table order and clips in track order; the first clip of
// a display name wins; clips whose files are not in the media maps are left out.
ClipFileMap build_clip_file_map(const ClipData& clip_data, const SessionMedia& media);

// Exports the selected tracks into a private temporary folder, parses them, enumerates the media
// maps (SORT_SCAN_TIMEOUT_S each) and builds the map. Any failure is logged as "Loudness clip
// resolve failed: <message>" (level error) and gives an empty map. Blocks while Pro Tools answers.
AnalysisClips resolve_clips_for_analysis(const ProToolsLink& link);

}  // namespace velmor
