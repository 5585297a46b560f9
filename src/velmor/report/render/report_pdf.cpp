// The report's document, built as a story for the page-layout layer and poured onto A4 pages.
#include "velmor/report/render/report_pdf.h"

#include <QBuffer>
#include <QDate>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include "common/error.h"
#include "diagnostics_log/app_info.h"
#include "diagnostics_log/diagnostics_log.h"
#include "velmor/loudness/delivery_standards.h"
#include "velmor/loudness/result_text.h"
#include "velmor/report/render/clip_graph.h"
#include "velmor/report/render/clip_graph_queue.h"
#include "velmor/report/render/page_layout.h"

namespace velmor {

using namespace layout;

namespace {

const Rgb C_CARD = Rgb::hex(0xf4f4f4);
const Rgb C_BORDER = Rgb::hex(0xcccccc);
const Rgb C_ACCENT = Rgb::hex(0x2a5a8a);
const Rgb C_ACCENT_BG = Rgb::hex(0xdce8f4);
const Rgb C_TEXT = Rgb::hex(0x1a1a1a);
const Rgb C_MUTED = Rgb::hex(0x666666);
const Rgb C_PASS_BG = Rgb::hex(0xe6f4e6);
const Rgb C_PASS = Rgb::hex(0x1a6a1a);
const Rgb C_FAIL_BG = Rgb::hex(0xf4e6e6);
const Rgb C_FAIL = Rgb::hex(0x8a1a1a);
const Rgb C_WHITE = Rgb::hex(0xffffff);
const Rgb BADGE_PASS = Rgb::hex(0x55cc66);
const Rgb BADGE_FAIL = Rgb::hex(0xcc5555);
const Rgb BADGE_OPEN = Rgb::hex(0x888888);

// Namespace-scope constants in one source file are initialised from top to bottom, so PAGE has to
// stay above W, which is computed from it.
const PageGeometry PAGE;  // A4, 15 mm margins
// The frame's width in points: 210 − 15 − 15 = 180 mm, about 510.2 pt. Column widths below are
// derived from it so that each full-width table adds up to exactly W.
const double W = PAGE.frame_width();

constexpr double MATRIX_FIXED_COLUMN = 42.0;
// "DIALNORM" in 8 pt Helvetica-Bold is 43.1 pt wide: its column takes that and the cell's 3 pt
// insets on either side, so the heading stays inside its grid lines.
constexpr double MATRIX_DIALNORM_COLUMN = 50.0;
// Leq(m) ceiling in dB, itself still a pass. The metric's colour and the Leq(m) badge both use it,
// so the two agree.
constexpr double LEQM_LIMIT = 85.0;

// A leading of 0 leaves the line height to TextStyle, 1.3 times the size: 10.4 pt for 8 pt text.
// The break_words and min_size fields keep their defaults here; callers that need others set them
// on the returned copy.
TextStyle style(double size, bool bold = false, Rgb color = C_TEXT, Align align = Align::Left,
                double leading = 0) {
    return TextStyle{size, bold, color, align, leading};
}

// Headings and values of fixed width: a word is never split, even where it is a hair too wide
// for its column ("DIALNORM" in 8 pt bold in a 42 pt column).
TextStyle whole_words(TextStyle s) {
    s.break_words = false;
    return s;
}

Rgb range_color(double v, double low, double high) {
    // NaN compares false with everything, so without this test an unmeasured value would come out
    // red. Both ends of the range count as inside, and an open end is passed as an infinity.
    if (std::isnan(v)) return C_TEXT;
    return (v >= low && v <= high) ? C_PASS : C_FAIL;
}
// These fixed ranges colour the metrics table alone and do not follow the standards in effect. The
// PASS and FAIL badges come from _passes_standard, so a figure can be red in a section whose
// badges are green.
Rgb _lufs_color(double v) { return range_color(v, -24.0, -22.0); }
Rgb _dg_color(double v) { return range_color(v, -29.0, -25.0); }
Rgb _tp_color(double v) { return range_color(v, -INFINITY, -1.0); }
Rgb _leqm_color(double v) { return range_color(v, -INFINITY, LEQM_LIMIT); }
Rgb _clip_color(std::int64_t count) { return count > 0 ? C_FAIL : C_PASS; }

std::string dialnorm_text(const LoudnessResult& r) { return r.dialnorm ? std::to_string(*r.dialnorm) : "—"; }

// Whole minutes and two-digit whole seconds, both truncated; "?" without a duration.
std::string duration_text(double seconds) {
    // Tested before the cast below, because converting NaN or an infinity to an integer is
    // undefined.
    if (!std::isfinite(seconds)) return "?";
    // Negative durations are clamped to 0:00. Minutes are not carried into hours: 3725.9 s becomes
    // 3725 whole seconds and prints as "62:05".
    const long long whole = (long long)std::trunc(std::max(seconds, 0.0));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0')).toStdString();
}

// Zero and negative values stand for "not known" here, as in a clip without a sample rate or
// channel count.
std::string number_or_unknown(long long v) { return v > 0 ? std::to_string(v) : "?"; }

std::unique_ptr<Flowable> para(std::string text, TextStyle s) {
    return std::make_unique<Paragraph>(std::move(text), s);
}

// The logo as PNG bytes with its pixel size, or nothing (with the reason in the log) when it is
// missing, undecodable or too large to decode safely.
struct Logo {
    QByteArray png;
    int width = 0, height = 0;
};

// Tries each step in turn and gives up at the first that fails; the caller then sets the title
// without a logo. An empty path, or one that is not a file, returns without a log line; the later
// failures each log a warning.
std::optional<Logo> read_logo(const std::string& path_utf8) {
    if (path_utf8.empty()) return std::nullopt;
    const QString path = QString::fromStdString(path_utf8);
    if (!QFileInfo(path).isFile()) return std::nullopt;
    QImageReader reader(path);
    // The size is asked for before read(), so an oversized picture is turned away without being
    // decoded. One factor is widened to long long first: 50000 × 50000 is 2.5 billion, more than a
    // 32-bit int holds.
    const QSize size = reader.size();
    if (size.isValid() && (long long)size.width() * size.height() > MAX_LOGO_PIXELS) {
        log(QStringLiteral("PDF report: logo left out, %1 × %2 pixels is too large: %3")
                .arg(size.width())
                .arg(size.height())
                .arg(path),
            "warning");
        return std::nullopt;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        log(QStringLiteral("PDF report: logo left out, it could not be read: %1 (%2)")
                .arg(path, reader.errorString()),
            "warning");
        return std::nullopt;
    }
    Logo logo;
    // Pixel counts, taken from the decoded image; logo_draw_size turns them into a size in points.
    logo.width = image.width();
    logo.height = image.height();
    // The picture is encoded again as PNG whatever format the file had, because the Image flowable
    // takes PNG bytes. The buffer writes straight into logo.png.
    QBuffer buffer(&logo.png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        log(QStringLiteral("PDF report: logo left out, it could not be converted: %1").arg(path), "warning");
        return std::nullopt;
    }
    return logo;
}

// Builds the lines as a story of their own so that add_title_block can either pour them onto the
// page or stack them in a cell beside the logo. The session name is the one text from the caller
// that is printed even when empty.
Story title_lines(const std::string& session_name, const ReportOptions& opts) {
    Story lines;
    lines.push_back(para("LOUDNESS REPORT", style(20, true, C_ACCENT)));
    if (!opts.project_name.empty()) lines.push_back(para("Project: " + opts.project_name, style(13, true)));
    lines.push_back(para(session_name, style(13)));
    // The local date at the moment of building, not one from the results, so the same results give
    // a different document on another day.
    lines.push_back(para(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString() +
                             "  ·  Generated by Velmor v" + APP_VERSION,
                         style(8, false, C_MUTED)));
    // The gap belongs to the author's details: it is added only when at least one of the four
    // fields is filled, so an empty block leaves no blank space behind.
    if (!opts.author_name.empty() || !opts.company.empty() || !opts.address.empty() ||
        !opts.contact.empty()) {
        lines.push_back(std::make_unique<Spacer>(3 * MM));
        if (!opts.author_name.empty()) lines.push_back(para("Prepared by:  " + opts.author_name, style(9)));
        if (!opts.company.empty()) lines.push_back(para(opts.company, style(9, true)));
        if (!opts.address.empty()) lines.push_back(para(opts.address, style(8, false, C_MUTED)));
        if (!opts.contact.empty()) lines.push_back(para(opts.contact, style(8, false, C_MUTED)));
    }
    return lines;
}

void add_title_block(Story& story, const std::string& session_name, const ReportOptions& opts) {
    Story lines = title_lines(session_name, opts);
    const std::optional<Logo> logo = read_logo(opts.logo_path);
    // Without a logo the lines become separate pieces of the story. With one they share a single
    // table row, and as a row never splits, logo and title stay on one page.
    if (!logo) {
        for (auto& line : lines) story.push_back(std::move(line));
        return;
    }
    const LogoSize size = logo_draw_size(logo->width, logo->height);
    // The column follows the drawn logo, which is at most 50 mm wide, so the title keeps at least
    // 180 − 56 = 124 mm.
    const double logo_column = size.width + 6 * MM;
    Cell logo_cell;
    logo_cell.content.push_back(std::make_unique<Image>(logo->png, size.width, size.height));
    logo_cell.insets = Insets{0, 0, 0, 8 * MM};
    Cell title_cell;
    title_cell.content = std::move(lines);
    title_cell.insets = Insets{0, 0, 0, 0};
    std::vector<std::vector<Cell>> rows(1);
    // Cells own their flowables through unique_ptr and cannot be copied, which is why rows are
    // filled by moving cells in rather than from a braced list.
    rows[0].push_back(std::move(logo_cell));
    rows[0].push_back(std::move(title_cell));
    story.push_back(std::make_unique<Table>(std::vector<double>{logo_column, W - logo_column},
                                            std::move(rows), TableStyle{}));
}

// "1 clip", "12 clips".
std::string clips_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " clip" : " clips"); }

