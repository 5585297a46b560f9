// The rename list of the panel: "Export Rename List…" and the list each Apply leaves in the
// support folder.
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <exception>

#include "velmor/actions/console_log.h"
#include "velmor/actions/failure_box.h"
#include "velmor/actions/save_file_dialogs.h"
#include "velmor/actions/session_name.h"
#include "velmor/naming/panels/preview_panel.h"
#include "velmor/naming/rename_list.h"

namespace velmor {

namespace {

// Saves the rename rows outside the panel in two ways: as a CSV file at a path the user picks, and
// as the list kept in the store's folder for an Apply. Both hand the writing to other functions
// and catch what these throw as std::exception. A failed export is logged and shown in a box,
// while a failed kept list only reaches the log.
const QString EXPORT_TITLE = QStringLiteral("Export Rename List");

}  // namespace

void PreviewPanel::export_rename_list() {
    const RenameRows& list_rows = rows();  // a hand edit still open counts
    const QString proposed = in_documents_folder(
        proposed_rename_list_name(QString::fromStdString(session_name(_link)), QDate::currentDate()));
    const QString path = ask_save_path(window(), EXPORT_TITLE, proposed, QStringLiteral("CSV Files (*.csv)"),
                                       QStringLiteral(".csv"));
    // An empty path ends the export here, with no log line and no box.
    if (path.isEmpty()) return;

    try {
        write_rename_list(path, list_rows);
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        report_action_failure(window(),
                              {.log_line = QStringLiteral("Rename list export failed: ") + message,
                               .title = EXPORT_TITLE,
                               .message = QStringLiteral("The rename list could not be saved:\n") + message});
        // Leaving here keeps the success line and the reveal box below from following a failed
        // write.
        return;
    }
    _log(QStringLiteral("Rename list written: ") + path, "info");
    show_reveal_box(window(), QMessageBox::Information, QStringLiteral("Rename List Saved"),
                    QStringLiteral("The rename list was saved as \"%1\" in:\n%2")
                        .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(QFileInfo(path).path())),
                    path);
}

void PreviewPanel::_keep_rename_list() {
    try {
        // The list is stamped in UTC, whereas the proposed export name uses the local date. Old
        // lists that could not be deleted come back in `not_removed` and are only warnings, since
        // the new list has been kept by then.
        const KeptRenameList kept = keep_rename_list(_store.folder(), _rows, QDateTime::currentDateTimeUtc());
        for (const QString& old : kept.not_removed)
            _log(QStringLiteral("Could not delete an old rename list: ") + old, "warning");
    } catch (const std::exception& e) {
        _log(QStringLiteral("Could not keep the rename list of this Apply: ") + QString::fromUtf8(e.what()),
             "error");
    }
}

}  // namespace velmor
