// Turning the audio files named on velmor-measure's command line into clips: channel files of one
// clip ("Dia.L.wav", "Dia.R.wav", "Dia.C.wav") share a base stem and become one clip, the way
// session media are grouped.
#pragma once

#include <string>
#include <vector>

#include "velmor/loudness/loudness_worker.h"

namespace velmor {

// Groups `paths` (made absolute) by folder and base file stem, in order of first appearance; a
// path named twice counts once. Each clip is named by its base stem; when stems repeat across
// folders, the later clips are named by folder and stem so names stay unique. Track "", start 0.
ClipFileMap group_clip_files(const std::vector<std::string>& paths);

}  // namespace velmor
