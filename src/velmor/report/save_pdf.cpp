// The save flow. The document is written by a PdfWriteWorker on its own thread while a
// window-modal progress dialog counts the clip sections placed; a nested event loop waits for its
// end, so the window keeps drawing and answering throughout. Cancel stops the worker at its next
// section; the file is written only once the whole document exists, so a cancelled or failed
// write leaves no file.
#include "velmor/report/save_pdf.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QUrl>

#include "common/worker_thread.h"
#include "diagnostics_log/diagnostics_log.h"
#include "velmor/actions/failure_box.h"
#include "velmor/actions/save_file_dialogs.h"
#include "velmor/report/pdf_write_worker.h"
#include "velmor/report/render/report_pdf.h"
#include "velmor/report/report_failures.h"
#include "velmor/report/report_settings_dialog.h"

namespace velmor {

namespace {

struct WriteOutcome {
    QString error;  // empty when written or cancelled
    bool cancelled = false;
};

WriteOutcome write_with_progress(QWidget* parent, const std::vector<LoudnessResult>& results,
                                 const QString& path, const QString& session_name,
                                 const ReportOptions& opts) {
    QProgressDialog progress(QStringLiteral("Writing the PDF report…"), QStringLiteral("Cancel"), 0,
                             int(results.size()), parent);
    progress.setWindowTitle(QStringLiteral("Save Loudness Report"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumWidth(360);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);

    auto* worker = new PdfWriteWorker(results, path, session_name.toStdString(), opts);
    WriteOutcome outcome;
    QEventLoop loop;
    QObject::connect(worker, &PdfWriteWorker::progress, &progress, [&progress](int placed, int total) {
        progress.setMaximum(total);
        progress.setValue(placed);
    });
    QObject::connect(worker, &PdfWriteWorker::finished, &loop,
                     [&outcome, &loop](const QString& error, bool cancelled) {
                         outcome = WriteOutcome{error, cancelled};
                         loop.quit();
                     });
    // Runs on the GUI thread: the worker is busy and only reads its atomic flag.
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [worker, &progress] {
        worker->cancel();
        progress.setLabelText(QStringLiteral("Cancelling…"));
    });
    WorkerThread thread;
    thread.start(worker, &PdfWriteWorker::run);
    loop.exec();
    // The worker has returned from run(): its thread ends at once and deletes it.
    QObject::disconnect(&progress, &QProgressDialog::canceled, &progress, nullptr);
    thread.stop();
    return outcome;
}

void show_saved_box(QWidget* parent, const QString& path) {
    show_reveal_box(parent, QMessageBox::Information, QStringLiteral("PDF Saved"),
                    QStringLiteral("The loudness report was saved as \"%1\".").arg(QFileInfo(path).fileName()),
                    path);
}

}  // namespace

QString with_pdf_suffix(const QString& path) { return with_suffix(path, QStringLiteral(".pdf")); }

QString save_pdf_report(QWidget* parent, const std::vector<LoudnessResult>& results,
                        const QString& session_name, const AnalysisOptions& analysis_opts,
                        const std::function<QDate()>& today) {
    ReportOptions opts;
    {
        ReportSettingsDialog settings(parent);
        if (settings.exec() != QDialog::Accepted) return {};
        opts = settings.get_opts();
    }
    ReportSettingsDialog::save_opts(opts);
    take_analysis_keys(opts, analysis_opts);

    const QDate date = today ? today() : QDate::currentDate();
    const QString path = ask_save_path(parent, QStringLiteral("Save Loudness Report"),
                                       proposed_report_file_name(session_name, date),
                                       QStringLiteral("PDF Files (*.pdf)"), QStringLiteral(".pdf"));
    if (path.isEmpty()) return {};

    const WriteOutcome outcome = write_with_progress(parent, results, path, session_name, opts);
    if (outcome.cancelled) {
        log(QStringLiteral("PDF export cancelled: ") + path, "info");
        return {};
    }
    if (!outcome.error.isEmpty()) {
        report_action_failure(parent, {}, outcome.error.toStdString(), pdf_failure_texts());
        return {};
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    show_saved_box(parent, path);
    return path;
}

}  // namespace velmor
