// Media maps from the two Pro Tools answers, and the clip-to-file lookup over them.
#include "ptsl_client/media_resolution.h"

#include "common/text.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace velmor {

namespace {

std::set<std::string, std::less<>> derive_role_tokens() {
    std::set<std::string, std::less<>> tokens;
    for (std::string_view suffix : CHANNEL_SUFFIXES) {
        tokens.insert(text::ascii_lower(suffix.substr(suffix.find_first_not_of("._"))));
    }
    return tokens;
}

// Unicode lower-casing, the same on both sides of every name comparison. Clip names are nearly
// always ASCII, which needs no detour through UTF-16.
std::string lower(std::string_view name) {
    if (text::is_ascii(name)) return text::ascii_lower(name);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toLower().toStdString();
}

// The text of a string member, or empty when the member is missing or not a string.
std::string_view text_field(const Json& entry, const char* key) {
    if (!entry.is_object()) return {};
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

const Json& list_field(const Json& answer, const char* key) {
    static const Json empty = Json::array();
    if (!answer.is_object()) return empty;
    const auto it = answer.find(key);
    return it != answer.end() && it->is_array() ? *it : empty;
}

// Path lists that keep each path once, in first-insertion order. A list is usually a handful of
// channel files and is searched directly; a list that grows long (thousands of clips sharing one
// name) gets an index of its own so building it stays linear.
class DistinctPathLists {
public:
    explicit DistinctPathLists(std::unordered_map<std::string, PathList>& lists) : lists_(lists) {}

    // The path is copied only when it joins the list.
    // Returns the key as the map holds it.
    const std::string& add(const std::string& key, std::string_view path) {
        const auto entry = lists_.try_emplace(key).first;
        PathList& list = entry->second;
        if (list.size() < kDirectSearchLimit) {
            if (std::find(list.begin(), list.end(), path) == list.end()) list.emplace_back(path);
            return entry->first;
        }
        std::unordered_set<std::string>& index = long_lists_[key];
        if (index.empty()) index.insert(list.begin(), list.end());
        if (index.emplace(path).second) list.emplace_back(path);
        return entry->first;
    }

private:
    static constexpr size_t kDirectSearchLimit = 32;
    std::unordered_map<std::string, PathList>& lists_;
    std::unordered_map<std::string, std::unordered_set<std::string>> long_lists_;
};

}  // namespace

const std::set<std::string, std::less<>> CHANNEL_ROLE_TOKENS = derive_role_tokens();

namespace {

// `stem` without its channel suffix: a prefix of `stem` (all of it when it has none).
std::string_view without_channel_suffix(std::string_view stem) {
    for (std::string_view suffix : CHANNEL_SUFFIXES)
        if (stem.ends_with(suffix)) return stem.substr(0, stem.size() - suffix.size());
    return stem;
}

}  // namespace

std::string _strip_channel_suffix(std::string_view stem) { return std::string(without_channel_suffix(stem)); }

namespace {

std::string_view base_file_stem_view(std::string_view path) {
    std::string_view name = path.substr(path.rfind('/') + 1);
    // Dots that begin the name (".hidden") never start an extension.
    const size_t first_non_dot = name.find_first_not_of('.');
    const size_t dot = name.rfind('.');
    if (first_non_dot != std::string_view::npos && dot != std::string_view::npos && dot > first_non_dot)
        name = name.substr(0, dot);
    return without_channel_suffix(name);
}

}  // namespace

std::string _base_file_stem(std::string_view path) { return std::string(base_file_stem_view(path)); }

SessionMedia _build_session_media(const Json& file_location_answer, const Json& clip_list_answer) {
    SessionMedia media;
    const Json& locations = list_field(file_location_answer, "file_locations");
    const Json& clips = list_field(clip_list_answer, "clips");
    media.file_by_id.reserve(locations.size());
    media.exact_clip_name_to_paths.reserve(2 * clips.size());
    media.clip_order.reserve(clips.size());
    media.stem_to_paths.reserve(locations.size());
    for (const Json& location : locations) {
        const std::string_view file_id = text_field(location, "file_id");
        const std::string_view path = text_field(location, "path");
        if (!file_id.empty() && !path.empty()) media.file_by_id[std::string(file_id)] = std::string(path);
    }

    DistinctPathLists by_exact_name(media.exact_clip_name_to_paths);
    DistinctPathLists by_stem(media.stem_to_paths);
    // Keys are built in these buffers, which keep their room from one clip to the next.
    std::string id, key, stem;
    for (const Json& clip : clips) {
        const std::string_view full_name = text_field(clip, "clip_full_name");
        const std::string_view file_id = text_field(clip, "file_id");
        if (full_name.empty() || file_id.empty()) continue;
        id.assign(file_id);
        const auto file = media.file_by_id.find(id);
        if (file == media.file_by_id.end()) continue;
        const std::string& path = file->second;
        // The channel suffix is cut as written (suffixes are case-sensitive), in place.
        const size_t cut = without_channel_suffix(full_name).size();
        key.assign(full_name);
        const std::string* full_key = &by_exact_name.add(key, path);
        const std::string* cut_key = full_key;
        if (cut < full_name.size()) {
            key.resize(cut);
            cut_key = &by_exact_name.add(key, path);
        }
        media.clip_order.push_back({full_key, cut_key, &path});
        stem.assign(base_file_stem_view(path));
        by_stem.add(stem, path);
    }

    for (const Json& location : locations) {
        const std::string_view path = text_field(location, "path");
        if (path.empty()) continue;
        stem.assign(base_file_stem_view(path));
        by_stem.add(stem, path);
    }
    return media;
}

const std::unordered_map<std::string, PathList>& SessionMedia::clip_name_to_paths() const {
    std::call_once(lowered_->once, [this] {
        lowered_->map.reserve(2 * clip_order.size());
        DistinctPathLists by_name(lowered_->map);
        for (const ClipEntry& clip : clip_order) {
            by_name.add(lower(*clip.full), *clip.path);
            if (clip.cut != clip.full) by_name.add(lower(*clip.cut), *clip.path);
        }
    });
    return lowered_->map;
}

SessionMedia _enumerate_session_media(PTSLClient& client, double timeout_s) {
    // Only files placed on the timeline: asking for the whole file bin makes Pro Tools examine
    // every file in it, which takes far longer on network volumes.
    const Json locations =
        client.send_command("CId_GetFileLocation",
                            Json{{"file_filters", Json::array({"OnTimeline_Files"})},
                                 {"pagination_request", Json{{"limit", 0}, {"offset", 0}}}},
                            timeout_s);
    const Json clips = client.send_command(
        "CId_GetClipList", Json{{"pagination_request", Json{{"limit", 0}, {"offset", 0}}}}, timeout_s);
    return _build_session_media(locations, clips);
}

std::optional<ClipFiles> _lookup_clip_files(std::string_view clip_name, const SessionMedia& media) {
    const std::string base = _strip_channel_suffix(clip_name);
    const PathList* candidates = nullptr;
    const auto first_non_empty = [&](const std::unordered_map<std::string, PathList>& map,
                                     const std::string& key) {
        if (candidates) return;
        const auto it = map.find(key);
        if (it != map.end() && !it->second.empty()) candidates = &it->second;
    };
    const std::string name(clip_name);
    // A name that differs only in letter case is another clip with files of its own ("DD_01.wav"
    // beside "Dd_01.wav"): every exact match is tried before any that ignores case.
    first_non_empty(media.exact_clip_name_to_paths, name);
    first_non_empty(media.exact_clip_name_to_paths, base);
    first_non_empty(media.stem_to_paths, name);
    first_non_empty(media.stem_to_paths, base);
    if (!candidates) first_non_empty(media.clip_name_to_paths(), lower(clip_name));
    if (!candidates) first_non_empty(media.clip_name_to_paths(), lower(base));
    if (!candidates) return std::nullopt;

    // Widen to every channel file of the first match: same base stem, same folder. Files of the
    // same stem in other folders (another session's "Dx_01.wav") are other clips.
    const std::string& first = candidates->front();
    const std::string_view folder = std::string_view(first).substr(0, first.rfind('/') + 1);
    const auto group = media.stem_to_paths.find(_base_file_stem(first));
    ClipFiles result;
    for (const std::string& path : group != media.stem_to_paths.end() ? group->second : *candidates)
        if (path.size() > folder.size() && path.starts_with(folder) &&
            path.find('/', folder.size()) == std::string::npos)
            result.files.push_back(path);
    // std::string compares as unsigned bytes: UTF-8 byte order is code-point order.
    std::sort(result.files.begin(), result.files.end());
    result.display_name = base.empty() ? std::string(clip_name) : base;
    return result;
}

std::pair<ResolvedMap, ScanStatistics> _build_resolved_map(const ClipData& clip_data,
                                                           const SessionMedia& media,
                                                           std::chrono::steady_clock::time_point t0) {
    ResolvedMap resolved;
    std::unordered_set<std::string> display_names;
    ScanStatistics stats;
    for (const TrackClips& track : clip_data) {
        stats.clips += static_cast<std::int64_t>(track.clips.size());
        for (const ClipRecord& clip : track.clips) {
            // The first clip with a display name wins; later ones change nothing.
            const std::string base = _strip_channel_suffix(clip.name);
            if (display_names.contains(base.empty() ? clip.name : base)) continue;
            std::optional<ClipFiles> files = _lookup_clip_files(clip.name, media);
            if (!files) continue;
            display_names.insert(files->display_name);
            resolved.push_back(std::move(*files));
        }
    }
    stats.files = static_cast<std::int64_t>(media.file_by_id.size());
    stats.matched = static_cast<std::int64_t>(resolved.size());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - t0;
    stats.seconds = std::nearbyint(elapsed.count() * 100.0) / 100.0;
    return {std::move(resolved), stats};
}

}  // namespace velmor
