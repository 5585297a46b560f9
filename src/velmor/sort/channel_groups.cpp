// Grouping channel files by folder and base file stem.
#include "velmor/sort/channel_groups.h"

#include <unordered_map>

#include "ptsl_client/media_resolution.h"

namespace velmor {

// Buckets file indices by a key made of folder and base stem. The folder is part of the key, so
// equal stems in different folders stay apart; a path without a slash gives the stem alone.
std::string channel_group_key(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string key(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
    key += _base_file_stem(path);
    return key;
}

std::vector<std::vector<std::size_t>> channel_groups(const std::vector<std::string>& files) {
    std::vector<std::vector<std::size_t>> groups;
    std::unordered_map<std::string, std::size_t> group_of;
    group_of.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Offers the next group number, which is taken only if the key is new: keys A, B, A get 0,
        // 1, 0, and the groups are {0, 2} and {1}.
        const auto [it, fresh] = group_of.try_emplace(channel_group_key(files[i]), groups.size());
        if (fresh) groups.emplace_back();
        groups[it->second].push_back(i);
    }
    return groups;
}

}  // namespace velmor
