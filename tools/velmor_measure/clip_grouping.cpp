// Grouping by base stem per folder: two folders each holding "Mix.L.wav" are two clips, not one.
// Paths stay the bytes the command line gave, so a name that is not valid UTF-8 is still found.
#include "clip_grouping.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>

#include "ptsl_client/media_resolution.h"

namespace velmor {

namespace {

// The working folder as the system names it, or empty when it cannot be told.
std::string working_folder() {
    std::string buf(4096, '\0');
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE || buf.size() > (1u << 20)) return {};
        buf.resize(buf.size() * 2);
    }
    return buf.c_str();
}

// "/", "." and ".." resolved by text alone (symbolic links are not followed), on the bytes of
// the name: a name that is not valid UTF-8 survives unchanged.
std::string clean_absolute(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t slash = path.find('/', from);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(from, slash - from);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        from = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

}  // namespace

std::string absolute_native_path(const std::string& given) {
    return clean_absolute(!given.empty() && given.front() == '/' ? given : working_folder() + "/" + given);
}

ClipFileMap group_clip_files(const std::vector<std::string>& paths) {
    ClipFileMap clips;
    std::map<std::pair<std::string, std::string>, std::size_t> index;  // (folder, stem) -> clip
    std::set<std::string> seen;
    for (const std::string& given : paths) {
        const std::string path = absolute_native_path(given);
        if (!seen.insert(path).second) continue;
        const std::string folder = path.substr(0, path.rfind('/'));
        const std::string stem = _base_file_stem(path);
        auto [it, fresh] = index.try_emplace({folder, stem}, clips.size());
        if (fresh) clips.push_back({stem, "", {}, 0});
        clips[it->second].files.push_back(path);
    }
    std::set<std::string> names;
    for (ClipEntry& clip : clips) {
        if (!names.insert(clip.name).second) {
            const std::string& first = clip.files.front();
            clip.name = first.substr(0, first.rfind('/')) + "/" + clip.name;
            names.insert(clip.name);
        }
    }
    return clips;
}

}  // namespace velmor
