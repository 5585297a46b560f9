// The renaming half of the panel: Apply and Undo as batches on a worker thread behind a progress
// dialog, their reports, the button states they leave, and the recovery of a batch that an
// earlier run never finished.
#include <QMessageBox>
#include <QPushButton>
#include <exception>
#include <memory>

#include "common/error.h"
#include "ptsl_client/ptsl_client.h"
#include "velmor/actions/console_log.h"
#include "velmor/actions/failure_box.h"
#include "velmor/naming/panels/batch_progress.h"
#include "velmor/naming/panels/preview_list.h"
#include "velmor/naming/panels/preview_panel.h"
#include "velmor/naming/rename_batch.h"

namespace velmor {

namespace {

// Renames carry no deadline: Pro Tools renames a clip and its files on disk, which may be slow.
SendCommand send_over(std::shared_ptr<PTSLClient> client) {
    return [client = std::move(client)](std::string_view command, const Json& body) {
        if (!client) throw Error("UNAVAILABLE: no connection to Pro Tools");
        return client->send_command(command, body);
    };
}

}  // namespace

void PreviewPanel::_report_done(const DoneReport& report) {
    for (const LogLine& line : report.log) _log(line.text, line.level);
    QMessageBox::information(window(), report.title, report.message);
}

void PreviewPanel::apply_renaming() {
    rows();  // a hand edit still open counts
    if (_link.ensure_connected) _link.ensure_connected();
    const SendCommand send = send_over(_link.current_client());

    auto result = std::make_shared<ApplyResult>();
    const std::string escaped = run_batch_with_progress(
        window(), QStringLiteral("Apply Renaming"), apply_progress_text, count_renames(_rows),
        [rows = _rows, send, store = _store, result](const BatchControl& control) {
            *result = apply_renaming_batch(rows, send, store, control);
        });
    if (escaped.empty()) {
        // Each row shows what became of it until the next preview.
        mark_apply_outcomes(_rows, *result);
        preview_scroll->refresh_marks();
    }
    // However the batch ended, its list is kept, before any box waits for the user.
    _keep_rename_list();
    if (!escaped.empty()) {
        // The batch died on its own thread; what it renamed is in the journal.
        report_action_failure(window(), _link, escaped, apply_failure_texts());
        recover_interrupted_batch();
        return;
    }
    if (const std::optional<std::string> failure = result->failure()) {
        report_action_failure(window(), _link, *failure, apply_failure_texts());
        if (result->undo_file_error) {
            // The undo file still describes an earlier apply; the journal kept on disk becomes
            // this batch's record at the next start.
            set_undo_btn_state(false);
        } else if (result->renamed > 0) {
            // Clips were renamed and the undo file holds exactly them: they must stay undoable,
            // and the preview no longer matches the session.
            _apply_allowed = false;
            set_apply_btn_state(false);
            set_undo_btn_state(true);
        }
        return;
    }
    _report_done(apply_done_report(*result));
    _apply_allowed = false;
    set_apply_btn_state(false);
    set_undo_btn_state(true);
}

void PreviewPanel::undo_renaming() {
    const std::optional<UndoRecord> record = _store.read_record();
    if (!record) {
        QMessageBox::warning(window(), NO_UNDO_STATE_TITLE, NO_UNDO_STATE_TEXT);
        return;
    }
    if (QMessageBox::question(window(), UNDO_QUESTION_TITLE, UNDO_QUESTION_TEXT,
                              QMessageBox::Yes | QMessageBox::Cancel) != QMessageBox::Yes)
        return;
    if (_link.ensure_connected) _link.ensure_connected();
    const SendCommand send = send_over(_link.current_client());

    auto result = std::make_shared<UndoResult>();
    const std::string escaped = run_batch_with_progress(
        window(), QStringLiteral("Undo Last Rename"), undo_progress_text, undo_entry_count(record->undo),
        [record = *record, send, result](const BatchControl& control) {
            *result = undo_renaming_batch(record, send, control);
        });

    if (escaped.empty()) {
        // The rows shown now that list a clip of the batch (there may be none) say what the undo
        // did to it.
        mark_undo_outcomes(_rows, record->undo, *result);
        preview_scroll->refresh_marks();
    }
    if (result->other_session) {
        // Clips of the same names in the open session are not the batch's clips.
        _log(other_session_log(*record->session, *result->other_session), "warning");
        QMessageBox::warning(window(), OTHER_SESSION_TITLE, other_session_text(*record->session));
        return;
    }
    if (escaped.empty() && (result->error || result->cancelled) && result->done() > 0) {
        // The restored and refused entries are done with; the next undo must start after them,
        // or it would stop at the first clip, which no longer carries the name it looks for.
        try {
            _store.write(entries_after(record->undo, result->done()), record->session);
        } catch (const std::exception& e) {
            report_action_failure(window(), _link, result->error ? *result->error : e.what(),
                                  undo_failure_texts());
            if (result->error)
                _log(QStringLiteral("Could not record which clips the undo restored: ") +
                         QString::fromUtf8(e.what()),
                     "error");
            return;
        }
    }
    if (!escaped.empty() || result->error) {
        // Undo stays enabled for the entries not restored yet.
        report_action_failure(window(), _link, escaped.empty() ? *result->error : escaped,
                              undo_failure_texts());
        return;
    }
    _report_done(undo_done_report(*result));
    if (!result->cancelled) set_undo_btn_state(false);
}

void PreviewPanel::recover_interrupted_batch() {
    try {
        const std::optional<RecoveredBatch> batch = _store.recover();
        if (!batch) return;
        _log(recovered_batch_log(*batch), "warning");
        if (batch->count > 0) set_undo_btn_state(true);
    } catch (const std::exception& e) {
        _log(QStringLiteral("Could not complete the undo record of an interrupted rename batch: ") +
                 QString::fromUtf8(e.what()),
             "error");
    }
}

}  // namespace velmor
