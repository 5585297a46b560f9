// The results table of a loudness analysis as plain data: which columns are shown, the text of
// each cell and whether a value meets the table's fixed limits. The limits are the house targets
// the table is coloured by (EBU R128 loudness, streaming dialogue loudness, -1 dBTP, 85 dB Leq(m)),
// whatever standards the analysis was run for.
#pragma once

#include <QString>
#include <vector>

#include "common/json.h"
#include "velmor/loudness/loudness_result.h"

namespace velmor {

enum class ReportColumn { Clip, Track, Dur, Format, Lufs, DialogLufs, TruePeak, Lra, Leqm, Dialnorm, Clips };

struct ColumnDef {
    ReportColumn column;
    const char* header;
    bool centred;
};

// Every column in table order (the `_COLS` table).
extern const std::vector<ColumnDef> COLS;

// COLS less "DG LUFS" when the options' run_di is false and less "Leq(m)" when run_leqm is false
// (both count as true when absent or not booleans).
std::vector<ColumnDef> active_columns(const Json& analysis_opts);

// The text of one cell. Error records: name and track, the first 40 characters of the message in
// "Dur", "—" in every further column. Measured records: the column's format, "—" for a missing or
// NaN value.
QString cell_text(const LoudnessResult& result, ReportColumn column);

enum class Judgement { None, Pass, Fail };

// The colour class of one cell: None for error records, NaN values and uncoloured columns.
Judgement cell_judgement(const LoudnessResult& result, ReportColumn column);

// The tooltip of one cell: the dialog-gated description on "DG LUFS" when it is not empty.
QString cell_tooltip(const LoudnessResult& result, ReportColumn column);

// "Done — 3 clip(s) analysed." or "Done — 3 clips analysed, 1 error(s)."
QString completion_text(int results, int errors);

}  // namespace velmor
