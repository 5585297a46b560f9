// Saving a loudness analysis as a PDF report from the report dialog: report settings, file name,
// the document, then the system's viewer. Failures end in the "PDF Error" box and a log line;
// the caller keeps its results, so the user can try again.
#pragma once

#include <QString>
#include <vector>

#include "common/json.h"
#include "velmor/loudness/loudness_result.h"

class QWidget;

namespace velmor {

// `path` with ".pdf" appended unless it ends so in any letter case.
QString with_pdf_suffix(const QString& path);

// Runs the whole save over `parent`. Returns the path written, or empty when the user cancelled
// or the writing failed (after the box has been shown).
QString save_pdf_report(QWidget* parent, const std::vector<LoudnessResult>& results,
                        const QString& session_name, const Json& analysis_opts);

}  // namespace velmor
