// Channel files that belong together. Pro Tools keeps multichannel media as one mono file per
// channel ("Boom_01.L.wav", "Boom_01.R.wav", or "_L"/"_R"), side by side in one folder; the session
// scan gathers them into one file group per clip. The sort must never put one channel of a clip in
// one folder and another elsewhere, so every move (a drag, auto-assign) takes the whole group.
//
// Files belong to one group when they lie in the same folder and share their base file stem (the
// name without its extension and without its channel suffix): the rule the scan widens a clip's
// files with, so a group here is the same as the clip's file group there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// The key every file of a group shares: its folder (with the final "/") and its base file stem.
// "/m/Boom_01.L.wav", "/m/Boom_01.R.wav" and "/m/Boom_01.wav" give "/m/Boom_01"; "/n/Boom_01.L.wav"
// gives "/n/Boom_01".
std::string channel_group_key(std::string_view path);

// `files` (absolute paths) in groups: each group lists the indices of its files in the order given,
// groups in the order of their first file. A file listed twice is in its group twice.
std::vector<std::vector<std::size_t>> channel_groups(const std::vector<std::string>& files);

}  // namespace velmor
