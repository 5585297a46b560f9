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

#include "velmor/loudness/analysis_opts.h"
#include "velmor/loudness/loudness_result.h"
#include "velmor/report/report_file_name.h"

class QWidget;

namespace velmor {

// `path` with ".pdf" appended unless it ends so in any letter case.
QString with_pdf_suffix(const QString& path);

// Runs the whole save over `parent`. Returns the path written, or empty when the user cancelled
// (a dialog, or the writing itself) or the writing failed (after the box has been shown).
// `today` gives the date of the proposed file name (QDate::currentDate when empty).
QString save_pdf_report(QWidget* parent, const std::vector<LoudnessResult>& results,
                        const QString& session_name, const AnalysisOptions& analysis_opts,
                        const std::function<QDate()>& today = {});

}  // namespace velmor