// Tallies for one standard. Where find_standard knows the key, the three counts add up to the
// number of measured clips.
struct StandardCounts {
    std::string key;
    std::size_t passed = 0, failed = 0, undetermined = 0;
};

// The per-standard counts count a clip once under every standard, while failing and open count it
// once at most for the whole report. The two never overlap, so measured − failing − open is the
// number of clips with neither a failure nor an open verdict.
struct ReportSummary {
    std::vector<StandardCounts> standards;  // in display order
    std::size_t measured = 0, errors = 0;
    std::size_t failing = 0;  // measured clips that fail at least one standard
    std::size_t open = 0;     // measured clips that fail none but cannot be judged against one
};

ReportSummary summarise_report(const std::vector<LoudnessResult>& results,
                               const std::vector<std::string>& standards) {
    ReportSummary summary;
    // Runs parallel to summary.standards: index s means the same standard in both. An unknown key
    // still gets its entry, with an empty spec, so the indices stay aligned and its counts stay at
    // zero.
    std::vector<std::optional<StandardSpec>> specs;
    for (const std::string& key : standards) {
        summary.standards.push_back({key});
        specs.push_back(find_standard(key));
    }
    for (const LoudnessResult& r : results) {
        if (r.is_error()) {
            ++summary.errors;
            continue;
        }
        ++summary.measured;
        // Collected over all the standards before the clip is counted. A clip that fails two
        // standards and is undetermined for a third adds 2 failed and 1 undetermined to the
        // standards' counts, but only 1 to failing and nothing to open.
        bool fails = false, open = false;
        for (std::size_t s = 0; s < specs.size(); ++s) {
            if (!specs[s]) continue;
            switch (judge_standard(r, *specs[s]).outcome) {
                case VerdictOutcome::Pass:
                    ++summary.standards[s].passed;
                    break;
                case VerdictOutcome::Fail:
                    ++summary.standards[s].failed;
                    fails = true;
                    break;
                case VerdictOutcome::Undetermined:
                    ++summary.standards[s].undetermined;
                    open = true;
                    break;
            }
        }
        // Failure outranks an open verdict, which keeps "N more undetermined" in the overall line
        // from counting a failing clip twice.
        if (fails)
            ++summary.failing;
        else if (open)
            ++summary.open;
    }
    return summary;
}

