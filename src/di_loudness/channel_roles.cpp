// The role tables and the file-name suffix rule.
#include "di_loudness/channel_roles.h"

#include <filesystem>

namespace velmor {

namespace {

// 1.5 dB as a power factor is 10^0.15, about 1.4125, rounded here to 1.41.
constexpr double kSurroundWeight = 1.41;  // BS.1770: surrounds count +1.5 dB

}  // namespace

// A weight of 0 also rules out speech detection, since the meter skips such a role before it looks
// at the dialogue flag. The surrounds add to the loudness but are not listened to for speech.
const std::map<std::string, ChannelRole> CHANNEL_ROLES = {
    {"L", {true, 1.0}},
    {"R", {true, 1.0}},
    {"C", {true, 1.0}},
    {"Ls", {false, kSurroundWeight}},
    {"Rs", {false, kSurroundWeight}},
    {"Lss", {false, kSurroundWeight}},
    {"Rss", {false, kSurroundWeight}},
    {"Lrs", {false, kSurroundWeight}},
    {"Rrs", {false, kSurroundWeight}},
    {"Lts", {false, kSurroundWeight}},
    {"Rts", {false, kSurroundWeight}},
    {"LFE", {false, 0.0}},
    {"LFE1", {false, 0.0}},
    {"LFE2", {false, 0.0}},
    {"Ltf", {false, 0.0}},
    {"Rtf", {false, 0.0}},
    {"Ltr", {false, 0.0}},
    {"Rtr", {false, 0.0}},
    {"Ltm", {false, 0.0}},
    {"Rtm", {false, 0.0}},
    {"Tfl", {false, 0.0}},
    {"Tfr", {false, 0.0}},
    {"Trl", {false, 0.0}},
    {"Trr", {false, 0.0}},
};

// Position in the list is the channel's index in the file, so the fourth channel of a 5.1 file is
// the LFE and gets weight 0.
const std::map<std::string, std::vector<std::string>> INTERLEAVE_ORDERS = {
    {"stereo", {"L", "R"}},
    {"5.1_smpte", {"L", "R", "C", "LFE", "Ls", "Rs"}},
};

ChannelRole channel_role(const std::string& role) {
    const auto it = CHANNEL_ROLES.find(role);
    return it == CHANNEL_ROLES.end() ? ChannelRole{true, 1.0} : it->second;
}

// The pointer refers to an entry of the constant table, so the caller must not free it. at()
// throws when a key is missing: renaming a table key means changing it here too.
const std::vector<std::string>* interleave_order_for(int channels) {
    if (channels == 2) return &INTERLEAVE_ORDERS.at("stereo");
    if (channels == 6) return &INTERLEAVE_ORDERS.at("5.1_smpte");
    return nullptr;
}

std::optional<std::string> _parse_channel_suffix(const std::string& filename) {
    // stem() removes one extension only, so "Scene12.C" without ".wav" loses its "C" and yields no
    // role.
    const std::string stem = std::filesystem::path(filename).stem().string();
    const auto dot = stem.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string candidate = stem.substr(dot + 1);
    if (CHANNEL_ROLES.count(candidate) == 0) return std::nullopt;
    return candidate;
}

}  // namespace velmor
