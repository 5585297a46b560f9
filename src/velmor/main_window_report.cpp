// "Loudness Report...": the flow and its dialogs live in report/; the window hands over its link
// and the naming settings' project name for the PDF's title block.
#include "velmor/main_window.h"
#include "velmor/report/loudness_report_flow.h"

namespace velmor {

void MainWindow::open_loudness_report() {
    velmor::open_loudness_report(this, pro_tools_link(), naming_inputs().project_name);
}

}  // namespace velmor
