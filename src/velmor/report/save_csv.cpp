// The export flow.
#include "velmor/report/save_csv.h"

#include <QDate>

#include "diagnostics_log/diagnostics_log.h"
#include "velmor/actions/failure_box.h"
#include "velmor/actions/save_file_dialogs.h"
#include "velmor/report/loudness_csv.h"
#include "velmor/report/report_failures.h"

namespace velmor {

namespace {

// Asks where to save, writes the loudness results there as CSV and hands the path back. The one
// empty return value stands for a closed dialog as well as a failed write, so a caller cannot tell
// the two apart from it.
const QString TITLE = QStringLiteral("Export CSV");

}  // namespace

QString with_csv_suffix(const QString& path) { return with_suffix(path, QStringLiteral(".csv")); }

QString export_csv_report(QWidget* parent, const QList<LoudnessResult>& results,
                          const std::vector<DeliveryStandard>& standards, const QString& session_name) {
    const QString proposed = in_documents_folder(proposed_csv_name(session_name, QDate::currentDate()));
    const QString path =
        ask_save_path(parent, TITLE, proposed, QStringLiteral("CSV Files (*.csv)"), QStringLiteral(".csv"));
    if (path.isEmpty()) return {};

    // The writer reports failure by throwing. What derives from std::exception ends here as a box;
    // the log line below is reached only after a complete return from the writer.
    try {
        write_loudness_csv(path, results, standards);
    } catch (const std::exception& e) {
        report_action_failure(parent, {}, e.what(), csv_failure_texts());
        return {};
    }
    log(QStringLiteral("Loudness CSV written: ") + path, "info");
    return path;
}

}  // namespace velmor
