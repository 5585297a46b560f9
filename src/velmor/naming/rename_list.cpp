// The rename list writer and the folder of kept lists.
#include "velmor/naming/rename_list.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "common/dated_file_name.h"
#include "common/error.h"
#include "common/text.h"
#include "settings/json_file.h"

namespace velmor {

namespace {

const char* yes_no(bool flag) { return flag ? "yes" : "no"; }

// The kept lists' names, with an optional "-N" when two were written in the same millisecond.
const QRegularExpression& kept_name_pattern() {
    // Compiled once, on first use. Group 2 holds the number after the dash and is empty for a name
    // without one.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^rename-list-\d{8}-\d{6}-\d{3}Z(-(\d+))?\.csv$)"));
    return pattern;
}

// Oldest first: by time stamp, then by the "-N" that followed it ("-10" after "-9").
bool written_before(const QString& a, const QString& b) {
    const QRegularExpressionMatch ma = kept_name_pattern().match(a);
    const QRegularExpressionMatch mb = kept_name_pattern().match(b);
    // The stamps consist of digits at fixed widths, so comparing them as text orders them by time.
    const QString stamp_a = a.left(a.indexOf(u'Z'));
    const QString stamp_b = b.left(b.indexOf(u'Z'));
    if (stamp_a != stamp_b) return stamp_a < stamp_b;
    // An absent number converts to 0, so the plain name sorts before "-2"; comparing as numbers
    // puts "-9" before "-10".
    return ma.captured(2).toLongLong() < mb.captured(2).toLongLong();
}

}  // namespace

// The order must match the order in which rename_list_csv appends its fields, since nothing else
// ties a heading to its column.
const std::vector<std::string> RENAME_LIST_COLUMNS = {"track",  "old_name", "new_name",      "skipped",
                                                      "edited", "outcome",  "outcome_reason"};

std::string rename_list_csv(const RenameRows& rows) {
    using text::spreadsheet_csv_field;
    std::string csv;
    for (std::size_t i = 0; i < RENAME_LIST_COLUMNS.size(); ++i)
        csv += (i ? "," : "") + RENAME_LIST_COLUMNS[i];
    csv += "\r\n";
    for (const TrackRows& track : rows) {
        // Escaped once per track, as its rows all repeat the same field.
        const std::string track_field = spreadsheet_csv_field(track.track);
        for (const RenameRow& row : track.rows) {
            csv += track_field;
            csv += ',';
            csv += spreadsheet_csv_field(current_clip_name(row.clip));
            csv += ',';
            csv += spreadsheet_csv_field(row.new_name);
            csv += ',';
            // The yes/no words are fixed and hold no comma or quote, so they go in without
            // escaping.
            csv += yes_no(row.skipped);
            csv += ',';
            csv += yes_no(row.edited);
            csv += ',';
            csv += row_outcome_text(row.outcome).toStdString();
            csv += ',';
            csv += spreadsheet_csv_field(row.outcome_reason);
            csv += "\r\n";
        }
    }
    return csv;
}

void write_rename_list(const QString& path, const RenameRows& rows) {
    write_text_atomically(path, QByteArray::fromStdString(rename_list_csv(rows)));
}

QString proposed_rename_list_name(const QString& session_name, const QDate& day) {
    return proposed_dated_file_name(session_name, QStringLiteral("Rename List"), day, QStringLiteral(".csv"));
}

QString kept_rename_list_name(const QDateTime& when) {
    // The result must keep matching kept_name_pattern(); a name that does not is never counted or
    // removed by keep_rename_list.
    return QStringLiteral("rename-list-") + when.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
           QStringLiteral("Z.csv");
}

KeptRenameList keep_rename_list(const QString& support_folder, const RenameRows& rows,
                                const QDateTime& when) {
    const QDir folder(QDir(support_folder).filePath(QString::fromLatin1(RENAME_LISTS_FOLDER)));
    const QString name = kept_rename_list_name(when);
    QString path = folder.filePath(name);
    // chopped(4) takes off ".csv" so the number lands before it: a taken "...Z.csv" becomes
    // "...Z-2.csv", then "...Z-3.csv", until a name is free.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(name.chopped(4) + u'-' + QString::number(n) + QStringLiteral(".csv"));
    // Written before old lists are removed, so an exception from the write leaves those in place.
    write_rename_list(path, rows);

    // The list just written always stays, even when a clock set back made its name the oldest.
    KeptRenameList kept{path, {}};
    QStringList others;
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden))
        if (entry != QFileInfo(path).fileName() && kept_name_pattern().match(entry).hasMatch())
            others.push_back(entry);
    // One place is reserved for the new list. If the others already fill the whole limit, the
    // surplus is 1 and the oldest goes.
    const qsizetype surplus = others.size() - (KEPT_RENAME_LISTS - 1);
    if (surplus <= 0) return kept;
    std::sort(others.begin(), others.end(), written_before);
    for (qsizetype i = 0; i < surplus; ++i) {
        const QString old_path = folder.filePath(others[i]);
        // A file that cannot be removed does not stop the clean-up; its path is returned to the
        // caller.
        if (!QFile::remove(old_path)) kept.not_removed.push_back(old_path);
    }
    return kept;
}

}  // namespace velmor
