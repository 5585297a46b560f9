// The rename preview as data: one row per clip of the exported tracks with the clip's new name and
// its skip mark, and the two checks that guard Apply. Pro Tools refuses a rename to a name that
// already exists, and its rename command addresses clips by name alone, so two clips sharing their
// current name cannot be renamed one by one. The preview panel shows these rows and keeps each
// row's new name and skip mark in step with its widgets; everything here is a pure function.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <vector>

#include "common/clip_table.h"
#include "velmor/actions/action_failure.h"
#include "velmor/naming/naming_inputs.h"
#include "velmor/naming/naming_model.h"

namespace velmor {

// What the last Apply or Undo did with a row; None until one ran, and again after the next preview.
enum class RowOutcome {
    None,
    Renamed,      // Apply: Pro Tools renamed the clip
    Refused,      // Apply: Pro Tools refused the rename (a warning answer, e.g. next to a fade)
    NotSent,      // Apply or Undo: never sent (cancelled, or the batch ended early at another row)
    Failed,       // Apply or Undo: the rename that ended the batch with an error
    Restored,     // Undo: the clip got its earlier name back
    UndoRefused,  // Undo: Pro Tools refused to rename the clip back
};

struct RenameRow {
    ClipRecord clip;
    std::vector<Segment> segments;  // the built name's coloured parts; a hand edit leaves them
    std::string new_name;           // the segments joined with "_" when built; a hand edit replaces it
    bool skipped = false;
    bool edited = false;          // new_name is a hand edit, not the builder's name
    RowOutcome outcome = RowOutcome::None;
    std::string outcome_reason;   // why, for Refused/NotSent/Failed/UndoRefused (Pro Tools' text); may be empty

    bool operator==(const RenameRow&) const = default;
};

struct TrackRows {
    std::string track;
    std::vector<RenameRow> rows;  // the track's clips in display order

    bool operator==(const TrackRows&) const = default;
};

// Every track of the clip table in its order, a track without clips included (it shows its title).
using RenameRows = std::vector<TrackRows>;

// The rows of a fresh preview: for the i-th (1-based) of a track's n clips the builder's segments
// for (track, i, n). Iterators whose per_track flag is cleared count every clip of the preview in
// display order, across tracks, from 1. No row is skipped.
RenameRows build_rename_rows(const ClipData& clip_data, const NamingInputs& inputs);

// The name Pro Tools addresses the clip by: its raw_name, or its name when it has none.
const std::string& current_clip_name(const ClipRecord& clip);

// The outcome as a row and the rename list show it: "renamed", "refused", "not sent", "failed",
// "undone", "undo refused"; "" for None.
QString row_outcome_text(RowOutcome outcome);

// The builder's name of the row: its segments' values joined with "_", as the row was built.
std::string built_name(const RenameRow& row);

// A finished hand edit: `name` becomes the row's new name, and the row counts as edited unless
// the name is the builder's own (an edit back to it is no edit).
void finish_hand_edit(RenameRow& row, std::string name);

// Rows not marked skipped: the renames Apply would send.
std::size_t count_renames(const RenameRows& rows);

// New names (exact, case-sensitive) that two or more rows not marked skipped share, each once, in
// code-point order. Empty: no duplicates.
std::vector<std::string> find_duplicate_names(const RenameRows& rows);

// Current names (current_clip_name) that two or more rows not marked skipped share, each once, in
// code-point order. Empty: no duplicates.
std::vector<std::string> find_duplicate_original_names(const RenameRows& rows);

// Which duplicate warnings a row stands behind. Skipped rows stand behind none: the checks ignore
// them. The name lists are the (sorted) results of the two finders.
struct RowClash {
    bool new_name = false;       // its new name is one of the duplicate new names
    bool original_name = false;  // its current name is one of the shared original names

    bool operator==(const RowClash&) const = default;
};
RowClash row_clash(const RenameRow& row, const std::vector<std::string>& duplicate_names,
                   const std::vector<std::string>& duplicate_original_names);

// The tooltips of the two warnings: each duplicate name on a line of its own with the rows behind
// it ("Dx ← Line_01, Line_02" by their listed names; "Door_Knock ← FX, FX" by their tracks).
QString duplicate_names_tooltip(const RenameRows& rows, const std::vector<std::string>& names);
QString duplicate_original_names_tooltip(const RenameRows& rows, const std::vector<std::string>& names);

// Why a hand edit cannot become a clip's new name, as the preview tells the user; an empty text
// when it can. Pro Tools names the clip's audio file after the clip, so a name that is empty or
// only blanks, or holds "/", ":" or a control character (U+0000 to U+001F, U+007F), would be
// refused in the middle of a batch.
QString hand_edit_refusal(const QString& name);

// The names joined with ", ", as the warnings and messages list them.
QString joined_names(const std::vector<std::string>& names);

// The original-name warning for find_duplicate_original_names' (non-empty) result.
QString duplicate_original_names_warning(const std::vector<std::string>& names);

// How a failed "Generate Preview" is reported ("Preview generation failed: …").
FailureTexts preview_failure_texts();

}  // namespace velmor