// "All 12 clips pass every standard.", "3 of 12 clips fail at least one standard; 1 more is
// undetermined for at least one." Error records are left out of the count ("of 11 measured clips").
std::string overall_line(const ReportSummary& s) {
    // The cases run from special to general and each relies on those above it. With 12 measured, 1
    // error, 3 failing and 1 open, none of the early returns applies and the result is "3 of 12
    // measured clips fail at least one standard; 1 more is undetermined for at least one."
    if (s.measured == 0) return s.errors == 0 ? "No clips in this report." : "No clip could be measured.";
    // The word "measured" appears only when there were errors, since only then does the number
    // differ from the count of all clips in the report.
    const std::string of = std::to_string(s.measured) + (s.errors > 0 ? " measured" : "") +
                           (s.measured == 1 ? " clip" : " clips");
    if (s.failing == 0 && s.open == 0)
        return s.measured == 1
                   ? std::string(s.errors > 0 ? "The measured clip" : "The clip") + " passes every standard."
                   : "All " + of + " pass every standard.";
    // The case with neither failures nor open verdicts has returned above, so a single clip that
    // is not failing must be the undetermined one.
    if (s.measured == 1)
        return std::string(s.errors > 0 ? "The measured clip" : "The clip") +
               (s.failing ? " fails at least one standard." : " is undetermined for at least one standard.");
    if (s.failing == 0)
        return "No clip fails a standard; " + std::to_string(s.open) + " of " + of +
               (s.open == 1 ? " is" : " are") + " undetermined for at least one.";
    // At least two clips were measured and at least one fails from here on, so the verb depends on
    // the failing count alone.
    std::string line = std::to_string(s.failing) + " of " + of + (s.failing == 1 ? " fails" : " fail") +
                       " at least one standard";
    if (s.open > 0)
        line += "; " + std::to_string(s.open) + " more " + (s.open == 1 ? "is" : "are") +
                " undetermined for at least one";
    return line + ".";
}

// One line per standard in effect: its code, label and limits.
void add_legend(Story& story, const std::vector<std::string>& standards) {
    for (const std::string& key : standards) {
        std::string line = _standard_short_code(key) + " = " + _standard_display_label(key);
        // A key without a spec, or a spec whose limits text is empty, still gets its line, ending
        // after the label without a colon.
        if (const std::optional<StandardSpec> spec = find_standard(key)) {
            const std::string limits = standard_limits_text(*spec);
            if (!limits.empty()) line += ": " + limits;
        }
        story.push_back(para(line, style(7, false, C_MUTED)));
    }
}

