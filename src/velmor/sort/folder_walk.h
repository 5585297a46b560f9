// Reading a folder tree on disk for the sort: the subfolders of a template folder, and the folders
// and files already at the destination. Names beginning with "." are hidden and left out; entries
// come sorted by name (code-point order) within each folder, depth first.
//
// A walk follows no symbolic link to a folder (a link to an ancestor would make it endless, and a
// link elsewhere would let files land outside the root); such links are left out. It stops
// descending at MAX_WALK_DEPTH with a line in the diagnostics log. A folder that cannot be listed
// (permission refused, removed meanwhile, an input/output error) is left out with its contents.
// Safe on any thread.
#pragma once

#include <string>
#include <vector>

namespace velmor {

inline constexpr int MAX_WALK_DEPTH = 64;

struct WalkEntry {
    bool folder = false;
    std::string relative;  // path below the root, components joined with "/"
    std::string name;      // last component
    std::string path;      // absolute path, UTF-8
};

struct FolderListing {
    std::string root;
    std::vector<WalkEntry> entries;  // pre-order: a folder, then what it holds
    bool depth_limited = false;      // some folder was not descended into
};

// Walks `root` (UTF-8). With `with_files` unset only folders are listed. A root that is not an
// existing folder gives an empty listing.
FolderListing walk_folder(const std::string& root, bool with_files, int max_depth = MAX_WALK_DEPTH);

}  // namespace velmor
