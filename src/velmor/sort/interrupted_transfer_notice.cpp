// The start-up notice of a transfer that never ended.
#include "velmor/sort/interrupted_transfer_notice.h"

#include <QMessageBox>

#include "diagnostics_log/diagnostics_log.h"
#include "platform/support_dir.h"

namespace velmor {

namespace {

// Passes the size along, so the conversion does not depend on a terminating null.
QString qtext(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QString started_text(const RecoveredTransfer& transfer) {
    // A header without a valid start time still gives a readable sentence; a valid one is shown in
    // the user's local time.
    return transfer.header.started.isValid()
               ? transfer.header.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
               : QStringLiteral("at an unknown time");
}

}  // namespace

QString interrupted_transfer_text(const RecoveredTransfer& transfer) {
    const bool copy = transfer.header.copy;
    // Both values go in through one arg call, which fills %1 and %2 in a single pass; chained
    // calls would also search the text already inserted for markers.
    QString text = QStringLiteral("A file %1 started %2 did not finish: Velmor stopped while it ran.")
                       .arg(copy ? QStringLiteral("copy") : QStringLiteral("move"), started_text(transfer));
    // Only a move closes the session, so a copy's text leaves this paragraph out.
    if (!copy)
        text += QStringLiteral("\n\nThe Pro Tools session was left closed:\n%1\nOpen it again in Pro Tools.")
                    .arg(qtext(transfer.header.session_path));
    text += QStringLiteral("\n\nThe %1 files are in:\n%2")
                .arg(copy ? QStringLiteral("copied") : QStringLiteral("moved"),
                     qtext(transfer.header.destination_root));
    // An empty manifest_path means the record was not written; the text then gives the error and
    // the kept journal instead. The count is inserted before the path, so a percent sign in the
    // path is not read as a marker.
    if (!transfer.manifest_path.isEmpty())
        text += QStringLiteral("\n\nWhat went where (%1 file(s)) is recorded in:\n%2")
                    .arg(transfer.records.size())
                    .arg(transfer.manifest_path);
    else
        text += QStringLiteral(
                    "\n\nThe record of what went where could not be written: %1\nIts journal is kept:\n%2")
                    .arg(transfer.error, transfer.journal_path);
    return text;
}

void report_interrupted_transfers(QWidget* parent) {
    SystemFileOperations files;
    // Recovery has finished for the whole list before the first transfer is logged or shown, so a
    // box left open does not hold up the recovery of the others.
    for (const RecoveredTransfer& transfer : recover_transfer_journals(app_support_dir(), files)) {
        QString line = QStringLiteral("File %1 started %2 was interrupted: %3 file(s) recorded")
                           .arg(transfer.header.copy ? QStringLiteral("copy") : QStringLiteral("move"),
                                started_text(transfer))
                           .arg(transfer.records.size());
        line += transfer.manifest_path.isEmpty()
                    ? QStringLiteral(", the record could not be written (") + transfer.error +
                          QStringLiteral("; journal kept at ") + transfer.journal_path + QLatin1Char(')')
                    : QStringLiteral(" in ") + transfer.manifest_path;
        line += QStringLiteral("; files in ") + qtext(transfer.header.destination_root);
        if (!transfer.header.copy)
            line += QStringLiteral("; session left closed: ") + qtext(transfer.header.session_path);
        // Logged before the box opens, because the box blocks until the user dismisses it and the
        // line should be on record by then.
        log(line, "warning");
        QMessageBox::warning(parent, QStringLiteral("Interrupted Transfer"),
                             interrupted_transfer_text(transfer));
    }
}

}  // namespace velmor
