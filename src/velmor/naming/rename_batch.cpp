// The apply and undo loops and the texts that report them.
#include "velmor/naming/rename_batch.h"

#include <QLocale>
#include <exception>
#include <map>
#include <tuple>

#include "ptsl_client/ptsl_response.h"

namespace velmor {

namespace {

// A control without a cancel flag never cancels: the pointer is tested before it is read.
bool cancelled(const BatchControl& control) { return control.cancel && control.cancel->load(); }

// Only the presence of the key counts, so an answer with an empty warnings list is still a
// refusal.
bool refused(const Json& answer) { return answer.is_object() && answer.contains("_ptsl_warnings"); }

// Pro Tools' own words for a refusal: its warning texts, joined.
std::string refusal_reason(const Json& answer) {
    // Call this only after refused() said yes, since at() throws when the key is missing. A
    // warning that is not a string is shown as its JSON text.
    std::string reason;
    for (const Json& warning : answer.at("_ptsl_warnings")) {
        const std::string text = warning.is_string() ? warning.get<std::string>() : warning.dump();
        // Blank warnings are dropped before the separator is added, so ["a", "", "b"] gives "a; b"
        // without a stray "; ".
        if (text.empty()) continue;
        if (!reason.empty()) reason += "; ";
        reason += text;
    }
    // Reached with nothing collected when the list is empty or holds only blank texts; the row
    // then still shows a reason.
    return reason.empty() ? std::string("Pro Tools refused the rename without giving a reason.") : reason;
}

// Why a rename of a batch that ended early was never sent.
std::string not_sent_reason(bool was_cancelled, const std::optional<std::string>& error) {
    // The error is tested first, so it wins over the cancel text if both are given.
    if (error) return "Not sent: the batch stopped at an error before this clip: " + *error;
    if (was_cancelled) return "Cancelled before this clip was sent.";
    return {};
}

// The outcome of the k-th rename of a batch: what was sent, else not sent.
SentRename outcome_of(const std::vector<SentRename>& sent, std::size_t k, bool was_cancelled,
                      const std::optional<std::string>& error) {
    // `sent` holds one entry per rename sent, in batch order, so its size marks where the batch
    // stopped. With 5 renames and 3 entries, k = 0 to 2 take their own outcome and k = 3 and 4
    // become NotSent.
    if (k < sent.size()) return sent[k];
    return {RowOutcome::NotSent, not_sent_reason(was_cancelled, error)};
}

// Sends one rename; the error text when it failed. Anything thrown counts: the client throws
// velmor::Error, but a rename must never take the batch down without a report.
std::optional<std::string> send_rename(const SendCommand& send, std::string_view clip_name,
                                       std::string_view new_name, Json& answer) {
    try {
        // The body is built inside the try as well, so an exception while building it is also
        // reported as this rename's failure. `answer` is assigned only on success and keeps its
        // old value otherwise.
        answer = send(RENAME_COMMAND, rename_command_body(clip_name, new_name));
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

// "“Film” (/Volumes/Work/Film/Film.ptx)"; without a path, the name alone.
QString session_label(const BatchSession& session) {
    QString text = QStringLiteral("“") + QString::fromStdString(session.name) + QStringLiteral("”");
    if (!session.path.empty()) text += QStringLiteral(" (") + QString::fromStdString(session.path) + ")";
    return text;
}

// A missing key, a value that is not a string and an answer that is not an object all give "", so
// a malformed reply does not throw here.
std::string text_or_empty(const Json& answer, const char* key) {
    if (!answer.is_object()) return {};
    const auto it = answer.find(key);
    return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Plain digits for the reports and logs, "5000"; the progress lines use grouped() instead.
QString count_text(std::size_t n) { return QString::number(qulonglong(n)); }

// Thousands grouped with commas whatever the system's language: "5,000".
QString grouped(std::size_t n) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qulonglong(n));
}

}  // namespace

Json rename_command_body(std::string_view clip_name, std::string_view new_name) {
    Json body = Json::object();
    body["clip_name"] = clip_name;
    body["new_name"] = new_name;
    // Apply and undo both build their command here, so an undo asks for the audio file's name to
    // be changed back along with the clip's.
    body["rename_file"] = true;
    return body;
}

BatchSession current_session(const SendCommand& send) {
    BatchSession session;
    // The name is asked before the path; if the first call throws, the second command is not sent.
    session.name = text_or_empty(send(SESSION_NAME_COMMAND, Json::object()), "session_name");
    session.path = session_path_from_reply(send(SESSION_PATH_COMMAND, Json::object()));
    return session;
}

ApplyResult apply_renames(const RenameRows& rows, const SendCommand& send, const RecordRename& record,
                          const BatchControl& control) {
    ApplyResult result;
    result.total = count_renames(rows);
    std::size_t index = 0;
    for (const TrackRows& track : rows) {
        for (const RenameRow& row : track.rows) {
            // Skipped rows are passed over before the cancel check and leave no entry in `sent`.
            // mark_apply_outcomes counts rows the same way, so both must keep the same rule.
            if (row.skipped) continue;
            // Checked only when another rename is due. A cancel that arrives during the last
            // rename therefore leaves `cancelled` false, because nothing was left out.
            if (cancelled(control)) {
                result.cancelled = true;
                return result;
            }
            const std::string& current = current_clip_name(row.clip);
            // The index advances only when there is a callback, which is its sole reader. A
            // refused rename still used up its number, so the count runs up to the total.
            if (control.progress) control.progress(++index, result.total, row.clip.name);
            Json answer;
            result.error = send_rename(send, current, row.new_name, answer);
            if (result.error) {
                // The failed rename gets its own entry before the return, so its row shows the
                // error while the rows after it become NotSent. It is not added to the undo
                // entries.
                result.sent.push_back({RowOutcome::Failed, *result.error});
                return result;
            }
            // A refusal ends only this rename: it is left out of the undo entries and the
            // recorder, and the loop goes on with the next row.
            if (refused(answer)) {
                result.refused.push_back(row.new_name);
                result.sent.push_back({RowOutcome::Refused, refusal_reason(answer)});
                continue;
            }
            UndoEntry entry{current, row.new_name};
            // The count, the outcome and the undo entry are all updated before the recorder runs.
            // If recording throws, the rename already made in Pro Tools is still in the result and
            // can be undone.
            ++result.renamed;
            result.sent.push_back({RowOutcome::Renamed, {}});
            add_undo_entry(result.undo, track.track, entry);
            // The recorder is optional; an empty std::function would throw when called.
            if (!record) continue;
            try {
                record(track.track, entry);
            } catch (const std::exception& e) {
                // If recording the third of five renames throws, `renamed` is 3, `sent` holds
                // three Renamed entries and the last two rows become NotSent with this text.
                result.error = e.what();
                return result;
            }
        }
    }
    return result;
}

ApplyResult apply_renaming_batch(const RenameRows& rows, const SendCommand& send, const UndoStore& store,
                                 const BatchControl& control) {
    ApplyResult result;
    result.total = count_renames(rows);
    // Both stay empty when there is nothing to rename. The session is also empty when asking for
    // it failed, and finish_batch receives it in that state.
    std::optional<BatchSession> session;
    std::optional<RenameJournal> journal;
    if (result.total > 0) {
        try {
            session = current_session(send);
            journal.emplace(store.start_journal(session));
        } catch (const std::exception& e) {
            // Setting the error here keeps the loop below from running, yet control still reaches
            // finish_batch, with no undo entries.
            result.error = e.what();
        }
    }
    if (!result.error) {
        // The assignment replaces the whole result, including the total, which apply_renames
        // counts again from the same rows. The recorder may dereference the journal because it
        // runs only after a rename, and with at least one rename due the journal was started
        // above.
        result = apply_renames(
            rows, send,
            [&journal](const std::string& track, const UndoEntry& entry) { journal->append(track, entry); },
            control);
        // The journal object is destroyed before finish_batch removes the journal from disk, so
        // nothing here still holds it.
        journal.reset();
    }
    try {
        store.finish_batch(result.undo, session);
    } catch (const std::exception& e) {
        // Kept apart from the batch's own error so that neither overwrites the other; failure()
        // reports the batch's error first.
        result.undo_file_error = e.what();
    }
    return result;
}

UndoResult undo_renames(const UndoEntries& undo, const SendCommand& send, const BatchControl& control) {
    UndoResult result;
    result.total = undo_entry_count(undo);
    std::size_t index = 0;
    for (const TrackUndo& track : undo) {
        for (const UndoEntry& entry : track.entries) {
            if (cancelled(control)) {
                result.cancelled = true;
                return result;
            }
            if (control.progress) control.progress(++index, result.total, entry.new_name);
            Json answer;
            // The two names swap places compared with the apply: the clip is found by the name it
            // got and is given its raw name again.
            result.error = send_rename(send, entry.new_name, entry.raw_name, answer);
            if (result.error) {
                result.sent.push_back({RowOutcome::Failed, *result.error});
                return result;
            }
            if (refused(answer)) {
                result.refused.push_back(entry.new_name);
                // A refused entry counts as done, like a restored one. Every entry before the
                // stopping point is therefore one or the other, and done() is the length of a
                // prefix. With 2 restored, 1 refused and a failure on the fourth of 5, done() is 3
                // and entries_after() leaves the fourth and fifth.
                result.sent.push_back({RowOutcome::UndoRefused, refusal_reason(answer)});
            } else {
                ++result.restored;
                result.sent.push_back({RowOutcome::Restored, {}});
            }
        }
    }
    return result;
}

UndoResult undo_renaming_batch(const UndoRecord& record, const SendCommand& send,
                               const BatchControl& control) {
    if (record.session) {
        UndoResult result;
        // Set here because the two early returns below never reach undo_renames, which does its
        // own counting.
        result.total = undo_entry_count(record.undo);
        try {
            BatchSession open = current_session(send);
            if (open != *record.session) {
                // The open session is handed back so the caller can name it next to the batch's
                // own in other_session_log.
                result.other_session = std::move(open);
                return result;
            }
        } catch (const std::exception& e) {
            // Without knowing which session is open no rename is sent. `sent` stays empty, so
            // mark_undo_outcomes shows the entries as NotSent with this error.
            result.error = e.what();
            return result;
        }
    }
    return undo_renames(record.undo, send, control);
}

UndoEntries entries_after(const UndoEntries& undo, std::size_t done) {
    UndoEntries rest;
    for (const TrackUndo& track : undo)
        for (const UndoEntry& entry : track.entries) {
            // The countdown runs across track borders. For tracks of 2 and 3 entries and `done` =
            // 3, the first track vanishes from the result and the second keeps its last two. A
            // `done` at or above the total gives an empty result.
            if (done > 0) {
                --done;
                continue;
            }
            add_undo_entry(rest, track.track, entry);
        }
    return rest;
}

// The rows must have the same order and skip marks as when the batch ran, because outcomes are
// matched by position and not by name.
void mark_apply_outcomes(RenameRows& rows, const ApplyResult& result) {
    std::size_t k = 0;
    for (TrackRows& track : rows)
        for (RenameRow& row : track.rows) {
            if (row.skipped) {
                // Clears what an earlier batch may have left on a row that is skipped now.
                row.outcome = RowOutcome::None;
                row.outcome_reason.clear();
                continue;
            }
            // The position moves on only for rows not skipped, in step with the entries of `sent`.
            const SentRename done = outcome_of(result.sent, k++, result.cancelled, result.error);
            row.outcome = done.outcome;
            row.outcome_reason = done.reason;
        }
}

void mark_undo_outcomes(RenameRows& rows, const UndoEntries& undo, const UndoResult& result) {
    if (result.other_session) return;
    // Entries by (track, name the apply gave) and by (track, earlier name, name the apply gave),
    // so a long preview is walked once.
    using Key = std::tuple<std::string_view, std::string_view, std::string_view>;
    // The keys are views into `undo`, which must stay unchanged while the maps are in use.
    std::map<Key, SentRename> by_rename;
    std::map<Key, SentRename> by_new_name;
    std::size_t k = 0;
    for (const TrackUndo& track : undo)
        for (const UndoEntry& entry : track.entries) {
            // Walks the entries in the order undo_renames sent them, so the k-th entry meets the
            // k-th outcome.
            const SentRename done = outcome_of(result.sent, k++, result.cancelled, result.error);
            // emplace keeps the first entry when a key comes up twice, so the earlier of two equal
            // renames decides.
            by_rename.emplace(Key{track.track, entry.raw_name, entry.new_name}, done);
            by_new_name.emplace(Key{track.track, entry.new_name, {}}, done);
        }
    for (TrackRows& shown : rows)
        for (RenameRow& row : shown.rows) {
            if (row.skipped) continue;
            const std::string& current = current_clip_name(row.clip);
            const SentRename* done = nullptr;
            // The full rename is tried before the name alone, since one clip's new name can be
            // another's old one. With entries A to B and B to C on a track, the row renaming B to
            // C must take the second entry's outcome; looking up B as a new name would find the
            // first.
            if (auto it = by_rename.find(Key{shown.track, current, row.new_name}); it != by_rename.end())
                done = &it->second;
            else if (auto by_name = by_new_name.find(Key{shown.track, current, {}});
                     by_name != by_new_name.end())
                done = &by_name->second;
            // No entry concerns this row, so it keeps the outcome it had.
            if (!done) continue;
            row.outcome = done->outcome;
            row.outcome_reason = done->reason;
        }
}

DoneReport apply_done_report(const ApplyResult& result) {
    DoneReport report;
    report.title = QStringLiteral("Done!");
    report.log.push_back(
        {QStringLiteral("Renamed ") + count_text(result.renamed) + QStringLiteral(" clip(s)."), "info"});
    report.message =
        QStringLiteral("Successfully renamed ") + count_text(result.renamed) + QStringLiteral(" clip(s)!");
    // Refusals do not change the title or turn the report into a failure: they add an error line
    // to the log and a warning paragraph to the box, with the same count and names in both.
    if (!result.refused.empty()) {
        const QString n = count_text(result.refused.size());
        const QString names = joined_names(result.refused);
        report.log.push_back({QStringLiteral("Pro Tools refused to rename ") + n +
                                  QStringLiteral(" clip(s) entirely (clip name and file both untouched): ") +
                                  names,
                              "error"});
        report.message +=
            QStringLiteral("\n\nWarning: Pro Tools refused to rename ") + n +
            QStringLiteral(
                " clip(s) at all (name unchanged in Pro Tools too) — usually because the clip is "
                "adjacent to a fade: ") +
            names;
    }
    return report;
}

DoneReport undo_done_report(const UndoResult& result) {
    DoneReport report;
    report.title = QStringLiteral("Undo Complete");
    report.log.push_back(
        {QStringLiteral("Undo restored ") + count_text(result.restored) + QStringLiteral(" clip(s)."),
         "info"});
    report.message = QStringLiteral("Restored ") + count_text(result.restored) +
                     QStringLiteral(" clip(s) to their original names.");
    // As in the apply report, refusals are added below the success text, which appears even when
    // nothing was restored.
    if (!result.refused.empty()) {
        const QString n = count_text(result.refused.size());
        const QString names = joined_names(result.refused);
        report.log.push_back(
            {QStringLiteral("Undo could not restore ") + n + QStringLiteral(" clip(s): ") + names, "error"});
        report.message += QStringLiteral("\n\nWarning: Pro Tools refused to restore ") + n +
                          QStringLiteral(" clip(s) — usually because the clip is adjacent to a fade: ") +
                          names;
    }
    return report;
}

FailureTexts apply_failure_texts() {
    FailureTexts texts;
    texts.action = QStringLiteral("Rename apply failed");
    // The apply and the undo differ in this test and in the known phrases: the undo has none, so a
    // text about a duplicate name gets no special wording there.
    texts.connection_test = ConnectionTest::Broad;
    texts.known.push_back(
        {{"already exists", "duplicate", "same name"},
         QStringLiteral("Rename apply failed: duplicate clip name rejected by Pro Tools."),
         QStringLiteral("Duplicate Clip Name"),
         QStringLiteral(
             "Pro Tools rejected the rename because a clip with that name already exists.\n\nPlease add "
             "a custom iterator or adjust your settings so each clip gets a unique name, then click "
             "Generate Preview and try again.")});
    return texts;
}

FailureTexts undo_failure_texts() {
    FailureTexts texts;
    texts.action = QStringLiteral("Undo failed");
    texts.error_title = QStringLiteral("Undo Error");
    texts.connection_test = ConnectionTest::ExactCase;
    return texts;
}

QString other_session_text(const BatchSession& batch) {
    // Only the batch's session is named here, as that is the one to open; the log line below names
    // both.
    return QStringLiteral("The last batch was renamed in session ") + session_label(batch) +
           QStringLiteral(". Open that session in Pro Tools to undo it.");
}

QString other_session_log(const BatchSession& batch, const BatchSession& open) {
    return QStringLiteral("Undo refused: the last batch was renamed in session ") + session_label(batch) +
           QStringLiteral(", but Pro Tools has session ") + session_label(open) + QStringLiteral(" open.");
}

QString apply_progress_text(std::size_t index, std::size_t total) {
    return QStringLiteral("Renaming ") + grouped(index) + QStringLiteral(" of ") + grouped(total);
}

QString undo_progress_text(std::size_t index, std::size_t total) {
    // The index is that of the entry about to be sent, so the line reads "5,000 of 5,000" while
    // the last one is still under way.
    return QStringLiteral("Restoring ") + grouped(index) + QStringLiteral(" of ") + grouped(total);
}

QString recovered_batch_log(const RecoveredBatch& batch) {
    // The count is written without grouping, as in the other log lines.
    return QStringLiteral("Completed the undo record of a rename batch that was interrupted: ") +
           count_text(batch.count) + QStringLiteral(" clip(s) can be restored with Undo.");
}

}  // namespace velmor
