// Depth-first folder walk without following links to folders.
#include "velmor/sort/folder_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "diagnostics_log/diagnostics_log.h"

namespace velmor {

namespace {

namespace fs = std::filesystem;

// Fills one FolderListing by recursion. A folder's entry goes in before its contents, which gives
// the pre-order, and `out` is a reference to the caller's listing, so that must outlive the
// walker.
struct Walker {
    bool with_files;
    int max_depth;
    FolderListing& out;

    // False when `folder` cannot be listed; what was listed of it is then taken back.
    bool walk(const fs::path& folder, const std::string& relative, int depth) {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) return false;
        // The whole folder is read before this call adds anything to `out`, so the names can be
        // sorted and a read error part-way leaves no partial entries.
        std::vector<std::pair<std::string, fs::directory_entry>> listed;
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) return false;
            std::string name = it->path().filename().string();
            if (name.empty() || name.front() == '.') continue;
            listed.emplace_back(std::move(name), *it);
        }
        // A failed increment turns the iterator into the end iterator, so the loop stops before
        // its own check sees the error; it has to be tested again here.
        if (ec) return false;
        std::sort(listed.begin(), listed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [name, entry] : listed) {
            std::error_code type_ec;
            // Describes the entry itself, not a link's target, so a link to a folder is not taken
            // for a folder here.
            const fs::file_status status = entry.symlink_status(type_ec);
            if (type_ec) continue;
            const std::string child = relative.empty() ? name : relative + "/" + name;
            if (fs::is_directory(status)) {
                out.entries.push_back({true, child, name, entry.path().string()});
                // The root is depth 0. With max_depth 2, a folder in the root is entered (0 + 1 <
                // 2), while one inside that is listed but not entered (1 + 1 >= 2).
                if (depth + 1 >= max_depth) {
                    if (!out.depth_limited)
                        log("Sort-to-folders: stopped reading folders deeper than " +
                                std::to_string(max_depth) + " levels below " + out.root + " (at " + child +
                                ")",
                            "warning");
                    out.depth_limited = true;
                    continue;
                }
                const std::size_t mark = out.entries.size();
                // `mark` was taken after the folder's own entry went in, so `mark - 1` removes
                // that entry too.
                if (!walk(entry.path(), child, depth + 1)) out.entries.resize(mark - 1);
                continue;
            }
            if (fs::is_symlink(status)) {
                // A link to a folder is never followed; a link to a file is shown as a file.
                std::error_code target_ec;
                if (fs::is_directory(fs::status(entry.path(), target_ec))) continue;
            }
            if (with_files) out.entries.push_back({false, child, name, entry.path().string()});
        }
        return true;
    }
};

}  // namespace

FolderListing walk_folder(const std::string& root, bool with_files, int max_depth) {
    FolderListing listing;
    listing.root = root;
    std::error_code ec;
    if (root.empty() || !fs::is_directory(fs::path(root), ec)) return listing;
    // The result can be ignored: a root that fails to list has added nothing.
    Walker{with_files, max_depth, listing}.walk(fs::path(root), "", 0);
    return listing;
}

}  // namespace velmor
