// Level-mode planning: element values per clip, uniform and varying runs, folder names.
#include "velmor/sort/sort_plan.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include "velmor/naming/naming_model.h"

namespace velmor {

// Creates an empty list on the first request for a subpath, so folders_ keeps first-request order;
// index_ maps each subpath to its position there. The size is read before the append, which makes
// it the new entry's index.
PathList& SortPlan::folder(const std::string& subpath) {
    const auto [it, fresh] = index_.try_emplace(subpath, folders_.size());
    if (fresh) folders_.emplace_back(subpath, PathList{});
    return folders_[it->second].second;
}

std::size_t SortPlan::file_count() const {
    std::size_t count = 0;
    for (const Folder& f : folders_) count += f.second.size();
    return count;
}

// Falls back to the full name when stripping the suffix leaves nothing.
std::string clip_display_name(const ClipRecord& clip) {
    std::string base = _strip_channel_suffix(clip.name);
    return base.empty() ? clip.name : base;
}

// Positions count from 1 on each track, and every clip record advances the count. When records
// share a display name the last one wins: if records 1 and 2 share a name, it maps to 2 and the
// next clip gets 3.
std::unordered_map<std::string, ClipPosition> clip_positions(const ClipData& clip_data) {
    std::unordered_map<std::string, ClipPosition> positions;
    for (const TrackClips& track : clip_data) {
        std::int64_t index = 0;
        for (const ClipRecord& clip : track.clips)
            positions[clip_display_name(clip)] = {track.track, ++index};
    }
    return positions;
}

// Each row must hold at least level_count values. With no rows, or just one, every level counts as
// uniform.
std::vector<bool> uniform_levels(const std::vector<std::vector<std::string>>& rows, std::size_t level_count) {
    std::vector<bool> uniform(level_count, true);
    if (rows.empty()) return uniform;
    for (std::size_t level = 0; level < level_count; ++level)
        for (const auto& row : rows)
            if (row[level] != rows.front()[level]) {
                uniform[level] = false;
                break;
            }
    return uniform;
}

// Groups neighbouring levels with the same flag: {true, true, false} gives a uniform run at 0 of
// length 2, then a varying run at 2 of length 1.
std::vector<LevelRun> level_runs(const std::vector<bool>& uniform) {
    std::vector<LevelRun> runs;
    for (std::size_t i = 0; i < uniform.size(); ++i) {
        if (runs.empty() || runs.back().uniform != uniform[i])
            runs.push_back({i, 1, uniform[i]});
        else
            ++runs.back().count;
    }
    return runs;
}

std::string shorten_folder_name(std::string_view name) {
    if (name.size() <= MAX_FOLDER_NAME_BYTES) return std::string(name);
    char hash[9];
    // The whole name is hashed, so long names that differ only after the cut still get different
    // endings, barring a collision. The mask keeps the value to 8 digits, which with the
    // terminator fill the buffer.
    std::snprintf(hash, sizeof hash, "%08x", unsigned(XXH3_64bits(name.data(), name.size()) & 0xffffffffu));
    // "~" and the 8 digits take 9 bytes; the prefix ends before a UTF-8 continuation byte.
    std::size_t cut = MAX_FOLDER_NAME_BYTES - 9;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut)) + "~" + hash;
}

// Accepts both slash kinds and drops empty and "." parts, so "/a//b\.\c" becomes "a/b/c". A ".."
// part is kept as it is.
std::string normalize_subpath(std::string_view subpath) {
    std::string out;
    std::size_t start = 0;
    while (start <= subpath.size()) {
        std::size_t end = start;
        while (end < subpath.size() && subpath[end] != '/' && subpath[end] != '\\') ++end;
        const std::string_view part = subpath.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        start = end + 1;
    }
    return out.empty() ? std::string(".") : out;
}

// A parent of "." disappears in the normalizing: "." and "Drums" give "Drums".
std::string join_subpath(std::string_view parent, std::string_view name) {
    std::string joined(parent);
    joined += '/';
    joined += name;
    return normalize_subpath(joined);
}

std::string sanitize_subpath(std::string_view path) {
    std::string out;
    std::string component;
    auto flush = [&] {
        if (component.empty()) return;
        if (component == ".")
            component = "_";
        else if (component == "..")
            component = "__";
        // Runs after the dot-only names are replaced, so ".." becomes "__" and not "_.", while
        // ".takes" becomes "_takes".
        if (component.front() == '~' || component.front() == '.') component.front() = '_';
        if (component.size() > MAX_FOLDER_NAME_BYTES) component = shorten_folder_name(component);
        if (!out.empty()) out += '/';
        out += component;
        component.clear();
    };
    for (const char c : path) {
        if (c == '/' || c == '\\')
            flush();
        else
            component += (c == '\0' || c == ':') ? '_' : c;
    }
    // The last component has no separator after it to trigger its flush.
    flush();
    return out.empty() ? std::string("_") : out;
}

PlanResult compute_plan(const NamingInputs& inputs, const std::vector<std::string>& levels,
                        const ClipData& clip_data, const ResolvedMap& resolved) {
    // One date for the whole plan, even across midnight.
    NamingInputs fixed = inputs;
    const QDate today = inputs.today ? inputs.today() : QDate::currentDate();
    fixed.today = [today] { return today; };

    const auto positions = clip_positions(clip_data);
    PlanResult result;
    std::vector<std::vector<std::string>> rows;
    std::vector<const ClipFiles*> row_clips;
    for (const ClipFiles& clip : resolved) {
        ClipPosition position;
        if (const auto it = positions.find(clip.display_name); it != positions.end()) position = it->second;
        std::vector<std::string> values;
        values.reserve(levels.size());
        for (const std::string& level : levels) {
            std::optional<std::string> value =
                get_element_value(fixed, level, position.track, position.index);
            if (!value || value->empty()) break;
            values.push_back(std::move(*value));
        }
        // A missing or empty value ended the loop early. Such a clip is reported and adds no row,
        // so it cannot affect which levels count as uniform.
        if (values.size() < levels.size()) {
            result.unresolved.push_back(clip.display_name);
            continue;
        }
        rows.push_back(std::move(values));
        // Stays parallel to rows: the same index gives a clip's values and its files.
        row_clips.push_back(&clip);
    }

    const std::vector<LevelRun> runs = level_runs(uniform_levels(rows, levels.size()));
    if (!rows.empty()) result.runs = runs;
    std::map<std::string, std::set<std::string>> folders;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string subpath;
        // Each run becomes one folder level, its values joined by "_". Rows Show, Ep1, Kick and
        // Show, Ep1, Snare give "Show_Ep1/Kick" and "Show_Ep1/Snare".
        for (const LevelRun& run : runs) {
            if (!subpath.empty()) subpath += '/';
            for (std::size_t i = run.first; i < run.first + run.count; ++i) {
                if (i > run.first) subpath += '_';
                subpath += rows[r][i];
            }
        }
        // Clips whose subpaths match after sanitizing share a folder, as "A:B" and "A_B" do, and
        // the set drops repeated files. With no levels, everything lands in "_".
        std::set<std::string>& files = folders[sanitize_subpath(subpath)];
        files.insert(row_clips[r]->files.begin(), row_clips[r]->files.end());
    }
    for (auto& [subpath, files] : folders) {
        PathList& list = result.plan.folder(subpath);
        list.assign(files.begin(), files.end());
    }
    return result;
}

}  // namespace velmor
