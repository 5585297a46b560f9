// Output formatting of velmor-measure. Values show one decimal like the report; the table pads
// by characters, so "—" and non-ASCII clip names line up.
#include "measure_output.h"

#include <algorithm>
#include <cmath>

#include "velmor/loudness/delivery_standards.h"
#include "velmor/loudness/ffmpeg_command.h"

namespace velmor {

namespace {

// Stands in for a number that is not finite and for a standard with no verdict.
const QString kDash = QStringLiteral("—");

// Infinities become the dash as well as NaN, so a level of minus infinity never prints as "-inf".
QString one_decimal(double v) { return std::isfinite(v) ? QString::number(v, 'f', 1) : kDash; }

QString duration_text(double seconds) {
    if (!std::isfinite(seconds)) return kDash;
    // Rounding to whole tenths before splitting lets the carry reach the minutes: 59.96 s becomes
    // 600 tenths and prints as 1:00.0, not 0:60.0.
    const auto tenths = static_cast<long long>(std::llround(seconds * 10));
    // For 3725.4 s, 37254 tenths give h = 1, m = 62 % 60 = 2, s = 3725 % 60 = 5 and t = 4.
    const long long h = tenths / 36000, m = tenths / 600 % 60, s = tenths / 10 % 60, t = tenths % 10;
    // From one hour up the tenths are dropped, not rounded, so that example prints as 1:02:05.
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2.%3").arg(m).arg(s, 2, 10, QLatin1Char('0')).arg(t);
}

// "amerge" or the join layout for channel files; nothing for one file.
std::optional<std::string> channel_join(const ClipEntry& clip) {
    if (clip.files.size() < 2) return std::nullopt;
    // Sorting a copy makes the layout independent of the order in which the entry lists its files,
    // and leaves the entry untouched.
    std::vector<std::string> sorted = clip.files;
    std::sort(sorted.begin(), sorted.end());
    return ffmpeg_join_layout(sorted).value_or("amerge");
}

// The result points into clips, so it is valid only while that list lives unchanged. The first
// match wins, and a caller must handle nullptr.
const ClipEntry* clip_named(const ClipFileMap& clips, const std::string& name) {
    for (const ClipEntry& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace

std::string json_line(const LoudnessResult& result, const ClipEntry& clip,
                      const std::vector<std::string>& standards) {
    // The ordered type keeps insertion order, so the blocks below appear in the output in the
    // order they are assigned.
    nlohmann::ordered_json j = to_json(result);
    nlohmann::ordered_json verdicts = nlohmann::ordered_json::object();
    for (const std::string& key : standards) {
        const std::optional<StandardSpec> spec = find_standard(key);
        const std::optional<bool> v =
            (spec && !result.is_error()) ? _passes_standard(result, *spec) : std::nullopt;
        // Tests whether a verdict exists, not its value: a failed standard stays false, while an
        // unknown key or an error record gives null.
        verdicts[key] = v ? nlohmann::ordered_json(*v) : nullptr;
    }
    j["standards"] = std::move(verdicts);
    const auto join = channel_join(clip);
    j["channel_join"] = join ? nlohmann::ordered_json(*join) : nullptr;
    // Why each standard judged as it did; an error record is judged by none.
    nlohmann::ordered_json reasons = nlohmann::ordered_json::object();
    // A key that find_standard does not know is left out of this object, though it appears as null
    // under "standards".
    if (!result.is_error())
        for (const std::string& key : standards)
            if (const std::optional<StandardSpec> spec = find_standard(key))
                reasons[key] = to_json(judge_standard(result, *spec));
    j["verdicts"] = std::move(reasons);
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Works in two passes, because column widths are known only once every row has been built.
QString text_table(const QList<LoudnessResult>& results, const ClipFileMap& clips,
                   const std::vector<std::string>& standards) {
    QStringList header{QStringLiteral("Clip"),   QStringLiteral("Channels"), QStringLiteral("Duration"),
                       QStringLiteral("LUFS"),   QStringLiteral("LRA"),      QStringLiteral("TP"),
                       QStringLiteral("Leq(m)"), QStringLiteral("Dialog")};
    for (const std::string& key : standards) header << QString::fromStdString(_standard_short_code(key));

    std::vector<QStringList> rows;
    // Both run parallel to rows: each result pushes exactly one row, so index i means the same
    // clip in all three.
    std::vector<QString> errors(results.size()), warnings(results.size());
    for (qsizetype i = 0; i < results.size(); ++i) {
        const LoudnessResult& r = results[i];
        QStringList row{QString::fromStdString(r.name)};
        if (r.is_error()) {
            errors[i] = QStringLiteral("ERROR: ") + QString::fromStdString(*r.error);
            // An error row holds only the name, so it can widen the clip column but no other.
            rows.push_back(row);
            continue;
        }
        if (!r.warning.empty()) warnings[i] = QStringLiteral("WARNING: ") + QString::fromStdString(r.warning);
        QStringList labels;
        for (const std::string& l : r.ch_labels) labels << QString::fromStdString(l);
        QString channels = labels.join(QLatin1Char(' '));
        if (const ClipEntry* clip = clip_named(clips, r.name))
            if (const auto join = channel_join(*clip))
                channels += QStringLiteral(" (%1)").arg(QString::fromStdString(*join));
        // The cell order must match the header, with the standards following in the order of the
        // same list.
        row << channels << duration_text(r.duration) << one_decimal(r.lufs) << one_decimal(r.lra)
            << one_decimal(r.true_peak) << one_decimal(r.leqm) << one_decimal(r.dialog_lufs);
        for (const std::string& key : standards) {
            const std::optional<StandardSpec> spec = find_standard(key);
            const std::optional<bool> v = spec ? _passes_standard(r, *spec) : std::nullopt;
            row << (v ? (*v ? QStringLiteral("PASS") : QStringLiteral("FAIL")) : kDash);
        }
        rows.push_back(row);
    }

    // QString sizes count UTF-16 units, so the dash counts as 1 rather than its 3 UTF-8 bytes.
    std::vector<qsizetype> width(header.size());
    for (qsizetype c = 0; c < header.size(); ++c) width[c] = header[c].size();
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());

    // Reads width by reference and indexes it by cell, so a row must not have more cells than the
    // header.
    auto line = [&](const QStringList& cells) {
        QString out;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            // Text columns left, numbers right.
            const QString cell = c < 2 ? cells[c].leftJustified(width[c]) : cells[c].rightJustified(width[c]);
            out += (c ? QStringLiteral("  ") : QString()) + cell;
        }
        return out;
    };
    QString out = line(header).trimmed() + QLatin1Char('\n');
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Messages are appended outside the column layout, so a long one does not stretch the
        // table.
        if (!errors[i].isEmpty())
            out += rows[i][0].leftJustified(width[0]) + QStringLiteral("  ") + errors[i] + QLatin1Char('\n');
        else
            out += line(rows[i]).trimmed() + QLatin1Char('\n');
        // Below its clip's figures, in the clip column's width, like an error.
        if (!warnings[i].isEmpty())
            out +=
                QString(width[0], QLatin1Char(' ')) + QStringLiteral("  ") + warnings[i] + QLatin1Char('\n');
    }
    return out;
}

}  // namespace velmor
