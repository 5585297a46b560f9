// A loudness analysis as CSV for a spreadsheet or a delivery log: one header row, then one row per
// clip in the results' order (the report table's order) with its measured values and, per
// standard, its verdict and the gain to that standard's target. The same writer serves the report
// dialog's "Export CSV…" and velmor-measure --csv, so both files read alike.
//
// The file is UTF-8 without a byte-order mark, with RFC 4180 quoting and CR LF line ends (as the
// sort's transfer manifest). Numbers use "." as the decimal point whatever the locale; values in
// dB, LUFS, LU and seconds are written with exactly two decimals, trailing zeros kept ("-23.00"),
// so a column reads evenly and nothing is rounded beyond 0.01. A value that was not measured (NaN,
// or the infinite loudness of silence) is an empty field. An error record has its name, track,
// file and error text and every other field empty.
//
// Text fields (name, track, file, error, and the standards' codes in the header) that begin with
// "=", "+", "-", "@", a tab or a carriage return get a leading apostrophe: a spreadsheet would
// otherwise run them as a formula. Numeric fields are never guarded: "-23.00" is a number.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <string>
#include <vector>

#include "velmor/loudness/delivery_standards.h"
#include "velmor/loudness/loudness_result.h"

namespace velmor {

// The fixed columns, before the two per standard ("<CODE>" and "<CODE>_gain_db").
extern const std::vector<std::string> LOUDNESS_CSV_COLUMNS;

// The whole file. Each standard adds "<CODE>" (pass, fail or undetermined, from judge_standard)
// and "<CODE>_gain_db" (its gain, empty when there is none). bit_depth is the sample width in bits,
// or for a format without one its name ("32-bit float", "ULAW"), empty when unknown.
std::string loudness_csv(const QList<LoudnessResult>& results,
                         const std::vector<DeliveryStandard>& standards);

// Writes loudness_csv(...) to `path` atomically (a temporary file in the same folder, renamed over
// the old one). Throws velmor::Error with a readable reason; an existing file is then unchanged.
void write_loudness_csv(const QString& path, const QList<LoudnessResult>& results,
                        const std::vector<DeliveryStandard>& standards);

// "<session> Loudness Report <yyyy-mm-dd>.csv", the name the save dialog proposes (cleaned as the
// PDF's, see report_file_name.h).
QString proposed_csv_name(const QString& session_name, const QDate& day);

}  // namespace velmor