// The page 1 summary: per standard, how many measured clips pass, fail or cannot be judged, then
// one line for the whole report. Error records are judged against nothing: they are counted on a
// line of their own.
void add_summary(Story& story, const std::vector<LoudnessResult>& results,
                 const std::vector<std::string>& standards) {
    const ReportSummary summary = summarise_report(results, standards);
    story.push_back(para("SUMMARY", style(10, true, C_ACCENT)));
    story.push_back(std::make_unique<Spacer>(2 * MM));

    constexpr double count_column = 70.0;
    // The label column takes what the three count columns leave: 510.2 − 210 = about 300.2 pt. The
    // row cells below must be pushed in this same order.
    const std::vector<double> widths = {W - 3 * count_column, count_column, count_column, count_column};
    const TextStyle head_left = style(8, true, C_ACCENT);
    const TextStyle head = whole_words(style(8, true, C_ACCENT, Align::Center));
    std::vector<std::vector<Cell>> rows;
    rows.emplace_back();
    rows.back().push_back(text_cell("Standard", head_left, {}, C_ACCENT_BG));
    for (const char* heading : {"Passed", "Failed", "Undetermined"})
        rows.back().push_back(text_cell(heading, head, {}, C_ACCENT_BG));
    for (std::size_t s = 0; s < summary.standards.size(); ++s) {
        const StandardCounts& c = summary.standards[s];
        // Rows alternate between white and grey, starting with white under the heading.
        const Rgb row_bg = s % 2 == 0 ? C_WHITE : C_CARD;
        rows.emplace_back();
        auto& row = rows.back();
        row.push_back(text_cell(_standard_display_label(c.key) + " (" + _standard_short_code(c.key) + ")",
                                style(8), {}, row_bg));
        row.push_back(text_cell(std::to_string(c.passed), style(8, true, C_PASS, Align::Center), {}, row_bg));
        // Red is kept for a count above zero, so a column of zeros does not look like an alarm.
        row.push_back(text_cell(std::to_string(c.failed),
                                style(8, true, c.failed ? C_FAIL : C_TEXT, Align::Center), {}, row_bg));
        row.push_back(
            text_cell(std::to_string(c.undetermined), style(8, false, C_MUTED, Align::Center), {}, row_bg));
    }
    TableStyle table_style;
    table_style.grid = Line{0.4, C_BORDER};
    story.push_back(std::make_unique<Table>(widths, std::move(rows), std::move(table_style)));
    story.push_back(std::make_unique<Spacer>(2 * MM));
    // Red as soon as one clip fails. Green needs at least one measured clip and neither failures
    // nor open verdicts; a report of errors only, or one with undetermined clips but no failing
    // one, stays in the neutral text colour.
    const Rgb overall_color = summary.failing > 0                                           ? C_FAIL
                              : summary.measured > 0 && summary.failing + summary.open == 0 ? C_PASS
                                                                                            : C_TEXT;
    story.push_back(para(overall_line(summary), style(9, true, overall_color)));
    if (summary.errors > 0)
        story.push_back(para(clips_text(summary.errors) + (summary.errors == 1 ? " was" : " were") +
                                 " not measured (\"ERR\", the analysis failed) and " +
                                 (summary.errors == 1 ? "is" : "are") + " counted under no standard.",
                             style(8, false, C_MUTED)));
    story.push_back(std::make_unique<Spacer>(6 * MM));
}

