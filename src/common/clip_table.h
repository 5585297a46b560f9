// The session's clip table: what the session text parser produces from a Pro Tools export and
// what renaming, media resolution, the loudness report and the sort all read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// One clip on one track, positions in samples from the session start.
struct ClipRecord {
    std::string name;      // listed name with a short alphabetic extension cut ("Line_01.L" -> "Line_01")
    std::string raw_name;  // the name Pro Tools addresses the clip by
    std::int64_t start = 0;
    std::int64_t end = 0;

    bool operator==(const ClipRecord&) const = default;
};

struct TrackClips {
    std::string track;
    std::vector<ClipRecord> clips;

    bool operator==(const TrackClips&) const = default;
};

// Tracks in the order of their first block in the session text, each with its clips in file
// order. Track names are unique.
using ClipData = std::vector<TrackClips>;

// The track's clips, or nullptr when the table has no such track.
const std::vector<ClipRecord>* find_track(const ClipData& clip_data, std::string_view track);

}  // namespace velmor
