// Session name and path, save, close and open, and what a closed session still answers.
#include <gtest/gtest.h>

#include <fstream>

#include "blocking_fifo.h"
#include "standin_test_support.h"

namespace velmor::standin::test {
namespace {

using SessionLifecycleTest = StandinTest;

// The form is read from a key in the session file, so each case writes its own session and starts
// its own server. The path is the same in both; only the wrapping differs.
TEST(SessionPathTest, AnswersInTheSessionsChosenForm) {
    struct Case {
        const char* form;
        bool object;
    };
    for (const Case& c : {Case{"object", true}, Case{"text", false}}) {
        SCOPED_TRACE(c.form);
        Json doc = sample_session_json();
        doc["session_path_form"] = c.form;
        SessionFolder folder(doc);
        StandinServer server;
        WireClient client("127.0.0.1:" + std::to_string(server.start(folder.session_path().string())));
        client.register_connection();
        const Json body = client.send(ptsl::CId_GetSessionPath).body_json();
        const std::string path = folder.session_path().string();
        if (c.object)
            EXPECT_EQ(body, (Json{{"session_path", {{"path", path}, {"info", Json::object()}}}}));
        else
            EXPECT_EQ(body, (Json{{"session_path", path}}));
    }
}

TEST_F(SessionLifecycleTest, AnswersTheSessionName) {
    EXPECT_EQ(client_->send(ptsl::CId_GetSessionName).body_json(), (Json{{"session_name", "Velmor Test"}}));
}

TEST_F(SessionLifecycleTest, SaveWritesTheRenamedSessionAtomically) {
    ASSERT_EQ(client_
                  ->send(ptsl::CId_RenameTargetClip,
                         {{"clip_name", "Dx_Line_02"}, {"new_name", "D2"}, {"rename_file", true}})
                  .error,
              "");
    // A rename changes the session in memory and the audio file at once, but the session file only
    // on save. Until then it still names the old clip.
    EXPECT_EQ(folder_.read_session()["tracks"][0]["clips"][1]["name"], "Dx_Line_02") << "not saved yet";
    const WireReply r = client_->send(ptsl::CId_SaveSession);
    ASSERT_EQ(r.error, "");
    const Json saved = folder_.read_session();
    EXPECT_EQ(saved["tracks"][0]["clips"][1]["name"], "D2");
    // Entry 3 is f4, the file of Dx_Line_02. Its path has to be saved along with the clip name, or
    // the reopened session would look for a file that is gone.
    EXPECT_EQ(saved["files"][3]["path"], "Audio Files/D2.wav");
}

TEST_F(SessionLifecycleTest, MoveSequenceClosesAndReopensTheSession) {
    // What the sort dialog does around a move: path, save, close, (files move), open.
    const Json path = client_->send(ptsl::CId_GetSessionPath).body_json()["session_path"]["path"];
    ASSERT_EQ(client_->send(ptsl::CId_SaveSession).error, "");
    ASSERT_EQ(client_->send(ptsl::CId_CloseSession, {{"save_on_close", false}}).error, "");
    EXPECT_FALSE(server_.session());

    struct Case {
        int command;
        Json body;
    };
    // These commands all work on the open session. Those that take fields are given some, and the
    // exact message is compared, so a complaint about the body would not pass for the expected
    // refusal.
    const Case refused[] = {
        {ptsl::CId_GetSessionName, {}},
        {ptsl::CId_GetSessionPath, {}},
        {ptsl::CId_SaveSession, {}},
        {ptsl::CId_CloseSession, {}},
        {ptsl::CId_GetClipList, {}},
        {ptsl::CId_GetFileLocation, {}},
        {ptsl::CId_RenameTargetClip, {{"clip_name", "Dx_Line_01"}, {"new_name", "X"}}},
        {ptsl::CId_ExportSessionInfoAsText,
         {{"track_list_type", "AllTracks"}, {"output_type", "ESI_String"}}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.command);
        const WireReply r = client_->send(c.command, c.body);
        EXPECT_TRUE(r.is_error());
        EXPECT_EQ(r.message(), "No session is open");
    }
    // The version query and registration do not depend on a session, so a client can still check
    // for life and connect while none is open.
    EXPECT_EQ(client_->send(ptsl::CId_GetPTSLVersion).body_json(), (Json{{"version", 2025}}));
    WireClient another(server_.address());
    EXPECT_NO_THROW(another.register_connection());

    // The file is moved while the session is closed and the session file is not edited, so the
    // stored path leads nowhere. Opening must succeed all the same and report f1, entry 0, as
    // offline.
    fs::rename(folder_.media("Dx_Line_01.wav"), folder_.root() / "moved.wav");
    ASSERT_EQ(client_->send(ptsl::CId_OpenSession, {{"session_path", path}}).error, "");
    EXPECT_EQ(client_->send(ptsl::CId_GetSessionName).body_json()["session_name"], "Velmor Test");
    EXPECT_EQ(client_->send(ptsl::CId_GetFileLocation).body_json()["file_locations"][0]["info"]["is_online"],
              false);
}

TEST_F(SessionLifecycleTest, CloseWithSaveOnCloseSaves) {
    ASSERT_EQ(
        client_->send(ptsl::CId_RenameTargetClip, {{"clip_name", "Dx_Line_02"}, {"new_name", "D2"}}).error,
        "");
    // No separate save command is sent, so the new name can reach the session file only through
    // the close itself.
    ASSERT_EQ(client_->send(ptsl::CId_CloseSession, {{"save_on_close", true}}).error, "");
    EXPECT_EQ(folder_.read_session()["tracks"][0]["clips"][1]["name"], "D2");
}

TEST_F(SessionLifecycleTest, OpenFailuresKeepTheCurrentSession) {
    std::ofstream(folder_.root() / "broken.json") << "{ not json";
    // A pipe nobody writes to: opening it for reading would wait for a writer, and the service with it.
    const QString pipe = QString::fromStdString((folder_.root() / "pipe.json").string());
    // The pipe must exist before the cases run, because finishes_within is given its path in every
    // round, not just in the last one.
    velmor::test::make_fifo(pipe);
    struct Case {
        const char* name;
        Json body;
        const char* message_part;
    };
    const Case cases[] = {
        {"missing file",
         {{"session_path", (folder_.root() / "nope.json").string()}},
         "missing or unreadable"},
        {"broken file", {{"session_path", (folder_.root() / "broken.json").string()}}, "not valid JSON"},
        {"a folder", {{"session_path", folder_.root().string()}}, "Cannot open the session"},
        {"no path", Json::object(), "\"session_path\" is missing"},
        {"empty path", {{"session_path", ""}}, "must not be empty"},
        {"path not a text", {{"session_path", 7}}, "must be a text"},
        {"a named pipe", {{"session_path", pipe.toStdString()}}, "is not a regular file (a named pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireReply r;
        // The time limit turns a server stuck on the pipe into a failed test instead of a hanging
        // one. It is an ASSERT because r is filled by the callback and must not be read unless the
        // call has finished.
        ASSERT_TRUE(velmor::test::finishes_within(pipe, std::chrono::seconds(5),
                                                  [&] { r = client_->send(ptsl::CId_OpenSession, c.body); }));
        EXPECT_TRUE(r.is_error());
        EXPECT_NE(r.message().find(c.message_part), std::string::npos) << r.message();
        // Checked after every case: a failed open must not have closed or replaced the session
        // that was open before it.
        EXPECT_EQ(client_->send(ptsl::CId_GetSessionName).body_json()["session_name"], "Velmor Test");
    }
}

TEST_F(SessionLifecycleTest, SaveFailureIsAnErrorAndTheSessionStaysOpen) {
    // A folder squatting where the session file's temporary sibling cannot replace it.
    fs::remove(folder_.session_path());
    // The session file has to be removed first, as a folder cannot be created where a file stands.
    // Replacing a folder with a regular file then fails, which makes the save fail without
    // touching any permissions.
    fs::create_directory(folder_.session_path());
    const WireReply r = client_->send(ptsl::CId_SaveSession);
    EXPECT_TRUE(r.is_error());
    EXPECT_NE(r.message().find("Cannot write"), std::string::npos) << r.message();
    // The close has to stop when its save fails. Going on would throw away the session in memory,
    // the only place that still holds unsaved changes.
    const WireReply close = client_->send(ptsl::CId_CloseSession, {{"save_on_close", true}});
    EXPECT_TRUE(close.is_error());
    EXPECT_TRUE(server_.session()) << "a failed save on close keeps the session open";
}

}  // namespace
}  // namespace velmor::standin::test