// One row per clip, one column per standard. The widths, the headings and the cells of each row
// are built separately, so all three have to list the same columns in the same order: the clip,
// the standards, LUFS I, the optional DG LUFS and Leq(m), then DIALNORM.
void add_matrix(Story& story, const std::vector<LoudnessResult>& results, const ReportOptions& opts,
                const std::vector<std::string>& standards) {
    story.push_back(para("COMPLIANCE OVERVIEW", style(10, true, C_ACCENT)));
    story.push_back(std::make_unique<Spacer>(2 * MM));
    add_legend(story, standards);
    story.push_back(std::make_unique<Spacer>(2 * MM));

    // The run_di and run_leqm tests here are repeated where the rows are filled; a column added or
    // dropped in one place must change in the other as well.
    std::vector<std::string> fixed = {"LUFS I"};
    if (opts.run_di) fixed.push_back("DG LUFS");
    if (opts.run_leqm) fixed.push_back("Leq(m)");
    fixed.push_back("DIALNORM");

    std::vector<double> widths = {0.24 * W};
    // The standards share what the other columns leave. With both optional columns on, that is
    // 510.2 − 122.5 − 3 × 42 − 50 = about 211.8 pt, so four standards get 52.9 pt each and eight
    // get 26.5 pt. The divisor is at least 1, which avoids a division by zero when there are no
    // standards.
    const double standard_width =
        (W - 0.24 * W - MATRIX_FIXED_COLUMN * double(fixed.size() - 1) - MATRIX_DIALNORM_COLUMN) /
        double(std::max<std::size_t>(standards.size(), 1));
    for (std::size_t i = 0; i < standards.size(); ++i) widths.push_back(standard_width);
    for (std::size_t i = 0; i < fixed.size(); ++i) widths.push_back(MATRIX_FIXED_COLUMN);
    // Overwrites the last fixed width, so DIALNORM has to remain the last column; standard_width
    // above already allows for the difference.
    widths.back() = MATRIX_DIALNORM_COLUMN;

    const TextStyle head_left = style(8, true, C_ACCENT);
    // Many standards make narrow columns: a code set smaller still reads, one run into its
    // neighbour does not.
    TextStyle head = whole_words(style(8, true, C_ACCENT, Align::Center));
    // Headings shrink from 8 pt towards 5 pt as needed, while the height of the heading row stays
    // that of 8 pt text.
    head.min_size = 5.0;
    std::vector<std::vector<Cell>> rows;
    rows.emplace_back();
    rows.back().push_back(text_cell("Clip", head_left, {}, C_ACCENT_BG));
    for (const std::string& key : standards)
        rows.back().push_back(text_cell(_standard_short_code(key), head, {}, C_ACCENT_BG));
    for (const std::string& label : fixed) rows.back().push_back(text_cell(label, head, {}, C_ACCENT_BG));

    for (std::size_t i = 0; i < results.size(); ++i) {
        const LoudnessResult& r = results[i];
        const Rgb row_bg = i % 2 == 0 ? C_WHITE : C_CARD;
        rows.emplace_back();
        auto& row = rows.back();
        // The link's name is built from the clip's index and must match the Anchor made in
        // add_section. An index rather than the clip's name keeps two clips of the same name on
        // separate destinations.
        row.push_back(text_cell(r.name, style(7, false, C_ACCENT, Align::Left, 9), {}, row_bg, VAlign::Middle,
                                "clip_" + std::to_string(i)));
        if (r.is_error()) {
            // An unmeasured clip has nothing to judge, so each column after the name says ERR.
            // Counting up to widths.size() gives the row as many cells as the others, whichever
            // optional columns are on.
            for (std::size_t c = 1; c < widths.size(); ++c)
                row.push_back(text_cell("ERR", style(7, false, C_FAIL, Align::Center), {}, row_bg));
            continue;
        }
        for (const std::string& key : standards) {
            // Three answers: no value means the clip cannot be judged and prints a dash on the
            // row's own background, while true and false get a tinted cell. Testing pass asks
            // whether there is an answer, *pass which one it is.
            const std::optional<bool> pass = _passes_standard(r, *find_standard(key));
            if (!pass)
                row.push_back(text_cell("—", style(8, false, C_MUTED, Align::Center), {}, row_bg));
            else if (*pass)
                row.push_back(text_cell("✓", style(8, true, C_PASS, Align::Center), {}, C_PASS_BG));
            else
                row.push_back(text_cell("✗", style(8, true, C_FAIL, Align::Center), {}, C_FAIL_BG));
        }
        row.push_back(text_cell(_fmt(r.lufs, " LUFS"), style(7, false, C_ACCENT, Align::Center), {}, row_bg));
        if (opts.run_di)
            row.push_back(
                text_cell(_fmt(r.dialog_lufs), style(7, false, C_ACCENT, Align::Center), {}, row_bg));
        if (opts.run_leqm)
            row.push_back(
                text_cell(_fmt(r.leqm, " dB"), style(7, false, C_ACCENT, Align::Center), {}, row_bg));
        row.push_back(text_cell(dialnorm_text(r), style(7, false, C_TEXT, Align::Center), {}, row_bg));
    }
    TableStyle table_style;
    table_style.grid = Line{0.4, C_BORDER};
    // The heading row is drawn again on each page the table runs on to, so a long list of clips
    // stays readable.
    table_style.repeat_rows = 1;
    story.push_back(std::make_unique<Table>(std::move(widths), std::move(rows), std::move(table_style)));
    // Starts the clip sections on a fresh page. Without the matrix there is no break, and they
    // follow the summary directly.
    story.push_back(std::make_unique<PageBreak>());
}

// One paragraph of coloured runs, such as "A: PASS  |  B: FAIL". Returns null when there is
// nothing to show, that is with no standards and no Leq(m) verdict; the caller then leaves out the
// gap below as well.
std::unique_ptr<Flowable> badges(const LoudnessResult& r, const ReportOptions& opts,
                                 const std::vector<std::string>& standards) {
    std::vector<TextRun> runs;
    auto add = [&](std::string text, Rgb color) {
        // The separator goes in front of each badge but the first, so none is left hanging at the
        // end.
        if (!runs.empty()) runs.push_back({"  |  ", C_MUTED});
        runs.push_back({std::move(text), color});
    };
    for (const std::string& key : standards) {
        const std::optional<bool> pass = _passes_standard(r, *find_standard(key));
        const std::string label = _standard_display_label(key);
        if (!pass)
            add(label + ": —", BADGE_OPEN);
        else
            add(label + (*pass ? ": PASS" : ": FAIL"), *pass ? BADGE_PASS : BADGE_FAIL);
    }
    // A NaN or infinite Leq(m) gets no badge at all, unlike a standard that cannot be judged,
    // which shows a dash. Exactly 85.0 passes.
    if (opts.run_leqm && std::isfinite(r.leqm))
        add(r.leqm <= LEQM_LIMIT ? "Leq(m): PASS" : "Leq(m): FAIL",
            r.leqm <= LEQM_LIMIT ? BADGE_PASS : BADGE_FAIL);
    if (runs.empty()) return nullptr;
    return std::make_unique<Paragraph>(std::move(runs), style(7, false, C_TEXT, Align::Left, 9));
}

