// Cell texts and colour classes of the results table.
#include "velmor/report/report_table.h"

#include <QList>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "velmor/loudness/result_text.h"

namespace velmor {

namespace {

// Turns loudness results and verdicts into cell texts, colour classes and tooltips, without
// touching a widget. verdict_standards picks the standards and active_columns builds the column
// list from them; each verdict column holds an index into that same vector, so the two must be
// kept together and in the same order. Fixed columns are served by the functions that take a
// LoudnessResult, verdict columns by those that take a Verdict. The limits that decide the colours
// also feed the explanatory line from colour_limits_text.
const QString DASH = QStringLiteral("—");

// NaN and both infinities become the dash, so silence with a loudness of minus infinity does not
// print as "-inf".
QString one_decimal(double value) { return std::isfinite(value) ? QString::number(value, 'f', 1) : DASH; }

// Minutes are not carried into hours: 125.9 seconds gives "2:05" and 3725 seconds gives "62:05".
QString duration_text(double seconds) {
    // Has to come before the cast, because converting NaN or infinity to an integer is undefined
    // behaviour.
    if (!std::isfinite(seconds) || seconds < 0) return DASH;
    const auto whole = static_cast<long long>(seconds);  // truncated
    return QString::number(whole / 60) + QLatin1Char(':') +
           QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// An unknown rate or channel count, stored as zero or less, shows as "?" while the other parts
// stay readable, as in "48000 / … / ?ch".
QString format_text(const LoudnessResult& r) {
    const auto part = [](int value) { return value > 0 ? QString::number(value) : QStringLiteral("?"); };
    return part(r.sample_rate) + QStringLiteral(" / ") + QString::fromStdString(sample_format_text(r, "b")) +
           QStringLiteral(" / ") + part(r.channels) + QStringLiteral("ch");
}

// Both ends belong to the range. NaN fails both comparisons and would look like a value out of
// range, so callers test for a finite value first.
bool in_range(double value, double low, double high) { return value >= low && value <= high; }

// The fixed limits the table colours by (inclusive), named in the line under the table.
constexpr double LUFS_LOW = -24.0, LUFS_HIGH = -22.0;        // EBU R128's range
// cell_judgement and colour_limits_text both read these constants, so a changed number reaches the
// colours and the explanation together. The names in brackets in that explanation are literals and
// have to be edited separately.
constexpr double DG_LUFS_LOW = -29.0, DG_LUFS_HIGH = -25.0;  // the streaming services' dialogue range
constexpr double TRUE_PEAK_MAX = -1.0;                       // dBTP
constexpr double LEQM_MAX = 85.0;                            // dB, the cinema trailer limit

// Limits and verdict tooltips are written through signed_text, whereas the measured cells use
// one_decimal.
QString minus_text(double value) { return QString::fromStdString(signed_text(value, 1)); }

Judgement judge(bool pass) { return pass ? Judgement::Pass : Judgement::Fail; }

}  // namespace

// The order here is the order on screen, since active_columns copies the entries in sequence.
// Verdict has no entry because its columns depend on the chosen standards, and the entries here
// keep the default standard index of -1.
const std::vector<ColumnDef> COLS = {
    {ReportColumn::Clip, "Clip", false},
    {ReportColumn::Track, "Track", false},
    {ReportColumn::Dur, "Dur", true},
    {ReportColumn::Format, "SR / Bit / Ch", true},
    {ReportColumn::Lufs, "LUFS I", true},
    {ReportColumn::DialogLufs, "DG LUFS", true},
    {ReportColumn::TruePeak, "dBTP", true},
    {ReportColumn::Lra, "LRA", true},
    {ReportColumn::MaxMomentary, "Max M", true},
    {ReportColumn::MaxShortTerm, "Max S", true},
    {ReportColumn::Leqm, "Leq(m)", true},
    {ReportColumn::Dialnorm, "Dialnorm", true},
    {ReportColumn::Clips, "Clips", true},
};

std::vector<DeliveryStandard> verdict_standards(const AnalysisOptions& analysis_opts) {
    std::vector<DeliveryStandard> all = delivery_standards();
    // A column heading and a CSV column name are never blank.
    for (DeliveryStandard& standard : all) {
        if (standard.code.empty()) standard.code = _standard_short_code(standard.key);
        if (standard.label.empty()) standard.label = standard.key;
    }
    const std::optional<std::vector<std::string>>& keys = analysis_opts.enabled_standards;
    // Blank codes and labels were filled in above, so this early return delivers usable headings
    // as well.
    if (!keys || keys->empty()) return all;
    std::vector<DeliveryStandard> chosen;
    // Walking the standards rather than the keys keeps display order whatever the order of the
    // keys, and a key listed twice still gives one column. Keys that match no standard are
    // ignored; if none match, the result is empty, unlike the case of an empty list.
    for (DeliveryStandard& standard : all)
        if (std::find(keys->begin(), keys->end(), standard.key) != keys->end())
            chosen.push_back(std::move(standard));
    return chosen;
}

// With run_di and run_leqm both off and three standards, the 13 fixed columns shrink to 11 and the
// result has 14.
std::vector<ColumnDef> active_columns(const AnalysisOptions& analysis_opts,
                                      const std::vector<DeliveryStandard>& standards) {
    std::vector<ColumnDef> columns;
    for (const ColumnDef& def : COLS) {
        if (def.column == ReportColumn::DialogLufs && !analysis_opts.run_di) continue;
        if (def.column == ReportColumn::Leqm && !analysis_opts.run_leqm) continue;
        columns.push_back(def);
    }
    // The index i ties the column to its entry in standards, so the caller must look verdicts up
    // in the same unreordered vector.
    for (std::size_t i = 0; i < standards.size(); ++i)
        columns.push_back({ReportColumn::Verdict, standards[i].code, true, int(i)});
    return columns;
}

QString cell_text(const LoudnessResult& r, ReportColumn column) {
    // Name and track are answered before the error test, so a failed clip can still be identified
    // in its row.
    if (column == ReportColumn::Clip) return QString::fromStdString(r.name);
    if (column == ReportColumn::Track) return QString::fromStdString(r.track);
    if (r.is_error()) {
        if (column != ReportColumn::Dur) return DASH;
        // Forty characters as the user reads them, not forty UTF-16 units or bytes.
        const QList<uint> chars = QString::fromStdString(*r.error).toUcs4();
        // A message of 55 characters is cut to its first 40 with no ellipsis, and one of 12 is
        // shown whole. Working in code points means the cut cannot split a surrogate pair. The
        // cast bridges two Qt signatures, as toUcs4 returns uint and fromUcs4 takes char32_t.
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()),
                                 std::min<qsizetype>(chars.size(), 40));
    }
    switch (column) {
        case ReportColumn::Dur:
            return duration_text(r.duration);
        case ReportColumn::Format:
            return format_text(r);
        case ReportColumn::Lufs:
            return one_decimal(r.lufs);
        case ReportColumn::DialogLufs:
            return one_decimal(r.dialog_lufs);
        case ReportColumn::TruePeak:
            return one_decimal(r.true_peak);
        case ReportColumn::Lra:
            return one_decimal(r.lra);
        case ReportColumn::MaxMomentary:
            return one_decimal(r.max_momentary);
        case ReportColumn::MaxShortTerm:
            return one_decimal(r.max_short_term);
        case ReportColumn::Leqm:
            return one_decimal(r.leqm);
        case ReportColumn::Dialnorm:
            return r.dialnorm ? QString::number(*r.dialnorm) : DASH;
        case ReportColumn::Clips:
            // Zero is a real count and prints as "0", not as the dash.
            return QString::number(r.clip_count);
        // Reached by the Verdict column, whose text comes from verdict_text instead; Clip and
        // Track have already returned.
        default:
            return DASH;
    }
}

