// Exporting the analysis as CSV.
#include "velmor/report/loudness_report_dialog.h"
#include "velmor/report/save_csv.h"

namespace velmor {

void LoudnessReportDialog::_export_csv() { export_csv_report(this, _results, _standards, _session_name); }

}  // namespace velmor
