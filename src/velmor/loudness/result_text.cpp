// Texts of a loudness record's values.
#include "velmor/loudness/result_text.h"

#include <QString>
#include <cmath>

namespace velmor {

std::string peak_text(double db) {
    // NaN compares false with the silence limit, so without this test it would reach the number
    // formatting.
    if (std::isnan(db)) return "—";
    if (db <= SILENT_PEAK_DB) return SILENT_PEAK_TEXT;
    // QString::number ignores the locale: the separator is always a point.
    return QString::number(db, 'f', 1).toStdString();
}

std::string sample_format_text(const LoudnessResult& r, std::string_view width_unit) {
    // A positive width wins over any encoding name; zero or less falls through.
    if (r.bit_depth > 0) return std::to_string(r.bit_depth) + std::string(width_unit);
    if (r.encoding == "FLOAT") return "32-bit float";
    if (r.encoding == "DOUBLE") return "64-bit float";
    if (!r.encoding.empty()) return r.encoding;
    return "?" + std::string(width_unit);
}

}  // namespace velmor
