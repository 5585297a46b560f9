// The CSV writer: fields, numbers and the formula guard.
#include "velmor/report/loudness_csv.h"

#include <QByteArray>
#include <cmath>

#include "common/text.h"
#include "settings/json_file.h"
#include "velmor/loudness/result_text.h"
#include "velmor/report/report_file_name.h"

namespace velmor {

namespace {

// A text field: valid UTF-8, guarded against formulas, quoted where RFC 4180 needs it.
std::string text_field(const std::string& value) { return text::spreadsheet_csv_field(value); }

// Two decimals with "." whatever the locale (QString::number never uses one); empty when not a
// finite number. "-0.00" is written "0.00".
std::string number_field(double value) {
    // The finite check comes first because QString::number would otherwise write "nan" or "inf"
    // into the column.
    if (!std::isfinite(value)) return {};
    std::string text = QString::number(value, 'f', 2).toStdString();
    // The sign survives rounding: -0.004 formats as "-0.00" and becomes "0.00", while -0.006
    // formats as "-0.01" and stays.
    if (text == "-0.00") text = "0.00";
    return text;
}

std::string number_field(const std::optional<double>& value) {
    return value ? number_field(*value) : std::string();
}

// The caller decides what counts as known, so a real zero can still be written as "0" while a
// missing value leaves the field empty.
std::string count_field(long long value, bool known) { return known ? std::to_string(value) : std::string(); }

// A positive bit depth wins, so 24 gives "24". Otherwise the sample format's name is used,
// CSV-quoted because it is text, and a result with no encoding either gives an empty field.
std::string bit_depth_field(const LoudnessResult& r) {
    if (r.bit_depth > 0) return std::to_string(r.bit_depth);
    if (r.encoding.empty()) return {};
    return text::csv_field(sample_format_text(r, ""));
}

}  // namespace

// The order is a contract with loudness_csv, which fills its rows by position: a column added or
// moved here needs the same change there. "error" must stay last, because an error row is padded
// up to it.
const std::vector<std::string> LOUDNESS_CSV_COLUMNS = {
    "name",           "track", "file",        "duration_s",    "sample_rate", "bit_depth",
    "channels",       "lufs",  "dialog_lufs", "lra",           "true_peak",   "max_momentary",
    "max_short_term", "leqm",  "dialnorm",    "digital_clips", "error",
};

// Header and rows are built by position, so each row must have the 17 fixed fields plus two per
// standard, in the order of `standards`. With two standards that is 21 fields.
std::string loudness_csv(const QList<LoudnessResult>& results,
                         const std::vector<DeliveryStandard>& standards) {
    std::vector<std::string> header = LOUDNESS_CSV_COLUMNS;
    for (const DeliveryStandard& s : standards) {
        header.push_back(s.code);
        header.push_back(s.code + "_gain_db");
    }
    std::string csv;
    // A custom standard's code is the user's text too.
    for (std::size_t i = 0; i < header.size(); ++i) csv += (i ? "," : "") + text_field(header[i]);
    csv += "\r\n";

    for (const LoudnessResult& r : results) {
        std::vector<std::string> fields = {text_field(r.name), text_field(r.track), text_field(r.file)};
        if (r.is_error()) {
            // Pads the three text fields to 16 with empty ones, so the error text lands in the
            // 17th column, "error". The second resize adds the empty verdict and gain fields,
            // keeping the row as long as the header.
            fields.resize(LOUDNESS_CSV_COLUMNS.size() - 1);
            fields.push_back(text_field(*r.error));
            fields.resize(fields.size() + 2 * standards.size());
        } else {
            // These 14 values follow name, track and file in header order. The closing empty
            // string is the "error" column; without it every verdict would shift one column left.
            fields.insert(fields.end(),
                          {number_field(r.duration), count_field(r.sample_rate, r.sample_rate > 0),
                           bit_depth_field(r), count_field(r.channels, r.channels > 0), number_field(r.lufs),
                           number_field(r.dialog_lufs), number_field(r.lra), number_field(r.true_peak),
                           number_field(r.max_momentary), number_field(r.max_short_term),
                           number_field(r.leqm), count_field(r.dialnorm.value_or(0), r.dialnorm.has_value()),
                           std::to_string(r.clip_count), std::string()});
            for (const DeliveryStandard& s : standards) {
                const Verdict verdict = judge_standard(r, s.spec);
                fields.push_back(verdict_outcome_name(verdict.outcome));
                fields.push_back(number_field(verdict.gain_db));
            }
        }
        std::string row;
        // The fields are joined as they are: text was already quoted when it was added, and
        // quoting it again here would double its quotes.
        for (std::size_t i = 0; i < fields.size(); ++i) row += (i ? "," : "") + fields[i];
        csv += row + "\r\n";
    }
    return csv;
}

void write_loudness_csv(const QString& path, const QList<LoudnessResult>& results,
                        const std::vector<DeliveryStandard>& standards) {
    // The whole text is built in memory before the file is touched.
    write_text_atomically(path, QByteArray::fromStdString(loudness_csv(results, standards)));
}

QString proposed_csv_name(const QString& session_name, const QDate& day) {
    return proposed_report_file_name(session_name, day, QStringLiteral(".csv"));
}

}  // namespace velmor
