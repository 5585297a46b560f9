// The export flow. The ".csv" suffix is added after the file dialog has already asked about
// replacing a file, so a name typed without it is checked here once more: "levels" must not
// silently replace an existing "levels.csv".
#include "velmor/report/save_csv.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

#include "diagnostics_log/diagnostics_log.h"
#include "velmor/report/loudness_csv.h"

namespace velmor {

namespace {

const QString TITLE = QStringLiteral("Export CSV");

}  // namespace

QString with_csv_suffix(const QString& path) {
    return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".csv");
}

QString export_csv_report(QWidget* parent, const QList<LoudnessResult>& results,
                          const std::vector<DeliveryStandard>& standards, const QString& session_name) {
    // A bare file name would open the dialog in the working folder, "/" for an application started
    // from the Finder: the proposal goes to the user's documents instead.
    QString proposed = proposed_csv_name(session_name, QDate::currentDate());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty()) proposed = QDir(documents).filePath(proposed);
    const QString chosen =
        QFileDialog::getSaveFileName(parent, TITLE, proposed, QStringLiteral("CSV Files (*.csv)"));
    if (chosen.isEmpty()) return {};
    const QString path = with_csv_suffix(chosen);
    if (path != chosen && QFileInfo::exists(path)) {
        const auto answer =
            QMessageBox::question(parent, TITLE,
                                  QStringLiteral("\"%1\" already exists.\nDo you want to replace it?")
                                      .arg(QFileInfo(path).fileName()),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return {};
    }

    try {
        write_loudness_csv(path, results, standards);
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        log(QStringLiteral("CSV export failed: ") + message, "error");
        QMessageBox::critical(parent, QStringLiteral("CSV Error"), message);
        return {};
    }
    log(QStringLiteral("Loudness CSV written: ") + path, "info");
    return path;
}

}  // namespace velmor
