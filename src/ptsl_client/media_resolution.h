// Finding the audio files behind the session's clips. Pro Tools is asked once for the files placed
// on the timeline and once for its clip list; the answers become three lookup maps, and the clips
// of a parsed session text are matched against them. Multichannel media kept as one mono file per
// channel ("Dialog.L.wav", "Dialog.R.wav") is gathered into one group under the clip's base name.
//
// All texts and paths are UTF-8. Nothing here logs, touches a widget or handles the connection:
// errors of PTSLClient::send_command pass through unchanged.
#pragma once

#include <mutex>
#include <memory>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/clip_table.h"
#include "ptsl_client/ptsl_client.h"

namespace velmor {

// Channel suffixes Pro Tools appends to the clip and file names of one-file-per-channel media.
// Compared case-sensitively; none is the end of another, so at most one can match.
inline constexpr std::array<std::string_view, 20> CHANNEL_SUFFIXES = {
    ".L",   ".R",   ".C",   ".Ls", ".Rs", ".LFE", ".Lfe", ".Lrs", ".Rrs", ".Lss",
    ".Rss", ".Ltm", ".Rtm", "_L",  "_R",  "_C",   "_Ls",  "_Rs",  "_LFE", "_Lfe"};

// The suffixes without their leading "." or "_", lower-cased: the twelve channel roles
// (c, l, r, ls, rs, lfe, lrs, rrs, lss, rss, ltm, rtm) the session text parser recognises.
extern const std::set<std::string, std::less<>> CHANNEL_ROLE_TOKENS;

// Deadline in seconds of each of the two enumeration commands. On large sessions with media on
// network volumes Pro Tools can take minutes to answer.
inline constexpr double SORT_SCAN_TIMEOUT_S = 120.0;

// `stem` without its channel suffix, or unchanged when it has none. At most one suffix is cut
// ("Take_L.L" gives "Take_L").
std::string _strip_channel_suffix(std::string_view stem);

// The base file stem of a path: the last path component without its extension (a "." that
// begins the name does not start one), then without its channel suffix.
// "/a/Dialog.L.wav" and "/a/Dialog_R.wav" both give "Dialog".
std::string _base_file_stem(std::string_view path);

using PathList = std::vector<std::string>;

// The media maps.
struct SessionMedia {
    SessionMedia() = default;
    SessionMedia(SessionMedia&&) noexcept = default;
    SessionMedia& operator=(SessionMedia&&) noexcept = default;
    // `clip_order` points into this object's own maps.
    SessionMedia(const SessionMedia&) = delete;
    SessionMedia& operator=(const SessionMedia&) = delete;

    // Pro Tools file identifier -> absolute path.
    std::unordered_map<std::string, std::string> file_by_id;
    // Clip name as it stands (full, and with its channel suffix cut) -> distinct paths in
    // first-insertion order. Clips whose names differ only in letter case ("DD_01" and "Dd_01")
    // are different clips with different files; this map keeps them apart.
    std::unordered_map<std::string, PathList> exact_clip_name_to_paths;
    // Base file stem (case kept) -> distinct paths: files that clips refer to first, in clip-list
    // order, then the others in file-location order.
    std::unordered_map<std::string, PathList> stem_to_paths;

    // Lower-cased clip name (full, and with its channel suffix cut) -> distinct paths in
    // first-insertion order. Only a lookup that finds no exact match needs it, so it is built from
    // `clip_order` on first use (once, safe from several threads).
    const std::unordered_map<std::string, PathList>& clip_name_to_paths() const;

    // The clips of the clip list that have a file, in list order: their full and cut names (keys
    // of exact_clip_name_to_paths) and their path (a value of file_by_id).
    struct ClipEntry {
        const std::string* full;
        const std::string* cut;
        const std::string* path;
    };
    std::vector<ClipEntry> clip_order;

private:
    struct Lowered {
        std::once_flag once;
        std::unordered_map<std::string, PathList> map;
    };
    std::unique_ptr<Lowered> lowered_ = std::make_unique<Lowered>();
};

// Asks Pro Tools for the timeline's file locations, then for the clip list (one request each, no
// paging, `timeout_s` seconds each) and builds the media maps. Throws what send_command throws;
// when the first command fails the second is not sent.
SessionMedia _enumerate_session_media(PTSLClient& client, double timeout_s);

// Builds the media maps from the two answers (the "file_locations" and "clips" lists; a missing
// or malformed list counts as empty, entries without the needed keys are skipped).
SessionMedia _build_session_media(const Json& file_location_answer, const Json& clip_list_answer);

// The files of one clip and the name it is shown under.
struct ClipFiles {
    std::string
        display_name;  // the name with its channel suffix cut, or the whole name when that leaves nothing
    PathList files;    // every channel file of the clip, ascending code-point order
};

// Matches one clip name of the clip table. Exact matches come first: the clip-list names as they
// stand, then file stems; only when neither has the name are the clip-list names compared without
// regard to case. Each is tried with the whole name, then with its channel suffix cut. The first
// match is widened to every file in its folder sharing its base stem. Nothing when no file
// matches.
std::optional<ClipFiles> _lookup_clip_files(std::string_view clip_name, const SessionMedia& media);

// Display name -> file group, in clip-table order; the first clip with a display name wins.
using ResolvedMap = std::vector<ClipFiles>;

struct ScanStatistics {
    std::int64_t files = 0;    // entries of file_by_id
    std::int64_t clips = 0;    // clip records of the clip table, all tracks
    std::int64_t matched = 0;  // entries of the resolved map
    double seconds = 0.0;      // since the caller's start mark, rounded to 2 decimals
};

// Resolves every clip of `clip_data`. `t0` is the caller's start mark, taken just before the
// enumeration, so "seconds" covers enumeration and matching. Never fails.
std::pair<ResolvedMap, ScanStatistics> _build_resolved_map(const ClipData& clip_data,
                                                           const SessionMedia& media,
                                                           std::chrono::steady_clock::time_point t0);

}  // namespace velmor