// Gathers the parts first and joins them afterwards, so that a missing start timecode leaves no
// doubled separator. An empty track reads "Track: ?" and a sample rate of 0 reads "?Hz".
std::string info_line(const LoudnessResult& r) {
    std::vector<std::string> parts;
    parts.push_back("Track: " + (r.track.empty() ? std::string("?") : r.track));
    if (!r.start_tc.empty()) parts.push_back(r.start_tc);
    parts.push_back("Dur: " + duration_text(r.duration));
    parts.push_back(number_or_unknown(r.sample_rate) + "Hz/" + sample_format_text(r, "bit") + "/" +
                    number_or_unknown(r.channels) + " ch");
    std::string line;
    for (const std::string& part : parts) line += (line.empty() ? "" : "  ·  ") + part;
    return line;
}

// Two rows in equal columns filling wi points: the values above, their labels below. Five metrics
// are fixed and two depend on the options, so with wi at about 494.2 pt a column is 98.8 pt wide
// for five metrics and 70.6 pt for seven.
std::unique_ptr<Flowable> metrics_table(const LoudnessResult& r, const ReportOptions& opts, double wi) {
    struct Metric {
        std::string label, value;
        Rgb color;
    };
    std::vector<Metric> metrics;
    metrics.push_back({"INT LUFS", _fmt(r.lufs), _lufs_color(r.lufs)});
    if (opts.run_di) metrics.push_back({"DG LUFS", _fmt(r.dialog_lufs), _dg_color(r.dialog_lufs)});
    metrics.push_back({"dBTP", _fmt(r.true_peak), _tp_color(r.true_peak)});
    metrics.push_back({"LRA LU", _fmt(r.lra), C_TEXT});
    if (opts.run_leqm) metrics.push_back({"Leq(m) dB SPL", _fmt(r.leqm), _leqm_color(r.leqm)});
    metrics.push_back({"DIALNORM", dialnorm_text(r), C_TEXT});
    metrics.push_back({"DIGITAL CLIPS", std::to_string(r.clip_count), _clip_color(r.clip_count)});

    const Insets insets{6, 6, 6, 6};
    std::vector<std::vector<Cell>> rows(2);
    // Both rows are filled in the same pass, which keeps each label under its own value.
    for (const Metric& m : metrics) {
        rows[0].push_back(
            text_cell(m.value, whole_words(style(14, true, m.color, Align::Center)), insets, C_CARD));
        rows[1].push_back(
            text_cell(m.label, whole_words(style(7, false, C_MUTED, Align::Center)), insets, C_CARD));
    }
    TableStyle table_style;
    table_style.grid = Line{0.4, C_BORDER};
    return std::make_unique<Table>(std::vector<double>(metrics.size(), wi / double(metrics.size())),
                                   std::move(rows), std::move(table_style));
}

std::string channel_peaks_line(const LoudnessResult& r) {
    std::string line = "Channel peaks:  ";
    // Pairs peaks with labels by position and stops at the shorter list: six peaks with two labels
    // print two entries.
    const std::size_t n = std::min(r.ch_peaks_db.size(), r.ch_labels.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) line += "  ";
        line += r.ch_labels[i] + ": " + peak_text(r.ch_peaks_db[i]);
    }
    return line;
}

// "+1.6", "−2.3", "0.0": a gain, or a level above full scale, reads with its sign.
std::string plus_signed_text(double db) {
    const std::string text = signed_text(db);
    // Compares the printed text as well as the number, so a tiny positive gain that signed_text
    // shows as "0.0" does not become "+0.0".
    return db > 0 && text != "0.0" ? "+" + text : text;
}

// Under the metrics: the highest momentary and short-term loudness, then one line for each
// standard the clip fails (why, the gain to the standard's target and the true peak after it) or
// cannot be judged against (why).
void add_section_verdicts(Story& inner, const LoudnessResult& r, const std::vector<std::string>& standards) {
    inner.push_back(std::make_unique<Spacer>(2 * MM));
    inner.push_back(para("Max momentary: " + _fmt(r.max_momentary, " LUFS") +
                             "  ·  Max short-term: " + _fmt(r.max_short_term, " LUFS"),
                         style(8)));
    for (const std::string& key : standards) {
        const std::optional<StandardSpec> spec = find_standard(key);
        if (!spec) continue;
        const Verdict v = judge_standard(r, *spec);
        const std::string code = _standard_short_code(key);
        if (v.outcome == VerdictOutcome::Undetermined) {
            inner.push_back(para(code + ": undetermined, " + v.reason, style(8, false, C_MUTED)));
            continue;
        }
        // A standard the clip passes needs no explanation here; its badge at the top of the
        // section says so.
        if (v.outcome != VerdictOutcome::Fail) continue;
        // A run without a colour of its own takes the paragraph's, so only the reason at the end
        // stands out in red.
        std::vector<TextRun> runs = {{code + ": ", std::nullopt}};
        // The gain, and the peak after it, may each be absent. Without a gain the line goes
        // straight from the standard's code to the reason.
        if (v.gain_db) {
            std::string fix = "gain " + plus_signed_text(*v.gain_db) + " dB";
            if (v.true_peak_after_gain) {
                fix += " → true peak " + plus_signed_text(*v.true_peak_after_gain) + " dBTP";
                // Gain alone is not enough when it lifts the peak past the standard's ceiling.
                // With a limit of −1.0 and a peak of −0.5 after a gain of 5, the text reads "gain
                // +5.0 dB → true peak −0.5 dBTP, above −1.0: needs a limiter". A peak exactly on
                // the limit adds nothing.
                if (spec->tp_max && *v.true_peak_after_gain > *spec->tp_max)
                    fix += ", above " + signed_text(*spec->tp_max) + ": needs a limiter";
            }
            runs.push_back({fix + "  ·  ", std::nullopt});
        }
        runs.push_back({v.reason, C_FAIL});
        inner.push_back(std::make_unique<Paragraph>(std::move(runs), style(8)));
    }
}

