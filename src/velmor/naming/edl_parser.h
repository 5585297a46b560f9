// Reading the clip table out of the session info text Pro Tools exports for the selected tracks:
// one block per track ("TRACK NAME:" line), a column header row, then one tab-separated row per
// clip or fade, times in samples. Fades become part of the clips next to them; on multichannel
// tracks the rows of every channel after the first collapse into the first channel's clips.
//
// With the environment variable VELMOR_DEBUG_EDL set to "1" the parser prints its input and
// every decision to standard output and logs the column headers, row failures and the result.
#pragma once

#include <string>
#include <string_view>

#include "common/clip_table.h"

namespace velmor {

// Reads the session text file at `filepath` (UTF-8 path). Keeps no state between calls; safe on
// any thread. Throws velmor::Error naming the file when it cannot be read or is not valid UTF-8.
// Rows that fit no rule are skipped.
ClipData parse_edl(const std::string& filepath);

// The same over text already in memory; `source` names it in error messages and debug output.
ClipData parse_edl_text(std::string_view text, std::string_view source);

}  // namespace velmor
