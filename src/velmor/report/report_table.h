// The results table of a loudness analysis as plain data: which columns are shown, the text of
// each cell and whether a value meets the table's fixed limits. The limits are the house targets
// the table is coloured by (EBU R128 loudness, streaming dialogue loudness, -1 dBTP, 85 dB Leq(m)),
// whatever standards the analysis was run for; the verdict columns, one per standard the analysis
// was judged against, say how each clip fares against each of those standards.
#pragma once

#include <QString>
#include <vector>

#include "velmor/loudness/analysis_opts.h"
#include "velmor/loudness/delivery_standards.h"
#include "velmor/loudness/loudness_result.h"

namespace velmor {

enum class ReportColumn {
    Clip,
    Track,
    Dur,
    Format,
    Lufs,
    DialogLufs,
    TruePeak,
    Lra,
    MaxMomentary,
    MaxShortTerm,
    Leqm,
    Dialnorm,
    Clips,
    Verdict,
};

struct ColumnDef {
    ReportColumn column;
    std::string header;
    bool centred;
    // Verdict columns: the index of their standard in the table's standards.
    int standard = -1;
};

// Every fixed column in table order ("Max M" and "Max S" after "LRA").
extern const std::vector<ColumnDef> COLS;

// The standards the analysis is judged against in the table: those of the options'
// enabled_standards, in display order (the built-ins, then the custom specs in effect); every
// standard when the list is absent or empty, as the PDF report does.
std::vector<DeliveryStandard> verdict_standards(const AnalysisOptions& analysis_opts);

// COLS less "DG LUFS" when the options' run_di is false and less "Leq(m)" when run_leqm is false,
// then one verdict column per standard, headed by its short code.
std::vector<ColumnDef> active_columns(const AnalysisOptions& analysis_opts,
                                      const std::vector<DeliveryStandard>& standards);

// The text of one fixed cell. Error records: name and track, the first 40 characters of the
// message in "Dur", "—" in every further column. Measured records: the column's format, "—" for a
// missing or NaN value.
QString cell_text(const LoudnessResult& result, ReportColumn column);

// Open: an undetermined verdict (muted, neither pass nor fail colours).
enum class Judgement { None, Pass, Fail, Open };

// The colour class of one fixed cell: None for error records, NaN values and uncoloured columns.
Judgement cell_judgement(const LoudnessResult& result, ReportColumn column);

// The tooltip of one cell: the dialog-gated description on "DG LUFS" when it is not empty.
QString cell_tooltip(const LoudnessResult& result, ReportColumn column);

// A verdict cell of a measured record: "PASS", "FAIL" or "?" (undetermined), so the outcome reads
// without its colour. Error records have no verdict; their cells show "—".
QString verdict_text(const Verdict& verdict);
Judgement verdict_judgement(const Verdict& verdict);

// The reason and the gain of a verdict, for its cell's tooltip: "integrated −21.4 LUFS above
// −22.0; gain −1.6 dB, true peak after −2.3 dBTP". A pass has the gain part only, a verdict
// without a gain the reason only; "" when there is neither.
QString verdict_tooltip(const Verdict& verdict);

// The tooltip of a verdict column's header: "EBU R128: −24.0 to −22.0 LUFS, TP ≤ −1.0 dBTP, LRA ≤
// 20.0 LU".
QString verdict_header_tooltip(const DeliveryStandard& standard);

// The line under the table naming the fixed limits its colours show, for the coloured columns
// among `columns`: "Colours: LUFS I −24.0 to −22.0 LUFS (EBU R128) · …".
QString colour_limits_text(const std::vector<ColumnDef>& columns);

// "Done — 3 clip(s) analysed." or "Done — 3 clips analysed, 1 error(s)."
QString completion_text(int results, int errors);

}  // namespace velmor
