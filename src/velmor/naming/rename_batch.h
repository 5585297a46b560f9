// Applying a rename preview in Pro Tools and undoing it: one "CId_RenameTargetClip" per row in
// preview order, over a function that sends one command, so the loops run the same against the
// real client, the stand-in or a table of answers. A warning answer means Pro Tools refused that
// one rename (typically a clip next to a fade): it is counted and reported, never retried. An
// error ends the batch at that row; what was renamed before stays renamed and recorded.
//
// The loops are meant for a worker thread: progress is reported before every rename and a cancel
// flag is read between renames, so a batch stops after the rename in flight. The texts the user
// sees afterwards are built here as well; the widget layer shows them.
#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "velmor/actions/action_failure.h"
#include "velmor/naming/rename_rows.h"
#include "velmor/naming/undo_store.h"

namespace velmor {

// Sends one command with its body and returns the answer; throws velmor::Error with the text of a
// PTSL error or a transport failure. An answer holding "_ptsl_warnings" is a refusal (as
// PTSLClient::send_command reports one). Renames carry no deadline.
using SendCommand = std::function<Json(std::string_view command_name, const Json& body)>;

inline constexpr std::string_view RENAME_COMMAND = "CId_RenameTargetClip";
inline constexpr std::string_view SESSION_NAME_COMMAND = "CId_GetSessionName";
inline constexpr std::string_view SESSION_PATH_COMMAND = "CId_GetSessionPath";

// The session Pro Tools has open: "session_name" of CId_GetSessionName and the path of
// CId_GetSessionPath (an object's "path", or the plain text older versions answer). A member
// missing from an answer is taken as "". Throws what `send` throws.
BatchSession current_session(const SendCommand& send);

// {"clip_name": clip_name, "new_name": new_name, "rename_file": true}: renames the clip and its
// audio file.
Json rename_command_body(std::string_view clip_name, std::string_view new_name);

struct BatchControl {
    // Called on the batch's thread before each rename: `index` counts from 1 to `total` (the
    // renames the batch will send when nothing stops it), `clip_name` is the clip's name as the
    // preview lists it (for undo: the name the clip carries now).
    std::function<void(std::size_t index, std::size_t total, const std::string& clip_name)> progress;
    // Read before each rename; once true, no further rename is sent.
    const std::atomic<bool>* cancel = nullptr;
};

// Called after each rename Pro Tools confirmed, before the next is sent; throwing stops the batch
// with the exception's text (the rename it was called for is already counted and in the entries).
using RecordRename = std::function<void(const std::string& track, const UndoEntry& entry)>;

// What became of one rename a batch sent: Renamed or Restored, Refused or UndoRefused with Pro
// Tools' warning texts as the reason, or Failed with the error that ended the batch there.
struct SentRename {
    RowOutcome outcome = RowOutcome::None;
    std::string reason;

    bool operator==(const SentRename&) const = default;
};

struct ApplyResult {
    std::size_t total = 0;             // rows not skipped
    std::size_t renamed = 0;           // renames Pro Tools carried out without warnings
    std::vector<std::string> refused;  // new names of the renames refused with a warning
    UndoEntries undo;                  // the renamed clips, as the undo file lists them
    bool cancelled = false;            // stopped by the cancel flag (an ordinary end otherwise)
    std::optional<std::string> error;  // the text that ended the batch early: PTSL, transport, record
    std::optional<std::string> undo_file_error;  // the undo file could not be written
    std::vector<SentRename> sent;                // one per rename sent, in the order of the rows not skipped

    // The text to report when the apply failed: the batch's error, else the undo file's. With
    // nothing to report, the apply succeeded (a cancelled batch included).
    std::optional<std::string> failure() const { return error ? error : undo_file_error; }
};

// The loop alone: the rows in order, skipped ones left out, each addressed by its current name
// (current_clip_name) and renamed to its new_name.
ApplyResult apply_renames(const RenameRows& rows, const SendCommand& send, const RecordRename& record = {},
                          const BatchControl& control = {});

// A whole Apply after the connection check: asks Pro Tools for its session and starts the store's
// journal with it (either failing stops the batch before its first rename; with no row to rename
// nothing is asked), runs the loop recording each confirmed rename in it, then, however the loop
// ended, records the renames made with the session and removes the journal (finish_batch: a batch
// that renamed nothing keeps the earlier undo file). Should the progress callback throw, the
// exception leaves with the journal still on disk, so the next start recovers the renames made.
ApplyResult apply_renaming_batch(const RenameRows& rows, const SendCommand& send, const UndoStore& store,
                                 const BatchControl& control = {});

struct UndoResult {
    std::size_t total = 0;             // entries in the undo file
    std::size_t restored = 0;          // entries Pro Tools renamed back without warnings
    std::vector<std::string> refused;  // the entries' new names that Pro Tools refused to restore
    bool cancelled = false;
    std::optional<std::string> error;  // the text that ended the undo early
    // Pro Tools has another session open than the batch's (this one): nothing was renamed.
    std::optional<BatchSession> other_session;
    std::vector<SentRename> sent;  // one per entry sent, in file order

