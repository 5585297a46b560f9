// The save flow. The ".pdf" suffix is added after the file dialog has already asked about
// replacing a file, so a name typed without it is checked here once more: "report" must not
// silently replace an existing "report.pdf".
#include "velmor/report/save_pdf.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include "diagnostics_log/diagnostics_log.h"
#include "velmor/report/render/report_pdf.h"
#include "velmor/report/report_settings_dialog.h"

namespace velmor {

QString with_pdf_suffix(const QString& path) {
    return path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".pdf");
}

QString save_pdf_report(QWidget* parent, const std::vector<LoudnessResult>& results,
                        const QString& session_name, const Json& analysis_opts) {
    ReportOptions opts;
    {
        ReportSettingsDialog settings(parent);
        if (settings.exec() != QDialog::Accepted) return {};
        opts = settings.get_opts();
    }
    ReportSettingsDialog::save_opts(opts);
    take_analysis_keys(opts, analysis_opts);

    const QString chosen = QFileDialog::getSaveFileName(parent, QStringLiteral("Save Loudness Report"),
                                                        QString(), QStringLiteral("PDF Files (*.pdf)"));
    if (chosen.isEmpty()) return {};
    const QString path = with_pdf_suffix(chosen);
    if (path != chosen && QFileInfo::exists(path)) {
        const auto answer =
            QMessageBox::question(parent, QStringLiteral("Save Loudness Report"),
                                  QStringLiteral("\"%1\" already exists.\nDo you want to replace it?")
                                      .arg(QFileInfo(path).fileName()),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return {};
    }

    try {
        generate_report_pdf(results, path, session_name.toStdString(), opts);
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        log(QStringLiteral("PDF export failed: ") + message, "error");
        QMessageBox::critical(parent, QStringLiteral("PDF Error"), message);
        return {};
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return path;
}

}  // namespace velmor
