// Lookups on the session's clip table.
#include "common/clip_table.h"

namespace velmor {

const std::vector<ClipRecord>* find_track(const ClipData& clip_data, std::string_view track) {
    for (const TrackClips& t : clip_data)
        if (t.track == track) return &t.clips;
    return nullptr;
}

}  // namespace velmor
