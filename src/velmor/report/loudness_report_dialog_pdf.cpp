// Saving the loudness report as a PDF document.
#include <QPushButton>
#include <vector>

#include "velmor/report/loudness_report_dialog.h"
#include "velmor/report/save_pdf.h"

namespace velmor {

void LoudnessReportDialog::_save_pdf() {
    // The window keeps answering while the PDF is written: a second save must not start meanwhile.
    save_btn->setEnabled(false);
    save_pdf_report(this, std::vector<LoudnessResult>(_results.begin(), _results.end()), _session_name,
                    _analysis_opts);
    save_btn->setEnabled(true);
}

}  // namespace velmor