// Serves two moments: add_section places it directly when a graph cannot be queued, and
// RasterImage calls it when the picture fails later, as it is drawn.
std::unique_ptr<Flowable> graph_notice(const std::string& message) {
    return para("(graph unavailable: " + message + ")", style(8, false, C_FAIL));
}

// Adds exactly two pieces to the story, a gap and a block holding the whole section. The content
// is first collected in inner and then becomes the lower cell of a framed one-column table. A
// failed clip gets its info line and the error message instead of badges, metrics and graph.
void add_section(Story& story, const LoudnessResult& r, std::size_t index, const ReportOptions& opts,
                 const std::vector<std::string>& standards, ClipGraphQueue& graphs) {
    // The body cell's left and right insets are 8 pt each; changing them below means changing the
    // 16 here, or the metrics and the graph no longer fit the cell.
    const double wi = W - 16.0;
    Story inner;
    if (!r.is_error()) {
        if (auto b = badges(r, opts, standards)) {
            inner.push_back(std::move(b));
            inner.push_back(std::make_unique<Spacer>(2 * MM));
        }
    }
    if (opts.include_paths && !r.file.empty()) inner.push_back(para(r.file, style(7, false, C_MUTED)));
    inner.push_back(para(info_line(r), style(8, false, C_MUTED)));
    if (r.is_error()) {
        inner.push_back(std::make_unique<Spacer>(2 * MM));
        inner.push_back(para("Analysis failed: " + *r.error, style(9, false, C_FAIL)));
    } else {
        inner.push_back(std::make_unique<Spacer>(3 * MM));
        inner.push_back(metrics_table(r, opts, wi));
        add_section_verdicts(inner, r, standards);
        inner.push_back(std::make_unique<Spacer>(3 * MM));
        if (opts.include_graphs) {
            const bool include_st = opts.include_st;
            // An exception from the check or from queueing puts a short text notice in place of
            // the graph, and the report goes on. A failure while the picture is being drawn comes
            // too late for that: the box keeps its height and the notice is drawn at its top.
            try {
                check_clip_graph(r);
                // The height is settled now, before the picture exists, because the pages are laid
                // out from it: 55 mm with the short-term panel, 35 mm without.
                const double height = graph_has_st_panel(r, include_st) ? 55 * MM : 35 * MM;
                // Drawn on the pool while the pages before it are laid out, taken when it is placed.
                const std::size_t graph = graphs.add(r, include_st);
                // The lambda holds the queue by reference and the graph's number by value, and
                // runs only when the flowable is drawn, so the queue must still be alive at that
                // point.
                inner.push_back(std::make_unique<RasterImage>([&graphs, graph] { return graphs.take(graph); },
                                                              wi, height, graph_notice));
            } catch (const std::exception& e) {
                inner.push_back(graph_notice(e.what()));
            }
        }
        if (opts.include_ch_peaks && !r.ch_peaks_db.empty() && !r.ch_labels.empty()) {
            inner.push_back(std::make_unique<Spacer>(2 * MM));
            inner.push_back(para(channel_peaks_line(r), style(7, false, C_MUTED)));
        }
    }

    std::vector<std::vector<Cell>> rows(2);
    rows[0].push_back(
        text_cell(r.name, style(11, true, C_ACCENT), Insets{8, 8, 10, 10}, C_ACCENT_BG, VAlign::Top));
    Cell body;
    body.content = std::move(inner);
    body.insets = Insets{6, 8, 8, 8};
    rows[1].push_back(std::move(body));
    TableStyle frame;
    frame.box = Line{0.8, C_BORDER};
    // Row 0 is the bar with the clip's name; this line divides it from the body.
    frame.line_below.push_back({0, Line{0.5, C_BORDER}});

    Story block;
    // The anchor takes no height and sits in the same block as the table, so a link from the
    // matrix lands on the page where the section really is. Placed outside the block, it could
    // stay behind at the foot of the page before.
    block.push_back(std::make_unique<Anchor>("clip_" + std::to_string(index)));
    block.push_back(std::make_unique<Table>(std::vector<double>{W}, std::move(rows), std::move(frame)));
    // Kept out of the block so that it can be dropped when the section starts a page; inside, it
    // would push the frame down.
    story.push_back(std::make_unique<Spacer>(4 * MM));
    story.push_back(std::make_unique<KeepTogether>(std::move(block)));
}

// "Page 3 of 12" at the right of the bottom margin.
Story page_footer(int page, int pages) {
    Story footer;
    footer.push_back(para("Page " + std::to_string(page) + " of " + std::to_string(pages),
                          style(7, false, C_MUTED, Align::Right)));
    return footer;
}

}  // namespace

