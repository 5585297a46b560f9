// Turning the audio files named on velmor-measure's command line into clips: channel files of one
// clip ("Dia.L.wav", "Dia.R.wav", "Dia.C.wav") share a base stem and become one clip, the way
// session media are grouped.
#pragma once

#include <string>
#include <vector>

#include "velmor/loudness/loudness_worker.h"

namespace velmor {

// `given` made absolute against the working folder, with "//", "." and ".." resolved by text.
// Works on the bytes of the name (the system's own form; they need not be valid UTF-8).
std::string absolute_native_path(const std::string& given);

// Groups `paths` (native bytes, made absolute) by folder and base file stem, in order of first appearance; a
// path named twice counts once. Each clip is named by its base stem; when stems repeat across
// folders, the later clips are named by folder and stem so names stay unique. Track "", start 0.
ClipFileMap group_clip_files(const std::vector<std::string>& paths);

}  // namespace velmor
