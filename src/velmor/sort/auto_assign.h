// Auto-assign: a file still waiting for a folder goes to the folder whose subpath shares the most
// words with its clip's naming element values ("Dialog" finds a folder "Dialog", a language "EN"
// finds "Stems/EN"). Ties go to the folder met first in tree order; a file that shares no word
// with any folder stays where it is. The channel files of one clip (channel_groups.h) are placed
// together or not at all.
//
// Element values are asked once per clip and word sets are made once per distinct text, so the
// cost grows with files plus folders plus the words they share, not with their product.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/clip_table.h"
#include "ptsl_client/media_resolution.h"
#include "velmor/naming/naming_inputs.h"
#include "velmor/sort/sort_plan.h"

namespace velmor {

// The words of a text: lower-cased, split at every run of underscores, hyphens, white space and
// slashes, pieces of one character dropped. Dots do not split ("5.1" is one word).
std::set<std::string> word_set(std::string_view text);

// File path -> the position of the clip that uses it: the table walked track by track and clip
// by clip, each clip's file group taken from the resolved files; the last clip holding a file
// wins.
std::unordered_map<std::string, ClipPosition> file_positions(const ClipData& clip_data,
                                                             const ResolvedMap& resolved);

class AutoAssigner {
public:
    // `element_ids`: every element of the registry, built-in, custom and iterator fields. The
    // date is taken once.
    AutoAssigner(const NamingInputs& inputs, std::vector<std::string> element_ids, const ClipData& clip_data,
                 const ResolvedMap& resolved);

    // For each file, the index in `subpaths` (folders in tree order) of its folder, or -1 when
    // no folder shares a word with it. Channel files of one clip get one answer, that of the
    // first of them a clip of the table uses (of the first of them when none is used).
    std::vector<int> assign(const std::vector<std::string>& files, const std::vector<std::string>& subpaths);

private:
    using WordIds = std::vector<std::uint32_t>;  // ascending, distinct

    const WordIds& words_of_text(const std::string& text);
    const WordIds& clip_words(const ClipPosition& position);
    std::uint32_t word_id(const std::string& word);

    NamingInputs inputs_;
    std::vector<std::string> element_ids_;
    std::unordered_map<std::string, ClipPosition> positions_;
    std::unordered_map<std::string, std::uint32_t> word_ids_;
    std::unordered_map<std::string, WordIds> text_words_;
    std::unordered_map<std::string, WordIds> clip_words_;  // by "track\0index"
};

}  // namespace velmor
