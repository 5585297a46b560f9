// What a clip's file names say about its channels: file stems, the label shown for a channel
// file, and the Leq(m) calibration of a channel role. The Pro Tools role table itself (suffixes,
// interleave orders, dialog-gated weights) lives with dialog-gated loudness.
#pragma once

#include <string>
#include <string_view>

namespace velmor {

// Last path component.
std::string file_base_name(std::string_view path);

// The base name without its extension. A name whose only dots lead it (".wav") has no extension.
std::string file_stem(std::string_view path);

// Label of one channel file in ch_labels: the first of ".L", ".R", ".C", ".Ls", ".Rs", ".LFE",
// ".Lfe", "_L", "_R", "_C", "_Ls", "_Rs", "_LFE" the stem ends with, upper-cased without its
// leading "." or "_" (".Ls" -> "LS"); the whole stem when none matches.
std::string channel_file_label(std::string_view path);

// Leq(m) channel calibration in dB of amplitude: -3 for the surround roles (Ls, Rs, Lss, Rss,
// Lrs, Rrs, Lts, Rts), 0 for every other role (L, R, C, LFE and roles not listed).
double leqm_channel_calibration_db(std::string_view role);

}  // namespace velmor