// Walks the list of known standards rather than the caller's, so the result follows the display
// order, and unknown or repeated keys in the options fall away. No selection and an empty
// selection both mean every standard. As each key returned is a known one, add_matrix and badges
// dereference find_standard without testing it.
std::vector<std::string> standards_in_effect(const ReportOptions& opts) {
    std::vector<std::string> keys;
    // Also protects the loop: when the option is unset, all is true and the search through
    // enabled_standards is never evaluated.
    const bool all = !opts.enabled_standards || opts.enabled_standards->empty();
    for (const std::string& key : delivery_standard_keys())
        if (all || std::find(opts.enabled_standards->begin(), opts.enabled_standards->end(), key) !=
                       opts.enabled_standards->end())
            keys.push_back(key);
    return keys;
}

std::string _fmt(double value, const std::string& unit, int decimals) {
    // The dash stands alone, without the unit. Only NaN is caught; an infinite value is printed as
    // such, followed by its unit.
    if (std::isnan(value)) return "—";
    return QString::number(value, 'f', decimals).toStdString() + unit;
}

// Fits the logo into 50 × 30 mm (141.7 × 85.0 pt) with its proportions kept, taking one pixel as
// one point at most, so a small logo is never enlarged: 60 × 40 pixels stay 60 × 40 pt.
LogoSize logo_draw_size(int pixel_width, int pixel_height) {
    double w = std::min(double(pixel_width), 50 * MM);
    double h = std::min(double(pixel_height), 30 * MM);
    const double aspect = double(pixel_width) / double(std::max(pixel_height, 1));
    // Shrinks whichever side is too long for the picture's shape. At 400 × 100 pixels the box is
    // 141.7 × 85.0 and the aspect 4, so the height drops to 35.4; at 100 × 400 the box is 100 ×
    // 85.0 and the aspect 0.25, so the width drops to 21.3. Testing h first avoids dividing by
    // zero.
    if (h > 0 && w / h > aspect)
        w = h * aspect;
    else
        h = w / aspect;
    return {w, h};
}

// Builds the whole story first and lays it out at the end. Graphs are queued while the sections
// are added and collected when render_pdf draws them, so their work overlaps with the layout.
QByteArray report_pdf_bytes(const std::vector<LoudnessResult>& results, const std::string& session_name,
                            const ReportOptions& opts_in, const ReportProgress& progress) {
    ReportOptions opts = opts_in;
    // The short-term panel is part of the graph, so it means nothing without one. The change is
    // made to the local copy and the caller's options stay as they were.
    if (!opts.include_graphs) opts.include_st = false;
    const std::vector<std::string> standards = standards_in_effect(opts);

    ClipGraphQueue graphs;  // outlives the story, whose graphs it draws
    Story story;
    add_title_block(story, session_name, opts);
    story.push_back(std::make_unique<Spacer>(8 * MM));
    add_summary(story, results, standards);
    if (opts.include_matrix) add_matrix(story, results, opts, standards);
    std::vector<std::size_t> section_ends;  // story length after each section
    for (std::size_t i = 0; i < results.size(); ++i) {
        add_section(story, results[i], i, opts, standards, graphs);
        // Taken after each section, so the entries rise steadily and can be searched by halving.
        section_ends.push_back(story.size());
    }
    StoryProgress placed;
    if (progress)
        placed = [&](std::size_t pieces) {
            // Turns pieces placed into clips finished by counting the section ends that are not
            // above pieces. With ends at 12, 14 and 16, 11 pieces give 0 clips, 13 give 1 and 14
            // give 2, so the title and summary count as no clip.
            const auto done = std::upper_bound(section_ends.begin(), section_ends.end(), pieces);
            progress(int(done - section_ends.begin()), int(results.size()));
        };
    return render_pdf(story, PAGE, "Loudness Report — " + session_name, page_footer, placed);
}

void generate_report_pdf(const std::vector<LoudnessResult>& results, const QString& output_path,
                         const std::string& session_name, const ReportOptions& opts,
                         const ReportProgress& progress) {
    // The document is finished in memory before the target is opened, so a cancel or a layout
    // error thrown from here leaves any existing file untouched.
    const QByteArray pdf = report_pdf_bytes(results, session_name, opts, progress);
    // Written beside the target and renamed over it: a failed write leaves the old file alone.
    QSaveFile file(output_path);
    // Unbuffered: Qt 6.4's QSaveFile would commit a buffered file whose last flush was cut short
    // by a full disk.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("Cannot write %1: %2").arg(output_path, file.errorString()).toStdString());
    // A short count is a failure too, even when the device reports no error; the message then
    // names a full disk.
    if (file.write(pdf) != pdf.size()) {
        const QString reason =
            file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("the disk is full");
        // Drops the temporary file so that the target is not replaced. The reason is read
        // beforehand, while the error still describes the failed write.
        file.cancelWriting();
        throw Error(QStringLiteral("Cannot write %1: %2").arg(output_path, reason).toStdString());
    }
    // Only here does the new report take the target's place; until then a reader of that path sees
    // the old file or none.
    if (!file.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(output_path, file.errorString()).toStdString());
}

}  // namespace velmor
