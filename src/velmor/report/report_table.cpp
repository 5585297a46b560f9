// Cell texts and colour classes of the results table.
#include "velmor/report/report_table.h"

#include <QList>
#include <algorithm>
#include <cmath>

#include "velmor/loudness/result_text.h"

namespace velmor {

namespace {

const QString DASH = QStringLiteral("—");

QString one_decimal(double value) { return std::isfinite(value) ? QString::number(value, 'f', 1) : DASH; }

QString duration_text(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return DASH;
    const auto whole = static_cast<long long>(seconds);  // truncated
    return QString::number(whole / 60) + QLatin1Char(':') +
           QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString format_text(const LoudnessResult& r) {
    const auto part = [](int value) { return value > 0 ? QString::number(value) : QStringLiteral("?"); };
    return part(r.sample_rate) + QStringLiteral(" / ") + QString::fromStdString(sample_format_text(r, "b")) +
           QStringLiteral(" / ") + part(r.channels) + QStringLiteral("ch");
}

bool in_range(double value, double low, double high) { return value >= low && value <= high; }

Judgement judge(bool pass) { return pass ? Judgement::Pass : Judgement::Fail; }

bool opt_flag(const Json& opts, const char* key) {
    if (!opts.is_object()) return true;
    const auto it = opts.find(key);
    return it == opts.end() || !it->is_boolean() || it->get<bool>();
}

}  // namespace

const std::vector<ColumnDef> COLS = {
    {ReportColumn::Clip, "Clip", false},    {ReportColumn::Track, "Track", false},
    {ReportColumn::Dur, "Dur", true},       {ReportColumn::Format, "SR / Bit / Ch", true},
    {ReportColumn::Lufs, "LUFS I", true},   {ReportColumn::DialogLufs, "DG LUFS", true},
    {ReportColumn::TruePeak, "dBTP", true}, {ReportColumn::Lra, "LRA", true},
    {ReportColumn::Leqm, "Leq(m)", true},   {ReportColumn::Dialnorm, "Dialnorm", true},
    {ReportColumn::Clips, "Clips", true},
};

std::vector<ColumnDef> active_columns(const Json& analysis_opts) {
    const bool run_di = opt_flag(analysis_opts, "run_di");
    const bool run_leqm = opt_flag(analysis_opts, "run_leqm");
    std::vector<ColumnDef> columns;
    for (const ColumnDef& def : COLS) {
        if (def.column == ReportColumn::DialogLufs && !run_di) continue;
        if (def.column == ReportColumn::Leqm && !run_leqm) continue;
        columns.push_back(def);
    }
    return columns;
}

QString cell_text(const LoudnessResult& r, ReportColumn column) {
    if (column == ReportColumn::Clip) return QString::fromStdString(r.name);
    if (column == ReportColumn::Track) return QString::fromStdString(r.track);
    if (r.is_error()) {
        if (column != ReportColumn::Dur) return DASH;
        // Forty characters as the user reads them, not forty UTF-16 units or bytes.
        const QList<uint> chars = QString::fromStdString(*r.error).toUcs4();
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
        case ReportColumn::Leqm:
            return one_decimal(r.leqm);
        case ReportColumn::Dialnorm:
            return r.dialnorm ? QString::number(*r.dialnorm) : DASH;
        case ReportColumn::Clips:
            return QString::number(r.clip_count);
        default:
            return DASH;
    }
}

Judgement cell_judgement(const LoudnessResult& r, ReportColumn column) {
    if (r.is_error()) return Judgement::None;
    // A value shown as "—" (NaN, or the infinite loudness of silence) is not coloured.
    const auto measured = [](double value) { return std::isfinite(value); };
    switch (column) {
        case ReportColumn::Lufs:
            return measured(r.lufs) ? judge(in_range(r.lufs, -24.0, -22.0)) : Judgement::None;
        case ReportColumn::DialogLufs:
            return measured(r.dialog_lufs) ? judge(in_range(r.dialog_lufs, -29.0, -25.0)) : Judgement::None;
        case ReportColumn::TruePeak:
            return measured(r.true_peak) ? judge(r.true_peak <= -1.0) : Judgement::None;
        case ReportColumn::Leqm:
            return measured(r.leqm) ? judge(r.leqm <= 85.0) : Judgement::None;
        case ReportColumn::Clips:
            return r.clip_count > 0 ? Judgement::Fail : Judgement::None;
        default:
            return Judgement::None;
    }
}

QString cell_tooltip(const LoudnessResult& r, ReportColumn column) {
    if (column != ReportColumn::DialogLufs || r.dialog_info.empty()) return {};
    return QString::fromStdString(r.dialog_info);
}

QString completion_text(int results, int errors) {
    if (errors > 0) return QStringLiteral("Done — %1 clips analysed, %2 error(s).").arg(results).arg(errors);
    return QStringLiteral("Done — %1 clip(s) analysed.").arg(results);
}

}  // namespace velmor
