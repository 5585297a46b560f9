// Reading the text log of ffmpeg's ebur128 filter: integrated loudness, loudness range, the
// short-term series and the highest momentary and short-term loudness. (The true peak is measured by our own meter, see true_peak.h.)
// The log is read line by line, so a long clip's log (about 5 MB per hour of audio) never sits in
// memory whole.
#pragma once

#include <QString>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace velmor {

struct EbuR128Measurement {
    double lufs;       // integrated loudness, LUFS; NaN when the summary lacks it
    double lra;        // loudness range, LU; NaN when missing
    std::vector<std::pair<double, double>> st_data;  // (seconds, short-term LUFS), log order
    // The highest momentary (400 ms) and short-term (3 s) loudness over the blocks whose window
    // is complete, LUFS; NaN when the log has no such block (a clip shorter than the window).
    double max_momentary = std::numeric_limits<double>::quiet_NaN();
    double max_short_term = std::numeric_limits<double>::quiet_NaN();
};

class Ebur128LogParser {
public:
    // One line of the log, without its line feed.
    void add_line(const QString& line);

    bool has_summary() const { return has_summary_; }

    // The beginning of the log (up to 64 KiB), for failure messages.
    const QString& head() const { return head_; }

    // The values from the text after the last "Summary:" (NaN where a pattern does not match),
    // and the series from every per-block line. Throws velmor::Error when a matched summary
    // value is not a number ("could not convert string to float: '1.2.3'").
    EbuR128Measurement result() const;

private:
    bool has_summary_ = false;
    // First match of the integrated and range patterns since the last "Summary:".
    std::optional<QString> lufs_text_, lra_text_;
    QString head_;
    std::vector<std::pair<double, double>> st_data_;
    double max_momentary_ = std::numeric_limits<double>::quiet_NaN();
    double max_short_term_ = std::numeric_limits<double>::quiet_NaN();
};

// The same for a whole log in memory.
EbuR128Measurement parse_ebur128_log(const QString& log);

}  // namespace velmor
