// The PDF report's writer thread.
#include "velmor/report/pdf_write_worker.h"

#include "velmor/report/render/page_layout.h"
#include "velmor/report/render/report_pdf.h"

namespace velmor {

PdfWriteWorker::PdfWriteWorker(std::vector<LoudnessResult> results, QString path, std::string session_name,
                               ReportOptions opts)
    : _results(std::move(results)),
      _path(std::move(path)),
      _session_name(std::move(session_name)),
      _opts(std::move(opts)) {}

void PdfWriteWorker::run() {
    // Starts below any real count, so a first report of 0 sections is passed on too.
    int last = -1;
    const auto placed = [this, &last](int done, int total) {
        // Throwing is how a cancel gets out of generate_report_pdf, which calls this back as it
        // places pieces.
        if (_cancelled) throw layout::LayoutCancelled();
        if (done == last) return;  // told after every piece; a section has several
        last = done;
        emit progress(done, total);
    };
    try {
        // Catches a cancel that came before the writing began.
        if (_cancelled) throw layout::LayoutCancelled();
        generate_report_pdf(_results, _path, _session_name, _opts, placed);
    } catch (const layout::LayoutCancelled&) {
        // A cancel is told apart from success by the flag alone, as both carry an empty error.
        emit finished(QString(), true);
        return;
    } catch (const std::exception& e) {
        emit finished(QString::fromUtf8(e.what()), false);
        return;
    }
    emit finished(QString(), false);
}

}  // namespace velmor
