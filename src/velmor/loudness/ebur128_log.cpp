// ebur128 log parsing. The filter name in front of each line carries a pointer that changes from
// run to run ("[Parsed_ebur128_0 @ 0x55...]"), so nothing here anchors on it. The patterns are
// matched line by line, which finds what matching them over the whole text finds because ffmpeg
// never breaks a line inside a field. Only the first summary match after the latest "Summary:"
// is kept: with a filter graph ffmpeg also prints an empty summary of a probe instance before the
// first block, and keeping the text after it would mean keeping the whole log.
#include "velmor/loudness/ebur128_log.h"

#include <QRegularExpression>
#include <cmath>
#include <optional>

#include "common/error.h"
#include "velmor/loudness/loudness_result.h"

namespace velmor {

namespace {

constexpr qsizetype kHeadChars = 64 * 1024;

// The matched text is a run of digits, "." and "-"; "1.2.3" or "-" are not numbers.
std::optional<double> to_number(QStringView text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// The captured number of the first match of `pattern` in `text`.
std::optional<QString> first_capture(const QRegularExpression& pattern, const QString& text) {
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

double summary_value(const std::optional<QString>& text) {
    if (!text) return kNaN;
    if (auto v = to_number(*text)) return *v;
    throw Error("could not convert string to float: '" + text->toStdString() + "'");
}

const QRegularExpression& lufs_pattern() {
    static const QRegularExpression p(QStringLiteral(R"(I:\s+([-\d.]+)\s+LUFS)"));
    return p;
}
const QRegularExpression& lra_pattern() {
    static const QRegularExpression p(QStringLiteral(R"(LRA:\s+([-\d.]+)\s+LU)"));
    return p;
}

// ffmpeg stamps a block with its end ("t: 0.399977" ends the first whole 400 ms) and prints its
// floor of −120.7 until a window is full, so a block counts once its time reaches the window.
constexpr double kMomentaryWindow = 0.4, kShortTermWindow = 3.0, kStampSlack = 0.001;

void keep_max(double& max, double value) {
    if (std::isnan(max) || value > max) max = value;
}

}  // namespace

void Ebur128LogParser::add_line(const QString& line) {
    static const QRegularExpression kShortTerm(QStringLiteral(R"(t:\s*([\d.]+)[^\n]*\bS:\s*([-\d.]+))"));
    static const QRegularExpression kMomentary(QStringLiteral(R"(\bM:\s*([-\d.]+)\s+S:)"));
    static const QRegularExpression kBlockTime(QStringLiteral(R"(\bt:\s*([\d.]+))"));
    static const QString kSummary = QStringLiteral("Summary:");

    if (head_.size() < kHeadChars) head_ += line.left(kHeadChars - head_.size()) + QLatin1Char('\n');
    QString summary_part;
    if (const qsizetype at = line.lastIndexOf(kSummary); at >= 0) {
        has_summary_ = true;
        lufs_text_.reset();
        lra_text_.reset();
        summary_part = line.mid(at);
    } else if (has_summary_) {
        summary_part = line;
    }
    if (has_summary_) {
        if (!lufs_text_) lufs_text_ = first_capture(lufs_pattern(), summary_part);
        if (!lra_text_) lra_text_ = first_capture(lra_pattern(), summary_part);
    }
    for (auto it = kShortTerm.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto t = to_number(match.capturedView(1));
        const auto s = to_number(match.capturedView(2));
        if (!t || !s) continue;
        st_data_.emplace_back(*t, *s);
        if (*t + kStampSlack >= kShortTermWindow) keep_max(max_short_term_, *s);
    }
    // The momentary value, read on its own: a block whose S is "-inf" still has one.
    if (const QRegularExpressionMatch momentary = kMomentary.match(line); momentary.hasMatch()) {
        const QRegularExpressionMatch stamp = kBlockTime.match(line);
        const auto t = stamp.hasMatch() ? to_number(stamp.capturedView(1)) : std::nullopt;
        const auto m = to_number(momentary.capturedView(1));
        if (t && m && *t + kStampSlack >= kMomentaryWindow) keep_max(max_momentary_, *m);
    }
}

EbuR128Measurement Ebur128LogParser::result() const {
    EbuR128Measurement m{kNaN, kNaN, st_data_, max_momentary_, max_short_term_};
    m.lufs = summary_value(lufs_text_);
    m.lra = summary_value(lra_text_);
    return m;
}

EbuR128Measurement parse_ebur128_log(const QString& log) {
    Ebur128LogParser parser;
    for (const QString& line : log.split(QLatin1Char('\n'))) parser.add_line(line);
    return parser.result();
}

}  // namespace velmor
