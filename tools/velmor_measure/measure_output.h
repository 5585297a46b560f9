// What velmor-measure prints: one JSON object per clip per line, or a table for people.
#pragma once

#include <QList>
#include <QString>
#include <string>
#include <vector>

#include "velmor/loudness/loudness_result.h"
#include "velmor/loudness/loudness_worker.h"

namespace velmor {

// The clip's record with its keys (NaN and absent values null; "warning" null or its text), then "standards"
// (each chosen standard key -> true, false or null; all null for an error record) and "channel_join" (the
// layout channel files were joined as, "amerge" when merged, null for one file), then "verdicts"
// (each chosen standard key -> {outcome, reason, gain_db, true_peak_after_gain}; empty for an
// error record). One line, no
// line feed; invalid UTF-8 in names is replaced.
std::string json_line(const LoudnessResult& result, const ClipEntry& clip,
                      const std::vector<std::string>& standards);

// A fixed-width table: clip, channels (with the join of channel files), duration, LUFS, LRA,
// true peak, Leq(m), dialog-gated loudness and one PASS/FAIL/— column per chosen standard (its
// short code); error records as "ERROR: message", and a measured clip's warning on a line of its
// own below its figures ("WARNING: message"). "—" for values not measured.
QString text_table(const QList<LoudnessResult>& results, const ClipFileMap& clips,
                   const std::vector<std::string>& standards);

}  // namespace velmor
