// Pro Tools channel roles as dialog-gated loudness sees them: which channels speech detection
// listens to, each channel's weight in the BS.1770 loudness sum, the role order of interleaved
// files, and the role a channel file's name carries ("Scene12.C.wav" is the centre channel).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

struct ChannelRole {
    bool dialogue;  // speech detection runs on it (when its weight is above 0)
    double weight;  // factor of its K-weighted power in the loudness sum; 0 takes no part at all
};

// Role name (case-sensitive) -> role. Roles not listed count as {true, 1.0}.
extern const std::map<std::string, ChannelRole> CHANNEL_ROLES;

// Interleave order name ("stereo", "5.1_smpte") -> the roles of an interleaved file's channels.
extern const std::map<std::string, std::vector<std::string>> INTERLEAVE_ORDERS;

// The role of `role` from CHANNEL_ROLES, or {true, 1.0} for a role not in the table.
ChannelRole channel_role(const std::string& role);

// The interleave order for a file of `channels` channels without a role suffix: "stereo" for 2,
// "5.1_smpte" for 6, none otherwise.
const std::vector<std::string>* interleave_order_for(int channels);

// The role suffix of a file name: the text after the last "." of the name without its directory
// and extension, when it is a role of CHANNEL_ROLES. "Scene12.C.wav" -> "C", "Mix.Ls.wav" ->
// "Ls"; "Take_L.wav", "Take.Lfe.wav" and "Dia.wav" -> none.
std::optional<std::string> _parse_channel_suffix(const std::string& filename);

}  // namespace velmor
