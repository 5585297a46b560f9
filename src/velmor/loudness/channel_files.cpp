// File-name rules of the worker's channel labels and the Leq(m) channel calibration.
#include "velmor/loudness/channel_files.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace velmor {

namespace {

// The size test comes first because the subtraction is unsigned and would wrap for a tail longer
// than `s`.
bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

std::string file_base_name(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string file_stem(std::string_view path) {
    const std::string name = file_base_name(path);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return name;
    // In ".wav" the first non-dot is at 1, past the dot at 0, so the name stays whole; for ".."
    // the search gives npos, which also passes. "a.wav" gives 0 against 1 and is cut to "a".
    if (name.find_first_not_of('.') >= dot) return name;  // ".wav", "..": leading dots only
    return name.substr(0, dot);
}

std::string channel_file_label(std::string_view path) {
    static constexpr std::array<std::string_view, 13> kEndings = {
        ".L", ".R", ".C", ".Ls", ".Rs", ".LFE", ".Lfe", "_L", "_R", "_C", "_Ls", "_Rs", "_LFE"};
    const std::string stem = file_stem(path);
    // Matching is case-sensitive, and no ending is the tail of another, so at most one fits:
    // "mix.Ls.wav" has stem "mix.Ls" and gives "LS".
    for (std::string_view ending : kEndings) {
        if (!ends_with(stem, ending)) continue;
        std::string label(ending.substr(1));
        std::transform(label.begin(), label.end(), label.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        return label;
    }
    return stem;
}

double leqm_channel_calibration_db(std::string_view role) {
    static constexpr std::array<std::string_view, 8> kSurrounds = {"Ls",  "Rs",  "Lss", "Rss",
                                                                   "Lrs", "Rrs", "Lts", "Rts"};
    // Roles match by exact case: "Ls" gives -3, but an upper-cased label such as "LS" gives 0.
    return std::find(kSurrounds.begin(), kSurrounds.end(), role) != kSurrounds.end() ? -3.0 : 0.0;
}

}  // namespace velmor