// Judges the stored value, not the rounded text: a loudness of -21.96 is displayed as "-22.0" but
// lies above the upper limit of -22.0 and gives Fail.
Judgement cell_judgement(const LoudnessResult& r, ReportColumn column) {
    if (r.is_error()) return Judgement::None;
    // A value shown as "—" (NaN, or the infinite loudness of silence) is not coloured.
    const auto measured = [](double value) { return std::isfinite(value); };
    switch (column) {
        case ReportColumn::Lufs:
            return measured(r.lufs) ? judge(in_range(r.lufs, LUFS_LOW, LUFS_HIGH)) : Judgement::None;
        case ReportColumn::DialogLufs:
            return measured(r.dialog_lufs) ? judge(in_range(r.dialog_lufs, DG_LUFS_LOW, DG_LUFS_HIGH))
                                           : Judgement::None;
        case ReportColumn::TruePeak:
            // The limit itself passes: -1.0 gives Pass and -0.9 gives Fail.
            return measured(r.true_peak) ? judge(r.true_peak <= TRUE_PEAK_MAX) : Judgement::None;
        case ReportColumn::Leqm:
            return measured(r.leqm) ? judge(r.leqm <= LEQM_MAX) : Judgement::None;
        case ReportColumn::Clips:
            // A count of zero stays uncoloured rather than green, so this column yields Fail or
            // None but not Pass.
            return r.clip_count > 0 ? Judgement::Fail : Judgement::None;
        // The remaining columns, such as loudness range and dialnorm, have no fixed limit to be
        // judged by.
        default:
            return Judgement::None;
    }
}

QString cell_tooltip(const LoudnessResult& r, ReportColumn column) {
    // An empty string means no tooltip for the cell.
    if (column != ReportColumn::DialogLufs || r.dialog_info.empty()) return {};
    return QString::fromStdString(r.dialog_info);
}

