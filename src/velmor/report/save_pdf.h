// Saving a loudness analysis as a PDF report from the report dialog: report settings, file name
// (proposed from the session and the date), the document written on a worker thread behind a
// progress dialog, then the system's viewer and a box that offers to show the file in the
// Finder. Failures end in the "PDF Error" box and a log line; the caller keeps its results, so
// the user can try again.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

#include "common/json.h"
#include "velmor/loudness/loudness_result.h"

class QWidget;

namespace velmor {

// `path` with ".pdf" appended unless it ends so in any letter case.
QString with_pdf_suffix(const QString& path);

// The name the save dialog proposes: "<session> Loudness Report <yyyy-mm-dd>.pdf". In the
// session name "/" and ":" become "-" (neither can stand in a file name on macOS), '"' becomes "'"
// (Qt's own file dialog would read a quoted part as a name of its own and save under it), control
// characters are dropped, blanks at either end and leading dots (a hidden file) are removed, and
// the name is cut at a character so that the whole file name stays within 255 bytes of UTF-8.
// Without a session name: "Loudness Report <yyyy-mm-dd>.pdf".
QString proposed_report_file_name(const QString& session_name, const QDate& date);

// Runs the whole save over `parent`. Returns the path written, or empty when the user cancelled
// (a dialog, or the writing itself) or the writing failed (after the box has been shown).
// `today` gives the date of the proposed file name (QDate::currentDate when empty).
QString save_pdf_report(QWidget* parent, const std::vector<LoudnessResult>& results,
                        const QString& session_name, const Json& analysis_opts,
                        const std::function<QDate()>& today = {});

}  // namespace velmor