    // Entries done with: restored, or refused (never retried).
    std::size_t done() const { return restored + refused.size(); }
};

// Renames every entry back, tracks and entries in file order: "clip_name" is the entry's new name,
// "new_name" its raw name. The undo file is not touched.
UndoResult undo_renames(const UndoEntries& undo, const SendCommand& send, const BatchControl& control = {});

// A whole Undo after the connection check: when the record names its session, first asks Pro
// Tools for the open one and, when that is another, sends no rename (other_session). A record
// without session (written before sessions were recorded) is undone as it is.
UndoResult undo_renaming_batch(const UndoRecord& record, const SendCommand& send,
                               const BatchControl& control = {});

// The entries after the first `done` ones, in file order: what an undo that stopped early (a
// failing rename, Cancel) leaves for the next one, which then resumes where this one stopped
// instead of failing at a clip that no longer carries the name it looks for.
UndoEntries entries_after(const UndoEntries& undo, std::size_t done);

// Each row shows what the apply did to it: the rows not skipped, in order, take the outcomes of
// the renames sent; those after a cancel or an error are NotSent, saying why. Skipped rows show
// none.
void mark_apply_outcomes(RenameRows& rows, const ApplyResult& result);

// The rows that list a clip of `undo` show what the undo did to it (Restored, UndoRefused, Failed,
// or NotSent when it stopped before that entry); every other row keeps what it showed. A row lists
// an entry's clip when it is on the entry's track, not skipped, and either renamed it (current
// name = the entry's raw name, new name = the entry's new name) or lists the clip by the name the
// apply gave it (a preview generated after the apply). An undo refused for another session marks
// nothing: it sent nothing.
void mark_undo_outcomes(RenameRows& rows, const UndoEntries& undo, const UndoResult& result);

// What the user is told after a batch that ended without failure: log lines in order, then an
// information box.
struct LogLine {
    QString text;
    const char* level = "info";

    bool operator==(const LogLine& other) const {
        return text == other.text && std::string_view(level) == other.level;
    }
};

struct DoneReport {
    std::vector<LogLine> log;
    QString title;
    QString message;
};

DoneReport apply_done_report(const ApplyResult& result);  // "Done!"
DoneReport undo_done_report(const UndoResult& result);    // "Undo Complete"

// How a failed apply is reported: the broad connection test, then Pro Tools refusing a duplicate
// name ("already exists", "duplicate", "same name" in any case), else the error under "Error".
FailureTexts apply_failure_texts();

// How a failed undo is reported: only the exact-case connection patterns, else "Undo Error".
FailureTexts undo_failure_texts();

// Undo refused because Pro Tools has another session open: the box and the log line (level
// "warning"). The box names the batch's session and its path.
inline const QString OTHER_SESSION_TITLE = QStringLiteral("Undo");
QString other_session_text(const BatchSession& batch);
QString other_session_log(const BatchSession& batch, const BatchSession& open);

// Undo's prompts before anything is sent.
inline const QString NO_UNDO_STATE_TITLE = QStringLiteral("Undo");
inline const QString NO_UNDO_STATE_TEXT = QStringLiteral("No undo state found.");
inline const QString UNDO_QUESTION_TITLE = QStringLiteral("Undo Rename");
inline const QString UNDO_QUESTION_TEXT =
    QStringLiteral("Restore all clips to their names before the last Apply?");

// The progress dialog's line: "Renaming 120 of 5,000" / "Restoring 120 of 5,000".
QString apply_progress_text(std::size_t index, std::size_t total);
QString undo_progress_text(std::size_t index, std::size_t total);

// The log line (level "warning") after recover() completed an interrupted batch at start.
QString recovered_batch_log(const RecoveredBatch& batch);

}  // namespace velmor
