// The apply and undo loops against a table of per-rename answers: order and bodies of the
// commands, refusals, errors and lost connections mid-batch, cancelling between renames, a record
// that cannot be written, and the texts that report the outcome.
#include "velmor/naming/rename_batch.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "rename_fixtures.h"

namespace velmor {
namespace {

using test::Answer;
using test::ScriptedProTools;
using test::summary;
using test::track_rows;

// Five rows on two tracks. "c" is addressed by its raw name (a stereo clip's "Line_03" is one
// clip in Pro Tools), "d" has no raw name and is addressed by its listed name.
RenameRows five_rows(std::vector<bool> skipped = std::vector<bool>(5, false)) {
    // Each row gives the listed name, the raw name, the new name and the skip flag. The flags run
    // on across tracks, 0 to 2 for Dx and 3 to 4 for Fx, so the vector must hold five. The track
    // without rows in between must leave no trace in commands or undo entries.
    return {track_rows("Dx", {{"a", "a", "A1", skipped[0]},
                              {"b", "b", "B1", skipped[1]},
                              {"c", "c.raw", "C1", skipped[2]}}),
            track_rows("Empty", {}),
            track_rows("Fx", {{"d", "", "D1", skipped[3]}, {"e", "e", "E1", skipped[4]}})};
}

// A warning refuses one rename and the batch goes on; an error or a lost connection ends it.
// Either way the result has to hold exactly the renames that were made, since undo is built from
// them.
TEST(ApplyRenames, TableOfAnswers) {
    struct Case {
        const char* what;
        std::vector<bool> skipped;
        // The list may be shorter than the batch: commands past its end are accepted, which is why
        // an empty list means that all succeed.
        std::vector<Answer> answers;  // per command sent
        std::vector<std::string> sent;
        std::size_t renamed;
        // Refused clips are named by the new name they failed to get.
        std::vector<std::string> refused;
        // Tracks are separated by "|", and each entry reads old name, ">", new name. The old name
        // is the one the command was addressed to, so the row "c" appears as c.raw.
        std::string undo;
        std::optional<std::string> error;
    };
    const std::vector<bool> none(5, false);
    // In the mid-batch error case the answers are Ok, Warning, Ok, Error: A1 and C1 are made, B1
    // is refused, D1 fails and E1 is never sent. That leaves 2 renamed and an undo of Dx alone.
    // The row that failed is counted neither as renamed nor as refused.
    const Case cases[] = {
        {"all renamed",
         none,
         {},
         {"a>A1", "b>B1", "c.raw>C1", "d>D1", "e>E1"},
         5,
         {},
         "Dx:a>A1,b>B1,c.raw>C1|Fx:d>D1,e>E1",
         std::nullopt},
        {"all skipped: nothing sent", std::vector<bool>(5, true), {}, {}, 0, {}, "", std::nullopt},
        {"skipped rows are neither sent nor recorded",
         {false, true, false, true, false},
         {},
         {"a>A1", "c.raw>C1", "e>E1"},
         3,
         {},
         "Dx:a>A1,c.raw>C1|Fx:e>E1",
         std::nullopt},
        {"one of five refused",
         none,
         {Answer::Ok, Answer::Ok, Answer::Warning},
         {"a>A1", "b>B1", "c.raw>C1", "d>D1", "e>E1"},
         4,
         {"C1"},
         "Dx:a>A1,b>B1|Fx:d>D1,e>E1",
         std::nullopt},
        {"a track whose renames were all refused has no key",
         none,
         {Answer::Warning, Answer::Warning, Answer::Warning},
         {"a>A1", "b>B1", "c.raw>C1", "d>D1", "e>E1"},
         2,
         {"A1", "B1", "C1"},
         "Fx:d>D1,e>E1",
         std::nullopt},
        {"PTSL error mid-batch stops at that row",
         none,
         {Answer::Ok, Answer::Warning, Answer::Ok, Answer::Error},
         {"a>A1", "b>B1", "c.raw>C1", "d>D1"},
         2,
         {"B1"},
         "Dx:a>A1,c.raw>C1",
         test::PTSL_ERROR_TEXT},
        {"Pro Tools lost mid-batch",
         none,
         {Answer::Ok, Answer::Ok, Answer::Ok, Answer::Lost},
         {"a>A1", "b>B1", "c.raw>C1", "d>D1"},
         3,
         {},
         "Dx:a>A1,b>B1,c.raw>C1",
         test::LOST_TEXT},
        {"error on the first rename", none, {Answer::Error}, {"a>A1"}, 0, {}, "", test::PTSL_ERROR_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProTools pro_tools{c.answers};
        const ApplyResult result = apply_renames(five_rows(c.skipped), pro_tools.send());
        EXPECT_EQ(pro_tools.renames(), c.sent);
        for (const std::string& command : pro_tools.commands) EXPECT_EQ(command, "CId_RenameTargetClip");
        EXPECT_EQ(result.renamed, c.renamed);
        EXPECT_EQ(result.refused, c.refused);
        EXPECT_EQ(summary(result.undo), c.undo);
        EXPECT_EQ(result.error, c.error);
        // Nothing was cancelled here, so failure() must agree with the stored error in every case,
        // including the ones without any.
        EXPECT_EQ(result.failure(), c.error);
        EXPECT_FALSE(result.cancelled);
    }
}

TEST(ApplyRenames, BodyAndProgress) {
    ScriptedProTools pro_tools;
    std::vector<std::string> progress;
    BatchControl control;
    // The index counts from 1 and the total covers only rows that will be sent, so the last call
    // reads 3/3 although the preview has five rows.
    control.progress = [&](std::size_t index, std::size_t total, const std::string& name) {
        progress.push_back(std::to_string(index) + "/" + std::to_string(total) + " " + name);
    };
    const ApplyResult result =
        apply_renames(five_rows({false, true, false, false, true}), pro_tools.send(), {}, control);
    EXPECT_EQ(result.total, 3u);
    // Key order matters to Pro Tools' JSON reader as much as to ours.
    ASSERT_EQ(pro_tools.bodies.size(), 3u);
    // The second command is for row "c" because "b" is skipped. It carries the raw name, while the
    // progress line below shows the listed name that the user sees in the preview.
    EXPECT_EQ(pro_tools.bodies[1].dump(), R"({"clip_name":"c.raw","new_name":"C1","rename_file":true})");
    EXPECT_EQ(progress, (std::vector<std::string>{"1/3 a", "2/3 c", "3/3 d"}));
}

// The record is written one rename at a time, so going on after a failed write would make renames
// that no record knows of. The batch has to stop at the first one.
TEST(ApplyRenames, RecordFailureStopsBeforeTheNextRename) {
    ScriptedProTools pro_tools;
    std::vector<std::string> recorded;
    // Two calls succeed and the third throws, which stands for a disk that fills up during the
    // batch.
    const RecordRename record = [&](const std::string& track, const UndoEntry& entry) {
        if (recorded.size() == 2)
            throw Error("Could not write the rename record /x: No space left on device");
        recorded.push_back(track + ":" + entry.raw_name);
    };
    // The exception from the record does not leave apply_renames. It comes back as result.error,
    // so the three renames already made are still handed to the caller.
    const ApplyResult result = apply_renames(five_rows(), pro_tools.send(), record);
    // The third rename was made, so it is counted and kept for the undo file, but nothing follows.
    EXPECT_EQ(pro_tools.renames(), (std::vector<std::string>{"a>A1", "b>B1", "c.raw>C1"}));
    EXPECT_EQ(recorded, (std::vector<std::string>{"Dx:a", "Dx:b"}));
    EXPECT_EQ(result.renamed, 3u);
    EXPECT_EQ(summary(result.undo), "Dx:a>A1,b>B1,c.raw>C1");
    EXPECT_EQ(result.error, "Could not write the rename record /x: No space left on device");
}

// A refused clip kept its name, so a record of it would make undo address a clip that does not
// exist under the new name.
TEST(ApplyRenames, RefusedRenamesAreNotRecorded) {
    ScriptedProTools pro_tools{{Answer::Warning, Answer::Ok}};
    std::vector<std::string> recorded;
    const ApplyResult result = apply_renames(
        {track_rows("Dx", {{"a", "a", "A1"}, {"b", "b", "B1"}})}, pro_tools.send(),
        [&](const std::string&, const UndoEntry& entry) { recorded.push_back(entry.new_name); });
    EXPECT_EQ(recorded, (std::vector<std::string>{"B1"}));
    EXPECT_EQ(result.refused, (std::vector<std::string>{"A1"}));
}

// The flag is looked at between renames. A command already on its way is completed and counted, so
// the undo entries match what Pro Tools has done.
TEST(ApplyRenames, CancelStopsAfterTheRenameInFlight) {
    struct Case {
        const char* what;
        std::size_t cancel_during;  // the command during which Cancel is pressed; 0: before the batch
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"before the first rename", 0, {}},
        {"during the second rename", 2, {"a>A1", "b>B1"}},
        {"during the last rename: an ordinary end", 5, {"a>A1", "b>B1", "c.raw>C1", "d>D1", "e>E1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For the case 0 the flag is set before the batch starts. The test inside the sender
        // cannot match then, as the first command already makes the count 1.
        std::atomic<bool> cancel = c.cancel_during == 0;
        ScriptedProTools pro_tools;
        const SendCommand scripted = pro_tools.send();
        // The flag is raised after the scripted answer exists but before the batch receives it, as
        // if Cancel were pressed while the command was being answered.
        const SendCommand send = [&](std::string_view command, const Json& body) {
            Json answer = scripted(command, body);
            if (pro_tools.commands.size() == c.cancel_during) cancel = true;
            return answer;
        };
        const ApplyResult result = apply_renames(five_rows(), send, {}, {{}, &cancel});
        EXPECT_EQ(pro_tools.renames(), c.sent);
        EXPECT_EQ(result.renamed, c.sent.size());
        EXPECT_EQ(undo_entry_count(result.undo), c.sent.size());
        // With Cancel during the fifth of five renames nothing is left to stop, so the result is
        // not marked as cancelled even though the flag is set.
        EXPECT_EQ(result.cancelled, c.sent.size() < 5);
        // Stopping on request is not an error, and no failure may be reported for it.
        EXPECT_FALSE(result.failure());
    }
}

TEST(ApplyRenames, CancelFromAnotherThread) {
    // The window's Cancel runs on the GUI thread while the batch waits for Pro Tools on a worker.
    std::atomic<bool> cancel = false;
    // The two promises fix the order of events without any sleeping: the worker announces the
    // second command and waits, the test sets the flag, and only then may the answer return.
    std::promise<void> second_sent;
    std::promise<void> cancel_pressed;
    std::future<void> cancel_pressed_future = cancel_pressed.get_future();
    ScriptedProTools pro_tools;
    const SendCommand scripted = pro_tools.send();
    const SendCommand send = [&](std::string_view command, const Json& body) {
        Json answer = scripted(command, body);
        // A command is added on every call, so the count is 2 just once. That matters because
        // setting the same promise twice throws.
        if (pro_tools.commands.size() == 2) {
            second_sent.set_value();
            cancel_pressed_future.wait();
        }
        return answer;
    };
    // The launch policy is needed. A deferred task would not start before get(), and the wait for
    // the second command would never end.
    std::future<ApplyResult> result = std::async(std::launch::async, [&] {
        return apply_renames(five_rows(), send, {}, {{}, &cancel});
    });
    second_sent.get_future().wait();
    // The flag must be set before the worker is released, or the third rename could go out first.
    cancel = true;
    cancel_pressed.set_value();
    // After get() the worker is done, so the result can be read here without further locking. Of
    // five renames the first two were made.
    const ApplyResult done = result.get();
    EXPECT_TRUE(done.cancelled);
    EXPECT_EQ(done.renamed, 2u);
    EXPECT_EQ(apply_done_report(done).message, QStringLiteral("Successfully renamed 2 clip(s)!"));
}

// Every row's outcome in display order: "renamed", "refused(why)", "-" for none, ….
std::vector<std::string> outcomes(const RenameRows& rows) {
    // The rows of all tracks go into one flat list, so the five rows give positions 0 to 2 for Dx
    // and 3 to 4 for Fx, and an empty track adds nothing.
    std::vector<std::string> out;
    for (const TrackRows& track : rows)
        for (const RenameRow& row : track.rows) {
            std::string text =
                row.outcome == RowOutcome::None ? "-" : row_outcome_text(row.outcome).toStdString();
            if (!row.outcome_reason.empty()) text += "(" + row.outcome_reason + ")";
            out.push_back(text);
        }
    return out;
}

// Rows behind an error repeat its text after their own explanation, while the row that failed
// shows the bare error. The tests below tell the two apart by this.
const std::string NOT_SENT_AFTER_ERROR =
    std::string("not sent(Not sent: the batch stopped at an error before this clip: ") +
    test::PTSL_ERROR_TEXT + ")";
const std::string FAILED = std::string("failed(") + test::PTSL_ERROR_TEXT + ")";

// Every row that was to be sent must end with an outcome, also when the batch stopped early, and a
// skipped row must stay without one.
TEST(ApplyOutcomes, EachRowShowsWhatTheApplyDidToIt) {
    struct Case {
        const char* what;
        std::vector<bool> skipped;
        std::vector<Answer> answers;
        std::size_t cancel_after;  // renames sent before Cancel takes effect; 0: no cancel
        std::vector<std::string> shown;
    };
    const std::vector<bool> none(5, false);
    const Case cases[] = {
        {"all renamed", none, {}, 0, {"renamed", "renamed", "renamed", "renamed", "renamed"}},
        {"a refusal carries Pro Tools' text; skipped rows show nothing",
         {false, true, false, false, true},
         {Answer::Ok, Answer::Warning},
         0,
         {"renamed", "-", "refused(PT_ClipAdjacentToFade)", "renamed", "-"}},
        {"an error: that row failed, the rows after it were never sent",
         none,
         {Answer::Ok, Answer::Error},
         0,
         {"renamed", FAILED, NOT_SENT_AFTER_ERROR, NOT_SENT_AFTER_ERROR, NOT_SENT_AFTER_ERROR}},
        {"cancelled after the second rename",
         {false, false, true, false, false},
         {},
         2,
         {"renamed", "renamed", "-", "not sent(Cancelled before this clip was sent.)",
          "not sent(Cancelled before this clip was sent.)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> cancel = false;
        BatchControl control;
        control.cancel = &cancel;
        // Progress is reported before the answer to that rename is in, so a flag set at index 2
        // still lets the second rename finish and stops the third. As the index starts at 1, a
        // cancel_after of 0 never matches.
        control.progress = [&](std::size_t index, std::size_t, const std::string&) {
            if (index == c.cancel_after) cancel = true;
        };
        ScriptedProTools pro_tools{c.answers};
        RenameRows rows = five_rows(c.skipped);
        const ApplyResult result = apply_renames(rows, pro_tools.send(), {}, control);
        // Marking changes the rows in place and needs the same rows and skip flags that were
        // applied, so that each outcome lands on the row it belongs to.
        mark_apply_outcomes(rows, result);
        EXPECT_EQ(outcomes(rows), c.shown);
    }
}

TEST(ApplyOutcomes, BatchThatFailedBeforeItsFirstRenameSentNothing) {
    // Pro Tools could not say which session is open: no rename went out.
    ApplyResult result;
    // The error stands alone, with no rename sent. So no row may be shown as failed: all that were
    // not skipped are "not sent".
    result.error = test::PTSL_ERROR_TEXT;
    RenameRows rows = five_rows({false, false, false, true, false});
    mark_apply_outcomes(rows, result);
    EXPECT_EQ(outcomes(rows), (std::vector<std::string>{NOT_SENT_AFTER_ERROR, NOT_SENT_AFTER_ERROR,
                                                        NOT_SENT_AFTER_ERROR, "-", NOT_SENT_AFTER_ERROR}));
}

// A warning in the answer means refusal even if its text is empty. Empty texts are left out and
// the others joined with "; ", and if none remains a fixed sentence takes their place.
TEST(ApplyOutcomes, RefusalWithoutWordsStillSaysWhy) {
    const SendCommand send = [](std::string_view, const Json&) {
        return Json{{"_ptsl_warnings", Json::array({"", "PT_Locked", "PT_Fade"})}};
    };
    const SendCommand silent = [](std::string_view, const Json&) {
        return Json{{"_ptsl_warnings", Json::array({""})}};
    };
    RenameRows rows = {track_rows("Dx", {{"a", "a", "A1"}})};
    EXPECT_EQ(apply_renames(rows, send).sent,
              (std::vector<SentRename>{{RowOutcome::Refused, "PT_Locked; PT_Fade"}}));
    EXPECT_EQ(apply_renames(rows, silent).sent,
              (std::vector<SentRename>{
                  {RowOutcome::Refused, "Pro Tools refused the rename without giving a reason."}}));
}

// Fx stands before Dx on purpose, so a loop that sorted the tracks would send the commands in
// another order than the tests expect. Each entry holds the old name first and the new one second;
// rows b and e have none.
const UndoEntries UNDO = {{"Fx", {{"d", "D1"}}}, {"Dx", {{"a", "A1"}, {"c.raw", "C1"}}}};

// Undo swaps the two names of an entry, so a>A1 is sent as A1>a. The rules for going on and
// stopping are those of the apply: a warning passes to the next entry, an error ends the loop.
TEST(UndoRenames, TableOfAnswers) {
    struct Case {
        const char* what;
        UndoEntries undo;
        std::vector<Answer> answers;
        std::vector<std::string> sent;
        std::size_t restored;
        std::vector<std::string> refused;
        std::optional<std::string> error;
    };
    // With Ok, Warning and no third answer, D1 is restored, A1 is refused and C1 is restored,
    // which gives 2. A refused entry is listed by its new name, since that is what the clip is
    // still called.
    const Case cases[] = {
        {"all restored, in file order", UNDO, {}, {"D1>d", "A1>a", "C1>c.raw"}, 3, {}, std::nullopt},
        {"nothing to undo", {}, {}, {}, 0, {}, std::nullopt},
        {"a refused entry is counted and the undo goes on",
         UNDO,
         {Answer::Ok, Answer::Warning},
         {"D1>d", "A1>a", "C1>c.raw"},
         2,
         {"A1"},
         std::nullopt},
        {"an error stops the undo at that entry",
         UNDO,
         {Answer::Ok, Answer::Error},
         {"D1>d", "A1>a"},
         1,
         {},
         test::PTSL_ERROR_TEXT},
        {"Pro Tools lost", UNDO, {Answer::Lost}, {"D1>d"}, 0, {}, test::LOST_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProTools pro_tools{c.answers};
        const UndoResult result = undo_renames(c.undo, pro_tools.send());
        EXPECT_EQ(pro_tools.renames(), c.sent);
        // The files were renamed along with the clips, so undo has to ask for the files too.
        for (const Json& body : pro_tools.bodies) EXPECT_EQ(body.at("rename_file"), true);
        EXPECT_EQ(result.restored, c.restored);
        EXPECT_EQ(result.refused, c.refused);
        EXPECT_EQ(result.error, c.error);
    }
}

TEST(UndoRenames, CancelAndProgress) {
    std::atomic<bool> cancel = false;
    std::vector<std::string> progress;
    BatchControl control;
    control.cancel = &cancel;
    control.progress = [&](std::size_t index, std::size_t total, const std::string& name) {
        progress.push_back(std::to_string(index) + "/" + std::to_string(total) + " " + name);
        if (index == 2) cancel = true;  // pressed while the second rename is on its way
    };
    ScriptedProTools pro_tools;
    const UndoResult result = undo_renames(UNDO, pro_tools.send(), control);
    EXPECT_EQ(pro_tools.renames(), (std::vector<std::string>{"D1>d", "A1>a"}));
    // The name shown is the one the clip has at that moment, the new one. The total remains 3
    // although only two entries were reached.
    EXPECT_EQ(progress, (std::vector<std::string>{"1/3 D1", "2/3 A1"}));
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.restored, 2u);
}

// Undo marks the rows that list a clip it handled, whichever preview shows them: the applied one
// (old name → new name) or one generated after the apply (the clips under their new names).
TEST(UndoOutcomes, OnlyRowsOfUndoneClipsAreMarked) {
    // This preview still lists the old names, and all five rows are marked as renamed to show
    // which marks undo replaces.
    const auto applied = [] {
        RenameRows rows = five_rows();
        for (TrackRows& track : rows)
            for (RenameRow& row : track.rows) row.outcome = RowOutcome::Renamed;
        return rows;
    };
    // Here the clips appear under their new names. Three rows must stay unmarked: b, which is not
    // in the undo entries, D1, which is skipped, and the A1 on another track, where only the track
    // name tells it from the clip that was undone.
    const auto after_apply = [] {
        return RenameRows{track_rows("Dx", {{"A1", "", "X1"}, {"b", "b", "X2"}, {"C1", "", "X3"}}),
                          track_rows("Fx", {{"D1", "", "X4", true}}),
                          track_rows("Other", {{"A1", "", "X5"}})};
    };
    struct Case {
        const char* what;
        RenameRows rows;
        std::vector<Answer> answers;
        std::vector<std::string> shown;
    };
    // Answers follow the undo order, D1, A1, C1, but the rows are shown with Dx first. So Ok,
    // Warning makes row d undone and row a refused, and c is undone by the accepted third command.
    // Rows b and e keep "renamed".
    const Case cases[] = {
        {"the applied preview: rows not in the undo file keep their outcome",
         applied(),
         {Answer::Ok, Answer::Warning},
         {"undo refused(PT_ClipAdjacentToFade)", "renamed", "undone", "undone", "renamed"}},
        {"an error: the entry failed, the ones after it were not sent",
         applied(),
         {Answer::Ok, Answer::Error},
         {FAILED, "renamed", NOT_SENT_AFTER_ERROR, "undone", "renamed"}},
        {"a later preview: clips under their new names, same track only, skipped rows left alone",
         after_apply(),
         {},
         {"undone", "-", "undone", "-", "-"}},
        {"no preview", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProTools pro_tools{c.answers};
        RenameRows rows = c.rows;
        // The marks come from a real undo run and not from a result built by hand, so both halves
        // are tested against the same order of entries.
        mark_undo_outcomes(rows, UNDO, undo_renames(UNDO, pro_tools.send()));
        EXPECT_EQ(outcomes(rows), c.shown);
    }
}

TEST(UndoOutcomes, UndoRefusedForAnotherSessionMarksNothing) {
    // No entry was tried, so the rows must not read "not sent" as they would after an error; they
    // stay without an outcome.
    RenameRows rows = five_rows();
    UndoResult result;
    result.other_session = BatchSession{"Other", "/Other.ptx"};
    mark_undo_outcomes(rows, UNDO, result);
    EXPECT_EQ(outcomes(rows), std::vector<std::string>(5, "-"));
}

TEST(CurrentSession, NameAndPathInEitherForm) {
    struct Case {
        const char* what;
        Json name_answer;
        Json path_answer;
        BatchSession want;
    };
    // The path may come as an object with a "path" member or as plain text, and both must give the
    // same session. Absent members become empty strings, not an exception.
    const Case cases[] = {
        {"path as an object",
         {{"session_name", "Film"}},
         {{"session_path", {{"path", "/Work/Film.ptx"}, {"info", Json::object()}}}},
         {"Film", "/Work/Film.ptx"}},
        {"path as plain text",
         {{"session_name", "Film"}},
         {{"session_path", "/Work/Film.ptx"}},
         {"Film", "/Work/Film.ptx"}},
        {"members missing", Json::object(), {{"session_path", Json::object()}}, {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> sent;
        // The sender also checks the requests: both carry an empty object as their body, and the
        // name is asked for before the path.
        const BatchSession got = current_session([&](std::string_view command, const Json& body) {
            sent.emplace_back(command);
            EXPECT_EQ(body, Json::object());
            return command == SESSION_NAME_COMMAND ? c.name_answer : c.path_answer;
        });
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(sent, (std::vector<std::string>{"CId_GetSessionName", "CId_GetSessionPath"}));
    }
}

// Undo runs only in the session the batch renamed in; a record without a session runs as it is.
TEST(UndoRenamingBatch, RefusesAnotherSessionAndSendsNoRename) {
    // Name and path both have to match. The case with the same name on another volume shows why: a
    // copy of the session would pass a test of the name alone.
    const BatchSession film{"Film", "/Volumes/Work/Film/Film.ptx"};
    struct Case {
        const char* what;
        std::optional<BatchSession> recorded;
        BatchSession open;
        std::optional<Answer> session_answer;
        // Counts the questions about the session. A full check takes 2, a record without a session
        // asks none, and a connection lost at the first question leaves it at 1.
        std::size_t questions;
        std::vector<std::string> sent;
        std::optional<BatchSession> other_session;
        std::optional<std::string> error;
    };
    // Another session open is not an error: it comes back in other_session, with error empty. A
    // session that cannot be asked for is one, and no rename is sent then either, as it is unknown
    // what the names would hit.
    const Case cases[] = {
        {"same session",
         film,
         film,
         std::nullopt,
         2,
         {"D1>d", "A1>a", "C1>c.raw"},
         std::nullopt,
         std::nullopt},
        {"another session",
         film,
         {"Trailer", "/Volumes/Work/Trailer/Trailer.ptx"},
         std::nullopt,
         2,
         {},
         BatchSession{"Trailer", "/Volumes/Work/Trailer/Trailer.ptx"},
         std::nullopt},
        {"same name elsewhere",
         film,
         {"Film", "/Volumes/Backup/Film/Film.ptx"},
         std::nullopt,
         2,
         {},
         BatchSession{"Film", "/Volumes/Backup/Film/Film.ptx"},
         std::nullopt},
        {"a record from before sessions were kept",
         std::nullopt,
         {"Trailer", "/t.ptx"},
         std::nullopt,
         0,
         {"D1>d", "A1>a", "C1>c.raw"},
         std::nullopt,
         std::nullopt},
        {"the session cannot be asked for", film, film, Answer::Lost, 1, {}, std::nullopt, test::LOST_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProTools pro_tools;
        pro_tools.open_session = c.open;
        pro_tools.session_answer = c.session_answer;
        const UndoResult result = undo_renaming_batch({c.recorded, UNDO}, pro_tools.send());
        EXPECT_EQ(pro_tools.session_questions, c.questions);
        EXPECT_EQ(pro_tools.renames(), c.sent);
        EXPECT_EQ(result.other_session, c.other_session);
        EXPECT_EQ(result.error, c.error);
        // The total is the number of entries in the record, also when not one of them was sent.
        EXPECT_EQ(result.total, 3u);
    }
}

// An undo that stopped early leaves the entries it did not get to, so the next one resumes there.
TEST(UndoRenames, WhatAnUndoThatStoppedLeavesForTheNext) {
    struct Case {
        const char* what;
        std::vector<Answer> answers;
        bool cancel_after_second;
        std::string left;
    };
    // An entry that was refused counts as dealt with and is not offered again, but the one that
    // failed is. Warning, Ok, Lost thus gives 2 done and leaves only c.raw>C1.
    const Case cases[] = {
        {"failed at the second entry", {Answer::Ok, Answer::Error}, false, "Dx:a>A1,c.raw>C1"},
        {"failed at the last entry after a refusal",
         {Answer::Warning, Answer::Ok, Answer::Lost},
         false,
         "Dx:c.raw>C1"},
        {"failed at the first entry", {Answer::Error}, false, "Fx:d>D1|Dx:a>A1,c.raw>C1"},
        {"cancelled after the second entry", {}, true, "Dx:c.raw>C1"},
        {"all done", {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> cancel = false;
        BatchControl control;
        control.cancel = &cancel;
        control.progress = [&](std::size_t index, std::size_t, const std::string&) {
            if (c.cancel_after_second && index == 2) cancel = true;
        };
        ScriptedProTools pro_tools{c.answers};
        const UndoResult result = undo_renames(UNDO, pro_tools.send(), control);
        // The count of finished entries runs on across tracks in file order. With 2 done, the
        // single entry of Fx and the first of Dx are gone, and a track with nothing left loses its
        // key.
        EXPECT_EQ(summary(entries_after(UNDO, result.done())), c.left);
    }
}

TEST(RenameReports, OtherSession) {
    const BatchSession film{"Film", "/Volumes/Work/Film/Film.ptx"};
    EXPECT_EQ(other_session_text(film),
              QString::fromUtf8("The last batch was renamed in session “Film” "
                                "(/Volumes/Work/Film/Film.ptx). Open that session in Pro Tools to undo it."));
    // Without a path the brackets are left out as well, so the sentence does not show an empty
    // pair.
    EXPECT_EQ(other_session_text({"Film", ""}),
              QString::fromUtf8("The last batch was renamed in session “Film”. Open that session "
                                "in Pro Tools to undo it."));
    EXPECT_EQ(other_session_log(film, {"Trailer", "/t.ptx"}),
              QString::fromUtf8("Undo refused: the last batch was renamed in session “Film” "
                                "(/Volumes/Work/Film/Film.ptx), but Pro Tools has session “Trailer” "
                                "(/t.ptx) open."));
}

// A refusal adds a second log line at level "error" and a warning to the message; the first line
// stays at "info" whatever the count. Numbers are written plainly here, 1234 and not 1,234, unlike
// in the progress texts.
TEST(RenameReports, ApplyDone) {
    struct Case {
        const char* what;
        std::size_t renamed;
        std::vector<std::string> refused;
        std::vector<LogLine> log;
        QString message;
    };
    const Case cases[] = {
        {"nothing renamed", 0, {}, {{"Renamed 0 clip(s).", "info"}}, "Successfully renamed 0 clip(s)!"},
        {"one refused",
         4,
         {"C1"},
         {{"Renamed 4 clip(s).", "info"},
          {"Pro Tools refused to rename 1 clip(s) entirely (clip name and file both untouched): C1",
           "error"}},
         QString::fromUtf8(
             "Successfully renamed 4 clip(s)!\n\nWarning: Pro Tools refused to rename 1 clip(s) at "
             "all (name unchanged in Pro Tools too) \u2014 usually because the clip is adjacent to a "
             "fade: C1")},
        {"two refused",
         1234,
         {"C1", "D\u00e9j\u00e0"},
         {{"Renamed 1234 clip(s).", "info"},
          {QString::fromUtf8(
               "Pro Tools refused to rename 2 clip(s) entirely (clip name and file both untouched): "
               "C1, D\u00e9j\u00e0"),
           "error"}},
         QString::fromUtf8(
             "Successfully renamed 1234 clip(s)!\n\nWarning: Pro Tools refused to rename 2 clip(s) "
             "at all (name unchanged in Pro Tools too) \u2014 usually because the clip is adjacent to "
             "a fade: C1, D\u00e9j\u00e0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the count and the refused names are filled in, as the report is made from these
        // two.
        ApplyResult result;
        result.renamed = c.renamed;
        result.refused = c.refused;
        const DoneReport report = apply_done_report(result);
        EXPECT_EQ(report.title, QStringLiteral("Done!"));
        EXPECT_EQ(report.log, c.log);
        EXPECT_EQ(report.message, c.message);
    }
}

TEST(RenameReports, UndoDone) {
    UndoResult result;
    result.restored = 3;
    DoneReport report = undo_done_report(result);
    EXPECT_EQ(report.title, QStringLiteral("Undo Complete"));
    EXPECT_EQ(report.log, (std::vector<LogLine>{{"Undo restored 3 clip(s).", "info"}}));
    EXPECT_EQ(report.message, QStringLiteral("Restored 3 clip(s) to their original names."));

    // The same result is used again with refusals added, so the count of 3 restored stays and only
    // the second line and the warning are new.
    result.refused = {"A1", "B1"};
    report = undo_done_report(result);
    EXPECT_EQ(report.log, (std::vector<LogLine>{{"Undo restored 3 clip(s).", "info"},
                                                {"Undo could not restore 2 clip(s): A1, B1", "error"}}));
    EXPECT_EQ(report.message,
              QString::fromUtf8(
                  "Restored 3 clip(s) to their original names.\n\nWarning: Pro Tools refused to restore "
                  "2 clip(s) \u2014 usually because the clip is adjacent to a fade: A1, B1"));
}

// Error texts are sorted into a lost connection, a duplicate name or anything else. The first two
// get a fixed title and explanation and a log line at "warning"; the rest show the error text
// itself and are logged at "error".
TEST(RenameReports, Failures) {
    enum class Action { Apply, Undo };
    struct Case {
        Action action;
        const char* error;
        bool connection_lost;
        QString title;
        QString message;  // empty: the error text itself
        QString log_line;
        std::string level;
    };
    const QString duplicate_text = QStringLiteral(
        "Pro Tools rejected the rename because a clip with that name already exists.\n\nPlease add a custom "
        "iterator or adjust your settings so each clip gets a unique name, then click Generate Preview and "
        "try "
        "again.");
    // The duplicate cases differ in wording and in capitals, so the search must ignore case and
    // know all three phrases. Undo does not look for duplicates: "already exists" stays a plain
    // error there.
    const Case cases[] = {
        {Action::Apply, test::LOST_TEXT, true, PRO_TOOLS_NOT_CONNECTED_TITLE, PRO_TOOLS_NOT_CONNECTED_TEXT,
         "Rename apply failed: Pro Tools not connected.", "warning"},
        {Action::Apply, "rpc: failed to connect", true, PRO_TOOLS_NOT_CONNECTED_TITLE,
         PRO_TOOLS_NOT_CONNECTED_TEXT, "Rename apply failed: Pro Tools not connected.", "warning"},
        {Action::Apply, "PTSL Error: Clip Name Already Exists", false, "Duplicate Clip Name", duplicate_text,
         "Rename apply failed: duplicate clip name rejected by Pro Tools.", "warning"},
        {Action::Apply, "PTSL Error: DUPLICATE", false, "Duplicate Clip Name", duplicate_text,
         "Rename apply failed: duplicate clip name rejected by Pro Tools.", "warning"},
        {Action::Apply, "PTSL Error: a clip of the Same Name", false, "Duplicate Clip Name", duplicate_text,
         "Rename apply failed: duplicate clip name rejected by Pro Tools.", "warning"},
        {Action::Apply, "PTSL Error: clip not found", false, "Error", "",
         "Rename apply failed: PTSL Error: clip not found", "error"},
        {Action::Apply, "Could not write the rename record /s/undo_state.journal: No space left on device",
         false, "Error", "",
         "Rename apply failed: Could not write the rename record /s/undo_state.journal: No space left on "
         "device",
         "error"},
        {Action::Undo, test::LOST_TEXT, true, PRO_TOOLS_NOT_CONNECTED_TITLE, PRO_TOOLS_NOT_CONNECTED_TEXT,
         "Undo failed: Pro Tools not connected.", "warning"},
        // Undo's connection test is narrower than apply's.
        {Action::Undo, "rpc: failed to connect", false, "Undo Error", "",
         "Undo failed: rpc: failed to connect", "error"},
        {Action::Undo, "PTSL Error: already exists", false, "Undo Error", "",
         "Undo failed: PTSL Error: already exists", "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // One function serves both actions, and the set of texts passed to it decides which
        // phrases are recognised and how the log line begins.
        const FailureReport report = classify_action_failure(
            c.error, c.action == Action::Apply ? apply_failure_texts() : undo_failure_texts());
        EXPECT_EQ(report.connection_lost, c.connection_lost);
        EXPECT_EQ(report.title, c.title);
        // An empty expected message means that the dialog must show the error text without
        // changes.
        EXPECT_EQ(report.message, c.message.isEmpty() ? QString::fromUtf8(c.error) : c.message);
        EXPECT_EQ(report.log_line, c.log_line);
        EXPECT_EQ(report.level, c.level);
    }
}

// Both numbers get a comma at each thousand, and smaller ones stay as they are: 120 of 5,000.
TEST(RenameReports, ProgressCountsAreGrouped) {
    EXPECT_EQ(apply_progress_text(120, 5000), QStringLiteral("Renaming 120 of 5,000"));
    EXPECT_EQ(apply_progress_text(1, 1), QStringLiteral("Renaming 1 of 1"));
    EXPECT_EQ(undo_progress_text(1000, 1234567), QStringLiteral("Restoring 1,000 of 1,234,567"));
}

}  // namespace
}  // namespace velmor
