// The rename list: a preview's rows as CSV, so a batch can be reviewed in a spreadsheet or shared
// after the fact. "Export Rename List…" writes one where the user chooses; every Apply also keeps
// one, written after the batch with each row's outcome, in the "rename_lists" folder beside the
// undo record, where the newest KEPT_RENAME_LISTS are kept.
//
// The file is UTF-8 without a byte-order mark, with RFC 4180 quoting and CR LF line ends, as the
// loudness CSV. One header line, then one line per row in preview order (tracks without clips
// have no line): the track, the clip's current name (the name Pro Tools addresses it by), the new
// name, "yes" or "no" for skipped and for edited by hand, the outcome of the last Apply or Undo
// ("renamed", "refused", … ; empty before one ran) and its reason (Pro Tools' text; empty when
// there is none). Text fields that begin with "=", "+", "-", "@", a tab or a carriage return get a
// leading apostrophe, so a spreadsheet does not run a clip name as a formula.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "velmor/naming/rename_rows.h"

namespace velmor {

extern const std::vector<std::string> RENAME_LIST_COLUMNS;

// The folder, inside the application-support folder, where each Apply leaves its list.
inline constexpr char RENAME_LISTS_FOLDER[] = "rename_lists";
inline constexpr int KEPT_RENAME_LISTS = 20;

// The whole file.
std::string rename_list_csv(const RenameRows& rows);

// Writes rename_list_csv(rows) to `path` atomically. Throws velmor::Error with a readable reason;
// an existing file is then unchanged.
void write_rename_list(const QString& path, const RenameRows& rows);

// "<session> Rename List <yyyy-mm-dd>.csv", cleaned as the report's proposed names.
QString proposed_rename_list_name(const QString& session_name, const QDate& day);

// "rename-list-<yyyyMMdd-HHmmss-zzz>Z.csv", the time in UTC, so the names sort in the order the
// lists were written whatever the clock's zone did meanwhile.
QString kept_rename_list_name(const QDateTime& when);

struct KeptRenameList {
    QString path;             // the list written
    QStringList not_removed;  // older lists that could not be deleted
};

// Writes the rows' list into `support_folder`/rename_lists (created when missing) under
// kept_rename_list_name(when) ("-2", "-3", … before ".csv" when taken), then deletes the oldest
// kept lists beyond KEPT_RENAME_LISTS, never the one just written. Only files of that name
// pattern are counted or deleted.
// Throws velmor::Error when the list cannot be written (nothing is deleted then).
KeptRenameList keep_rename_list(const QString& support_folder, const RenameRows& rows, const QDateTime& when);

}  // namespace velmor
