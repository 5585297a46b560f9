// The transfer itself, the transfer button's action: the checks and questions before it, Pro Tools'
// save and close before a move and its reopen after it, the worker with its progress window, and
// the report at the end. The file work is FileTransferWorker's (file_transfer.h).
#include <QMessageBox>
#include <QPushButton>
#include <functional>

#include "diagnostics_log/diagnostics_log.h"
#include "ptsl_client/ptsl_client.h"
#include "ptsl_client/ptsl_response.h"
#include "velmor/actions/failure_box.h"
#include "velmor/actions/save_file_dialogs.h"
#include "velmor/sort/file_transfer.h"
#include "velmor/sort/folder_tree.h"
#include "velmor/sort/sort_dialog.h"
#include "velmor/sort/transfer_progress_dialog.h"

namespace velmor {

namespace {

// Sends one Pro Tools command on the GUI thread, without a deadline; throws the error text.
Json send(const ProToolsLink& link, std::string_view command, const Json& body = Json::object()) {
    const std::shared_ptr<PTSLClient> client = link.current_client();
    if (!client) throw Error("Pro Tools is not connected.");
    return client->send_command(command, body);
}

// A Pro Tools step of a move: the log line is `action` and the error, the box `box_line`, a line
// break and the error. The step's own box even when Pro Tools has gone: the link is left as it is.
FailureTexts move_step_texts(const char* action, const char* box_line) {
    FailureTexts texts;
    texts.action = QString::fromUtf8(action);
    texts.connection_test = ConnectionTest::None;
    texts.message_before = QString::fromUtf8(box_line) + QLatin1Char('\n');
    texts.print = false;
    return texts;
}

// Asks about planned files that already exist; nothing when the user cancels.
std::optional<ConflictRule> ask_conflict_rule(QWidget* parent, std::size_t existing, std::size_t total) {
    QMessageBox box(
        QMessageBox::Question, QStringLiteral("Files Already Exist"),
        QStringLiteral("%1 of %2 file(s) already exist in the destination.").arg(existing).arg(total),
        QMessageBox::NoButton, parent);
    box.setInformativeText(QStringLiteral("Overwrite them, or skip them and keep what's there?"));
    QPushButton* overwrite = box.addButton(QStringLiteral("Overwrite All"), QMessageBox::DestructiveRole);
    QPushButton* skip = box.addButton(QStringLiteral("Skip All"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() == overwrite) return ConflictRule::Overwrite;
    if (box.clickedButton() == skip) return ConflictRule::Skip;
    return std::nullopt;
}

bool confirm(QWidget* parent, bool copy, std::size_t total, const QString& root) {
    const QString text =
        copy ? QStringLiteral(
                   "Copy %1 audio file(s) to:\n%2\n\nThe Pro Tools session is not touched.\n\nContinue?")
                   .arg(total)
                   .arg(root)
             : QStringLiteral(
                   "This will:\n  1. Save and CLOSE the Pro Tools session\n  2. Move %1 audio file(s)\n"
                   "  3. Reopen the session\n\nAfter reopening, Pro Tools will show a missing media dialog.\n"
                   "Point it to the destination root folder once — PT relinks recursively.\n\n"
                   "Destination: %2\n\nContinue?")
                   .arg(total)
                   .arg(root);
    return QMessageBox::question(parent, copy ? QStringLiteral("Copy Files") : QStringLiteral("Move Files"),
                                 text, QMessageBox::Yes | QMessageBox::Cancel) == QMessageBox::Yes;
}

}  // namespace

void SortToFoldersDialog::_do_transfer() {
    if (transferring() || busy()) return;
    const PlanResult read = _tree->read_plan();
    if (read.plan.empty() || !read.unresolved.empty() || !_mode || _dest_root.isEmpty()) return;
    const bool copy = *_mode == QLatin1String("copy");
    const std::string root = _dest_root.toStdString();
    const std::vector<TransferPair> pairs = flatten_plan(read.plan, root);
    const std::size_t total = pairs.size();
    FileOperations& files = *_file_ops;

    // Room for the whole plan, before anything is asked or touched.
    if (const auto shortage = check_free_space(pairs, root, copy, files)) {
        const QString needed = byte_size_text(shortage->needed), free = byte_size_text(shortage->available);
        FailureReport report;
        report.log_line = QStringLiteral("File %1 not started: %2 needed at the destination, %3 free.")
                              .arg(copy ? QStringLiteral("copy") : QStringLiteral("move"), needed, free);
        report.level = "warning";
        report.title = QStringLiteral("Not Enough Space");
        report.message = QStringLiteral(
                             "The files need %1 at the destination, but only %2 is free there:\n%3\n\n"
                             "Nothing was copied or moved.")
                             .arg(needed, free, _dest_root);
        report.print = false;
        report_action_failure(this, report);
        return;
    }

    ConflictRule rule = ConflictRule::Overwrite;
    if (const std::size_t existing = count_existing_destinations(pairs, files); existing > 0) {
        const std::optional<ConflictRule> chosen = ask_conflict_rule(this, existing, total);
        if (!chosen) return;
        rule = *chosen;
    }
    if (!confirm(this, copy, total, _dest_root)) return;
    if (!copy && !_close_session_for_move()) return;
    if (copy) _session_ptx.clear();

    _transfer_copy = copy;
    _transfer_total = int(total);
    _manifest_path.clear();
    _manifest_error.clear();
    _progress = new TransferProgressDialog(
        copy ? QStringLiteral("Copying Files") : QStringLiteral("Moving Files"), int(total), this);
    _progress->show();

    auto* worker = new FileTransferWorker(read.plan, _dest_root, copy, rule, _file_ops);
    worker->set_session_path(_session_ptx);
    connect(worker, &FileTransferWorker::progress, this, &SortToFoldersDialog::_on_transfer_progress,
            Qt::QueuedConnection);
    connect(
        worker, &FileTransferWorker::manifest_written, this,
        [this](const QString& path, const QString& error) {
            _manifest_path = path;
            _manifest_error = error;
        },
        Qt::QueuedConnection);
    connect(worker, &FileTransferWorker::finished, this, &SortToFoldersDialog::_on_transfer_done,
            Qt::QueuedConnection);
    connect(worker, &FileTransferWorker::finished, worker, [worker] { worker->thread()->quit(); });
    _transfer_thread.start(worker, &FileTransferWorker::run);
}

bool SortToFoldersDialog::_close_session_for_move() {
    // Each step only after the one before it worked; a failure leaves every file where it is.
    struct Step {
        FailureTexts texts;
        std::function<void()> run;
    };
    const Step steps[] = {
        {move_step_texts("File move aborted: could not get session path", "Could not get session path:"),
         [this] {
             _session_ptx = QString::fromStdString(session_path_from_reply(send(_link, "CId_GetSessionPath")));
             if (_session_ptx.isEmpty()) throw Error("Empty session path returned by Pro Tools");
         }},
        {move_step_texts("File move aborted: failed to save session", "Failed to save session:"),
         [this] { send(_link, "CId_SaveSession"); }},
        {move_step_texts("File move aborted: failed to close session", "Failed to close session:"),
         [this] {
             send(_link, "CId_CloseSession", Json{{"save_on_close", false}});
         }},
    };
    for (const Step& step : steps) {
        try {
            step.run();
        } catch (const std::exception& e) {
            report_action_failure(this, _link, e.what(), step.texts);
            return false;
        }
    }
    return true;
}

void SortToFoldersDialog::_on_transfer_progress(int done, int total, const QString& filename) {
    if (!_progress) return;
    _progress->setLabelText((_transfer_copy ? QStringLiteral("Copying ") : QStringLiteral("Moving ")) +
                            filename + QStringLiteral("\n(%1 of %2)").arg(done + 1).arg(total));
    _progress->setValue(done + 1);
}

void SortToFoldersDialog::_on_transfer_done(const QStringList& errors, const QStringList& skipped) {
    if (_progress) {
        _progress->finish();
        _progress->deleteLater();
        _progress = nullptr;
    }
    if (!_transfer_copy) _reopen_session_after_move();
    _report_transfer(errors, skipped);
    // A run in which no file arrived and some failed leaves the dialog open with its tree, so
    // the user can put right what the report names and run it again; the destination is read
    // afresh for the overlay (the run may have made folders there). Otherwise the sort is done.
    const bool nothing_arrived = int(errors.size() + skipped.size()) >= _transfer_total;
    const bool keep_open = !errors.isEmpty() && nothing_arrived;
    _transfer_total = -1;
    if (keep_open)
        set_dest_root(_dest_root);
    else
        accept();
}

void SortToFoldersDialog::_reopen_session_after_move() {
    try {
        send(_link, "CId_OpenSession", Json{{"session_path", _session_ptx.toStdString()}});
    } catch (const std::exception& e) {
        // The files have moved: a warning, with the session path so the user can open it by hand.
        FailureTexts texts =
            move_step_texts("Session reopen after file move failed",
                            "Files were moved, but could not reopen the session automatically:");
        texts.error_title = QStringLiteral("Session Reopen Failed");
        texts.message_after = QStringLiteral("\n\nOpen it manually in Pro Tools:\n") + _session_ptx;
        texts.box = FailureBox::Warning;
        report_action_failure(this, _link, e.what(), texts);
    }
}

void SortToFoldersDialog::_report_transfer(const QStringList& errors, const QStringList& skipped) {
    const int done = _transfer_total - int(errors.size()) - int(skipped.size());
    const QString past = _transfer_copy ? QStringLiteral("copied") : QStringLiteral("moved");
    // Where the record of this run went, for the box and the log.
    QString manifest_line;
    if (!_manifest_path.isEmpty()) {
        manifest_line = QStringLiteral("Transfer record: ") + _manifest_path;
        log(QStringLiteral("File transfer record written: ") + _manifest_path);
    } else {
        manifest_line = QStringLiteral("The transfer record could not be written: ") + _manifest_error;
        log(QStringLiteral("File transfer record could not be written: ") + _manifest_error, "warning");
    }

    // The box offers the platform's reveal of where the files went: the transfer record when there
    // is one (it lies in the destination, so the file manager opens there with the record chosen),
    // else the destination itself.
    const QString shown = _manifest_path.isEmpty() ? _dest_root : _manifest_path;
    if (!errors.isEmpty() || !skipped.isEmpty()) {
        QStringList sections;
        if (!skipped.isEmpty())
            sections << QStringLiteral("Skipped %1 (already present):\n").arg(skipped.size()) +
                            skipped.join('\n');
        if (!errors.isEmpty()) sections << QStringLiteral("Failed:\n") + errors.join('\n');
        log(QStringLiteral("File %1 completed with issues: %2 %1, %3 skipped, %4 failed: %5")
                .arg(past)
                .arg(done)
                .arg(skipped.size())
                .arg(errors.size())
                .arg(errors.join(QStringLiteral("; "))),
            "warning");
        show_reveal_box(this, QMessageBox::Warning, QStringLiteral("Completed with Issues"),
                          (_transfer_copy ? QStringLiteral("Copied ") : QStringLiteral("Moved ")) +
                              QStringLiteral("%1 file(s).\n\n").arg(done) +
                              sections.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n") + manifest_line,
                          shown);
    } else if (_transfer_copy) {
        log(QStringLiteral("File copy complete: %1 file(s) copied.").arg(done));
        show_reveal_box(this, QMessageBox::Information, QStringLiteral("Copy Complete"),
                          QStringLiteral("Copied %1 file(s) to:\n%2\n\n").arg(done).arg(_dest_root) + manifest_line,
                          shown);
    } else {
        log(QStringLiteral("File move complete: %1 file(s) moved.").arg(done));
        show_reveal_box(
            this, QMessageBox::Information, QStringLiteral("Move Complete"),
            QStringLiteral("Moved %1 file(s) successfully.\n\nPro Tools will show a missing media dialog.\n"
                           "Point it to:\n%2\n\nIn the relink window, expand each destination folder — Pro "
                           "Tools indexes files on expand and will relink them immediately.\n\n")
                    .arg(done)
                    .arg(_dest_root) +
                manifest_line,
            shown);
    }
}

}  // namespace velmor
