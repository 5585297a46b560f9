// Clip resolution for the loudness analysis.
#include "velmor/report/analysis_clips.h"

#include <exception>
#include <unordered_set>

#include "common/error.h"
#include "diagnostics_log/diagnostics_log.h"
#include "ptsl_client/ptsl_client.h"
#include "velmor/naming/edl_export.h"
#include "velmor/naming/edl_parser.h"

namespace velmor {

// Turns the clips on the selected tracks into the list of audio files to measure.
// resolve_clips_for_analysis exports the session text, parses it into clip data, fetches the media
// maps through the same client and passes both to build_clip_file_map, which makes one pass over
// tracks and clips. The export file is read twice, for the clips and for the header, so it has to
// stay in place until the result is built.
ClipFileMap build_clip_file_map(const ClipData& clip_data, const SessionMedia& media) {
    ClipFileMap map;
    std::unordered_set<std::string> seen;
    for (const TrackClips& track : clip_data) {
        for (const ClipRecord& clip : track.clips) {
            std::optional<ClipFiles> found = _lookup_clip_files(clip.name, media);
            // The order of the two tests matters: a clip without files never reaches the set, so
            // it cannot claim a display name. The set keeps its own copy, because the name is
            // moved away below.
            if (!found || !seen.insert(found->display_name).second) continue;
            map.push_back({std::move(found->display_name), track.track, std::move(found->files), clip.start});
        }
    }
    return map;
}

AnalysisClips resolve_clips_for_analysis(const ProToolsLink& link) {
    try {
        const PrivateExportFile export_file(SESSION_INFO_FILE_NAME, "report");
        // One attempt; a link that stays down shows up as the export's failure.
        if (link.ensure_connected) link.ensure_connected();
        const std::shared_ptr<PTSLClient> client = link.current_client();
        if (!client) throw Error("UNAVAILABLE: no connection to Pro Tools");
        export_track_edl(*client, export_file.path());
        const ClipData clip_data = parse_edl(export_file.path());
        const SessionMedia media = _enumerate_session_media(*client, SORT_SCAN_TIMEOUT_S);
        return {build_clip_file_map(clip_data, media), _parse_edl_header(export_file.path())};
    } catch (const std::exception& e) {
        log(std::string("Loudness clip resolve failed: ") + e.what(), "error");
        return {};
    }
}

}  // namespace velmor
