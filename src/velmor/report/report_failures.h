// What the user is told when a step of the loudness report fails: a component the analysis needs
// is missing, the analysis itself fails, or the PDF or CSV cannot be written. report_action_failure
// (velmor/actions/failure_box.h) logs and shows them. None of these marks the Pro Tools link.
#pragma once

#include <QString>

#include "velmor/actions/action_failure.h"
#include "velmor/report/report_checks.h"

namespace velmor {

// "Missing Dependencies" and "ffmpeg Not Found": a warning line, a critical box with the way out.
FailureReport missing_dependencies_failure(const MissingComponent& missing);
FailureReport ffmpeg_not_found_failure(const QString& path);

// The analysis worker's error ("Analysis Error"), a PDF that could not be written ("PDF Error"),
// a CSV that could not be written ("CSV Error"): the error as it came, in the box and the log.
FailureTexts analysis_failure_texts();
FailureTexts pdf_failure_texts();
FailureTexts csv_failure_texts();

}  // namespace velmor
