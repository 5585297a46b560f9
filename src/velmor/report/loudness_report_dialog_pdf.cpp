// Saving the loudness report as a PDF document.
#include <vector>

#include "velmor/report/loudness_report_dialog.h"
#include "velmor/report/save_pdf.h"

namespace velmor {

void LoudnessReportDialog::_save_pdf() {
    save_pdf_report(this, std::vector<LoudnessResult>(_results.begin(), _results.end()), _session_name,
                    _analysis_opts);
}

}  // namespace velmor