QString verdict_text(const Verdict& verdict) {
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new outcome. Undetermined leaves the switch and reaches the return below it.
    switch (verdict.outcome) {
        case VerdictOutcome::Pass:
            return QStringLiteral("PASS");
        case VerdictOutcome::Fail:
            return QStringLiteral("FAIL");
        case VerdictOutcome::Undetermined:
            break;
    }
    return QStringLiteral("?");
}

// Maps the same three outcomes as verdict_text, so a new outcome has to be handled in both. Open
// keeps an undetermined verdict distinct from None, which means the cell is not judged at all.
Judgement verdict_judgement(const Verdict& verdict) {
    switch (verdict.outcome) {
        case VerdictOutcome::Pass:
            return Judgement::Pass;
        case VerdictOutcome::Fail:
            return Judgement::Fail;
        case VerdictOutcome::Undetermined:
            break;
    }
    return Judgement::Open;
}

QString verdict_tooltip(const Verdict& verdict) {
    QStringList parts;
    if (!verdict.reason.empty()) parts << QString::fromStdString(verdict.reason);
    if (verdict.gain_db) {
        // A gain up reads "+1.6 dB", so the direction of the fader move is never in doubt.
        const std::string gain = signed_text(*verdict.gain_db, 1);
        // The plus is added only to a positive gain whose rounded text is not "0.0", so a tiny
        // gain does not read as "+0.0". For a negative gain the sign comes from signed_text.
        QString text = QStringLiteral("gain ") + (*verdict.gain_db > 0 && gain != "0.0" ? "+" : "") +
                       QString::fromStdString(gain) + QStringLiteral(" dB");
        // The peak after gain is mentioned only as part of the gain text; without a gain it is
        // left out even if it is set.
        if (verdict.true_peak_after_gain)
            text += QStringLiteral(", true peak after ") + minus_text(*verdict.true_peak_after_gain) +
                    QStringLiteral(" dBTP");
        parts << text;
    }
    // The separator appears only between two parts, so a lone reason or gain stands by itself and
    // no parts give an empty string.
    return parts.join(QStringLiteral("; "));
}

QString verdict_header_tooltip(const DeliveryStandard& standard) {
    const std::string limits = standard_limits_text(standard.spec);
    // When a standard has no limits to describe, the label stands alone without a trailing colon.
    // The label is used as it is, and verdict_standards is where a blank one is replaced by the
    // key.
    return QString::fromStdString(standard.label + (limits.empty() ? "" : ": " + limits));
}

QString colour_limits_text(const std::vector<ColumnDef>& columns) {
    // Each limit is listed only if its column is really in the table, so switching off the
    // dialogue measurement also removes its limit from the line.
    const auto shown = [&](ReportColumn column) {
        return std::any_of(columns.begin(), columns.end(),
                           [&](const ColumnDef& d) { return d.column == column; });
    };
    const QString to = QStringLiteral(" to ");
    QStringList parts;
    if (shown(ReportColumn::Lufs))
        parts << QStringLiteral("LUFS I ") + minus_text(LUFS_LOW) + to + minus_text(LUFS_HIGH) +
                     QStringLiteral(" LUFS (EBU R128)");
    if (shown(ReportColumn::DialogLufs))
        parts << QStringLiteral("DG LUFS ") + minus_text(DG_LUFS_LOW) + to + minus_text(DG_LUFS_HIGH) +
                     QStringLiteral(" LUFS (Netflix, Amazon)");
    if (shown(ReportColumn::TruePeak)) parts << QStringLiteral("dBTP \u2264 ") + minus_text(TRUE_PEAK_MAX);
    if (shown(ReportColumn::Leqm))
        parts << QStringLiteral("Leq(m) \u2264 ") + minus_text(LEQM_MAX) +
                     QStringLiteral(" dB (Cinema Trailer)");
    if (shown(ReportColumn::Clips)) parts << QStringLiteral("Clips red above 0");
    // Without any coloured fixed column there is nothing to explain, so the text is empty even
    // when verdict columns are present.
    if (parts.isEmpty()) return {};
    QString text = QStringLiteral("Green and red show fixed limits, whatever the standards ticked: ") +
                   parts.join(QStringLiteral(" · ")) + QLatin1Char('.');
    if (shown(ReportColumn::Verdict))
        text += QStringLiteral(" Each standard's verdict is in its own column.");
    return text;
}

// Both counts are printed as passed in; errors are not subtracted from results, so the caller
// decides what each number covers.
QString completion_text(int results, int errors) {
    if (errors > 0) return QStringLiteral("Done — %1 clips analysed, %2 error(s).").arg(results).arg(errors);
    return QStringLiteral("Done — %1 clip(s) analysed.").arg(results);
}

}  // namespace velmor
