// "Loudness Report...": from the button to the results table. Checks that the analysis can run
// (run-time components, the ffmpeg program), resolves the selected tracks' clips to their files,
// reads the session's name, asks for the analysis options and opens the report dialog.
#pragma once

#include <string>

#include "velmor/actions/pro_tools_link.h"

class QWidget;

namespace velmor {

// Runs on the GUI thread and returns when the report dialog has closed or a check has stopped
// the flow (its box answered). Boxes and dialogs open over `parent`. `project_name` is the naming
// settings' project name, for the PDF report's title block ("" for none).
void open_loudness_report(QWidget* parent, const ProToolsLink& link, const std::string& project_name = {});

}  // namespace velmor
