// The sort plan: where every audio file of the session goes below a destination root. In level
// mode each clip's folder comes from its naming element values, one value per level; levels whose
// value is the same for every clip and levels whose value varies form runs, and each run is one
// folder depth (the values of a run joined with "_"). Pure functions of the naming inputs, the
// clip table and the resolved files: no widget, no file system, no Pro Tools.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/clip_table.h"
#include "ptsl_client/media_resolution.h"
#include "velmor/naming/naming_inputs.h"

namespace velmor {

// Destination subpath -> absolute source paths, both in insertion order. A subpath is relative
// to the destination root, components joined with "/"; "." is the root itself.
class SortPlan {
public:
    using Folder = std::pair<std::string, PathList>;

    // The files planned under `subpath`, added (empty, last) when it is new.
    PathList& folder(const std::string& subpath);
    const std::vector<Folder>& folders() const { return folders_; }
    bool empty() const { return folders_.empty(); }
    // Files over all folders; a file under two folders counts twice.
    std::size_t file_count() const;

    bool operator==(const SortPlan& other) const { return folders_ == other.folders_; }

private:
    std::vector<Folder> folders_;
    std::unordered_map<std::string, std::size_t> index_;
};

// Maximal stretches of neighbouring levels with the same uniformity.
struct LevelRun {
    std::size_t first = 0;
    std::size_t count = 0;
    bool uniform = true;

    bool operator==(const LevelRun&) const = default;
};

struct PlanResult {
    SortPlan plan;
    std::vector<std::string> unresolved;  // display names of clips lacking a value for some level
    // The runs of levels the folder names were made from, each run one folder name: what tells
    // the user that two levels join ("Track" and "OV/DUB" give "Dialog_OV"). Empty when no clip
    // has a value for every level, as nothing is planned then.
    std::vector<LevelRun> runs;
};

// Where a clip sits: its track and its 1-based position in that track.
struct ClipPosition {
    std::string track;
    std::int64_t index = 1;

    bool operator==(const ClipPosition&) const = default;
};

// The name a clip is listed under in the resolved files: its name without the channel suffix,
// or the whole name when that leaves nothing.
std::string clip_display_name(const ClipRecord& clip);

// Display name -> position, walking the table in order; a name met twice keeps its last place.
std::unordered_map<std::string, ClipPosition> clip_positions(const ClipData& clip_data);

// A level is uniform when the rows show at most one distinct value at it (no rows: uniform).
// Every row holds one value per level.
std::vector<bool> uniform_levels(const std::vector<std::vector<std::string>>& rows, std::size_t level_count);

// The runs of `uniform`.
std::vector<LevelRun> level_runs(const std::vector<bool>& uniform);

// Makes a relative path built from names (track names, field values, typed folder names) safe to
// join to the destination root, so that nothing planned can land outside it. Backslashes count
// as "/" and "/" adds depth; then, component by component:
//   - empty components are dropped (a leading "/" of an absolute path adds nothing);
//   - "." becomes "_" and ".." becomes "__";
//   - any other leading "." becomes "_" (a hidden folder, which neither the Finder nor the
//     destination tree shows);
//   - a leading "~" becomes "_" (a shell or a file dialog would read it as a home folder);
//   - NUL and ":" become "_" (":" is the path separator of the Mac's older file APIs and shows
//     as "/" in the Finder);
//   - a component longer than MAX_FOLDER_NAME_BYTES is shortened (shorten_folder_name).
// A path with no component left becomes "_".
std::string sanitize_subpath(std::string_view path);

// The longest folder name, in UTF-8 bytes, that the file systems of a delivery accept (APFS, HFS+
// in practice, ext4, exFAT).
inline constexpr std::size_t MAX_FOLDER_NAME_BYTES = 255;

// A folder name that fits: names up to MAX_FOLDER_NAME_BYTES are returned as they are; a longer
// one becomes a readable prefix, cut on a character boundary, then "~" and 8 hexadecimal digits
// of the XXH3 hash of the whole name. Every file of one folder gets the same name, and two long
// names that differ only after the cut get different ones.
std::string shorten_folder_name(std::string_view name);

// A subpath in its one spelling: backslashes count as "/", empty and "." components are dropped
// ("./Music", "Music/" and "Music//." are "Music"); nothing left is ".", the destination root.
// Components are kept as they are otherwise (sanitize_subpath makes them safe).
std::string normalize_subpath(std::string_view subpath);

// `name` (which may hold "/" to add depth) below the folder `parent` ("." or "" for the root),
// normalised as above.
std::string join_subpath(std::string_view parent, std::string_view name);

// The level-mode plan. For each resolved clip, in map order, the value of every level at its
// position; a clip with an empty or absent value goes to the unresolved list. Each run of levels
// gives one folder name, the folders give the subpath (sanitised as above), and the clip's files
// are listed under it once each. Folders come in ascending code-point order of their subpaths,
// files in ascending code-point order within each folder. The date is taken once for the whole
// plan.
PlanResult compute_plan(const NamingInputs& inputs, const std::vector<std::string>& levels,
                        const ClipData& clip_data, const ResolvedMap& resolved);

}  // namespace velmor
