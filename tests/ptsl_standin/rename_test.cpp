// CId_RenameTargetClip over the wire: the clip, its placements and its files on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "standin_test_support.h"

namespace velmor::standin::test {
namespace {

// Adds to the wire call two views of the state behind it, the session in the server's memory and
// the folder on disk, so that a test can compare both before and after a rename.
class RenameTest : public StandinTest {
protected:
    WireReply rename(const std::string& from, const std::string& to, bool rename_file) {
        return client_->send(ptsl::CId_RenameTargetClip,
                             {{"clip_name", from}, {"new_name", to}, {"rename_file", rename_file}});
    }

    // Lists every placement as "track/clip", so a clip placed on two tracks shows up twice, unlike
    // in the clip list. A session must be open, since the result of session() is dereferenced
    // unchecked. The session is copied first, so the loops run over one fixed state.
    std::vector<std::string> clip_names() const {
        std::vector<std::string> names;
        const Session session = *server_.session();
        for (const Track& t : session.tracks)
            for (const Clip& c : t.clips) names.push_back(t.name + "/" + c.name);
        return names;
    }

    std::vector<std::string> media_files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_.root() / "Audio Files"))
            names.push_back(e.path().filename().string());
        // A directory iterator gives no particular order; without the sort, two listings of the
        // same folder could compare as different.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(RenameTest, RenamesEveryPlacementOfTheClipButNotItsFileUnlessAsked) {
    const WireReply r = rename("Dx_Line_01", "SC01_Dx_01", false);
    ASSERT_TRUE(r.status.ok());
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.body_json(), Json::object());
    // Dx_Line_01 is placed on both Dx and Dx Alt, so one request has to change two of the five
    // placements and leave the other three as they were.
    EXPECT_EQ(clip_names(), (std::vector<std::string>{"Dx/SC01_Dx_01", "Dx/Dx_Line_02", "Music/Music_A",
                                                      "Dx Alt/SC01_Dx_01", "Dx Alt/Offline_Take"}));
    EXPECT_TRUE(fs::exists(folder_.media("Dx_Line_01.wav")));
    // The clip list names the clip once, by its new name, still on its old file.
    const Json clips = client_->send(ptsl::CId_GetClipList).body_json()["clips"];
    EXPECT_EQ(clips[0],
              (Json{{"clip_full_name", "SC01_Dx_01"}, {"file_id", "f1"}, {"clip_root_name", "SC01_Dx_01"}}));
    // Placed twice, listed and renamed once.
    EXPECT_EQ(std::count_if(clips.begin(), clips.end(),
                            [](const Json& c) { return c["clip_root_name"] == "SC01_Dx_01"; }),
              1);
}

TEST_F(RenameTest, RenamesTheFileOnDiskAndTheSessionFollows) {
    // The content is kept from before the rename, so the test can tell a file that was moved from
    // a new or empty one that merely has the right name.
    const std::string before = read_file(folder_.media("Dx_Line_01.wav"));
    ASSERT_TRUE(rename("Dx_Line_01", "SC01_Dx_01", true).error.empty());
    EXPECT_FALSE(fs::exists(folder_.media("Dx_Line_01.wav")));
    EXPECT_EQ(read_file(folder_.media("SC01_Dx_01.wav")), before);
    // The path keeps its relative form and is reported absolute.
    EXPECT_EQ(server_.session()->find_file("f1")->path, "Audio Files/SC01_Dx_01.wav");
    const Json locations = client_->send(ptsl::CId_GetFileLocation).body_json()["file_locations"];
    EXPECT_EQ(locations[0]["path"], folder_.media("SC01_Dx_01.wav").string());
    EXPECT_EQ(locations[0]["info"]["is_online"], true);
}

TEST(RenameMultichannelTest, ChannelFilesKeepTheirSuffixesAndTheClipAnswersToEitherName) {
    Json doc = sample_session_json();
    // The sample's Music_A has fades, and a clip next to a fade is refused with a warning.
    // Clearing both lets the rename go through.
    doc["tracks"][1]["clips"][0]["fade_in"] = 0;
    doc["tracks"][1]["clips"][0]["fade_out"] = 0;
    for (const char* name : {"Music_A", "Music_A.R"}) {
        SCOPED_TRACE(name);
        // Each name gets its own folder and server, because the first rename already replaces
        // Music_A and its files, leaving nothing for the second name to find.
        SessionFolder folder(doc);
        StandinServer server;
        WireClient client("127.0.0.1:" + std::to_string(server.start(folder.session_path().string())));
        client.register_connection();
        const WireReply r = client.send(ptsl::CId_RenameTargetClip,
                                        {{"clip_name", name}, {"new_name", "M01"}, {"rename_file", true}});
        ASSERT_EQ(r.error, "");
        // The new name goes in front of the channel suffix: M01 becomes M01.L.wav and M01.R.wav,
        // also when the clip was addressed by the name of its right channel alone.
        EXPECT_TRUE(fs::exists(folder.media("M01.L.wav")));
        EXPECT_TRUE(fs::exists(folder.media("M01.R.wav")));
        EXPECT_FALSE(fs::exists(folder.media("Music_A.L.wav")));
        const Json clips = client.send(ptsl::CId_GetClipList).body_json()["clips"];
        // Entries 2 and 3 are the two channels of the stereo clip; the two clips of the Dx track
        // come before them.
        EXPECT_EQ(clips[2]["clip_full_name"], "M01.L");
        EXPECT_EQ(clips[3]["clip_full_name"], "M01.R");
    }
}

TEST(RenameMultichannelTest, AStereoClipCannotTakeANameWhoseChannelNameIsTaken) {
    Json doc = sample_session_json();
    doc["tracks"][1]["clips"][0]["fade_in"] = 0;
    doc["tracks"][1]["clips"][0]["fade_out"] = 0;
    SessionFolder folder(doc);
    StandinServer server;
    WireClient client("127.0.0.1:" + std::to_string(server.start(folder.session_path().string())));
    client.register_connection();
    // A mono clip may be called "Cue.L"; the stereo clip renamed to "Cue" would answer to it too.
    ASSERT_EQ(client.send(ptsl::CId_RenameTargetClip,
                          {{"clip_name", "Dx_Line_02"}, {"new_name", "Cue.L"}, {"rename_file", false}})
                  .error,
              "");
    // The lower-case "cue" would give the channel name "cue.L", which clashes with "Cue.L" only
    // when case is ignored. The message quotes the name in the spelling of the clip that holds it.
    // No file is to be renamed, so the refusal can only come from the clip names.
    const WireReply r = client.send(ptsl::CId_RenameTargetClip,
                                    {{"clip_name", "Music_A"}, {"new_name", "cue"}, {"rename_file", false}});
    EXPECT_TRUE(r.is_error());
    EXPECT_NE(r.message().find("A clip named \"Cue.L\" already exists"), std::string::npos) << r.message();
    EXPECT_EQ(server.session()->tracks[1].clips[0].name, "Music_A");
    // What was allowed saves and loads again.
    ASSERT_EQ(client.send(ptsl::CId_SaveSession).error, "");
    // Loading the saved file again shows that the names accepted by the rename are also accepted
    // by the loader; a rename that let a clash through could leave a session that no longer opens.
    EXPECT_NO_THROW(load_session(folder.session_path()));
}

TEST_F(RenameTest, AClipNextToAFadeIsRefusedWithAWarningAndNothingChanges) {
    const auto names_before = clip_names();
    const auto files_before = media_files();
    const WireReply r = rename("Music_A", "M01", true);
    ASSERT_TRUE(r.status.ok());
    // The refusal has to be a warning and not an error, because a client may treat the two
    // differently: PTSLClient returns warnings in its result but throws on a taken name.
    EXPECT_TRUE(r.is_warning()) << r.error;
    EXPECT_NE(r.message().find("Cannot rename clip adjacent to a fade"), std::string::npos);
    EXPECT_EQ(clip_names(), names_before);
    EXPECT_EQ(media_files(), files_before);
}

TEST_F(RenameTest, RefusalsLeaveClipsAndFilesAlone) {
    // A file already on disk under the name the rename would give.
    std::ofstream(folder_.media("Taken.wav")) << "someone else's audio";
    struct Case {
        const char* name;
        const char* from;
        // This is a std::string because the NUL case needs its length given as 3. Through a plain
        // const char* the name would end at the NUL and arrive as "a", which is a valid name.
        std::string to;
        bool rename_file;
        const char* message_part;
    };
    // The clashes with clip names are refused even when rename_file is false, so they do not
    // depend on files. "Taken" is the opposite case: no clip has that name, and only the file
    // Taken.wav, which the rename would have to create, stands in the way.
    const Case cases[] = {
        {"unknown clip", "Nope", "X", true, "Clip not found: Nope"},
        {"another clip's name", "Dx_Line_01", "Dx_Line_02", false, "already exists"},
        {"another clip's name in other case", "Dx_Line_01", "dx_line_02", false, "already exists"},
        {"another clip's channel name", "Dx_Line_01", "music_a.L", false, "already exists"},
        // A mono clip under a stereo clip's name would hide the stereo clip, and the saved session
        // would hold one name for two clips.
        {"a stereo clip's own name", "Dx_Line_01", "Music_A", false, "already exists"},
        {"a stereo clip's own name in other case", "Dx_Line_02", "MUSIC_A", true, "already exists"},
        {"existing target file", "Dx_Line_01", "Taken", true, "already exists"},
        {"empty name", "Dx_Line_01", "", true, "Invalid clip name"},
        {"slash", "Dx_Line_01", "a/b", true, "Invalid clip name"},
        {"colon", "Dx_Line_01", "a:b", true, "Invalid clip name"},
        {"NUL", "Dx_Line_01", std::string("a\0b", 3), true, "Invalid clip name"},
        {"line break", "Dx_Line_01", "a\nb", true, "Invalid clip name"},
        {"offline file", "Offline_Take", "Renamed", true, "is missing"},
    };
    // Both lists are taken once, after Taken.wav was created, and serve all the cases. This works
    // because no case may change anything; a refusal that left a trace would also make the cases
    // after it fail.
    const auto names_before = clip_names();
    const auto files_before = media_files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WireReply r = rename(c.from, c.to, c.rename_file);
        ASSERT_TRUE(r.status.ok());
        EXPECT_TRUE(r.is_error()) << r.error;
        EXPECT_NE(r.message().find(c.message_part), std::string::npos) << r.message();
        EXPECT_EQ(clip_names(), names_before);
        EXPECT_EQ(media_files(), files_before);
    }
}

// A clip's own name must not count as taken, although the check ignores case and refuses
// "dx_line_02" for another clip. The same goes for the file: where the file system ignores case,
// the new path already leads to the file being renamed, so finding something there is not reason
// enough to refuse.
TEST_F(RenameTest, CaseOnlyRenameAndSameNameAreAllowed) {
    EXPECT_EQ(rename("Dx_Line_02", "Dx_Line_02", true).error, "");
    EXPECT_EQ(rename("Dx_Line_02", "DX_LINE_02", true).error, "");
    EXPECT_TRUE(fs::exists(folder_.media("DX_LINE_02.wav")));
    EXPECT_EQ(server_.session()->tracks[0].clips[1].name, "DX_LINE_02");
}

TEST_F(RenameTest, RenameAndUndoRestoreTheOriginalState) {
    ASSERT_EQ(rename("Dx_Line_01", "New_01", true).error, "");
    ASSERT_EQ(rename("Dx_Line_02", "New_02", true).error, "");
    ASSERT_EQ(rename("New_01", "Dx_Line_01", true).error, "");
    ASSERT_EQ(rename("New_02", "Dx_Line_02", true).error, "");
    // Nothing was saved, so the session file still holds the state from before the four renames
    // and serves as the reference. Both sides pass through session_to_json, so only the content of
    // the sessions is compared, not the layout of the file. File paths are part of it, so they
    // must have come back too.
    EXPECT_EQ(session_to_json(*server_.session()), session_to_json(load_session(folder_.session_path())));
}

TEST(RenameRollbackTest, AFailedFileRenameRollsBackTheOnesBefore) {
    // A 5.1 clip renamed to a name so long that only the last channel's file name (".LFE.wav")
    // passes the 255-byte limit of the file system: five files are renamed, the sixth fails, and
    // the five must go back.
    const std::vector<std::string> channels{"L", "C", "R", "Ls", "Rs", "LFE"};
    // A minimal session with one track and one clip. Each channel name doubles as the file id, so
    // the loop below and the lookup of "L" can use the same text for both.
    Json doc = {{"files", Json::array()}, {"tracks", Json::array()}};
    Json ids = Json::array();
    for (const std::string& ch : channels) {
        doc["files"].push_back({{"file_id", ch}, {"path", "Audio Files/Bed." + ch + ".wav"}});
        ids.push_back(ch);
    }
    doc["tracks"].push_back({{"name", "Bed"},
                             {"format", "5.1"},
                             {"clips", {{{"name", "Bed"}, {"start", 0}, {"end", 10}, {"files", ids}}}}});
    SessionFolder folder(doc);
    StandinServer server;
    WireClient client("127.0.0.1:" + std::to_string(server.start(folder.session_path().string())));
    client.register_connection();
    // ".Ls.wav" has 7 characters, so the name gets 248. With ".Ls.wav" that makes exactly 255
    // bytes, which still fits; with ".LFE.wav", which has 8, it makes 256 and fails. ".L.wav"
    // stays at 254.
    const std::string long_name(255 - std::string(".Ls.wav").size(), 'x');
    const WireReply r = client.send(ptsl::CId_RenameTargetClip,
                                    {{"clip_name", "Bed"}, {"new_name", long_name}, {"rename_file", true}});
    EXPECT_TRUE(r.is_error());
    EXPECT_NE(r.message().find("Cannot rename"), std::string::npos) << r.message();
    // All six old names must be there, the five that were moved and put back as well as the LFE
    // file that never moved. The session has to agree with the disk, so the clip name and the
    // stored path are checked next.
    for (const std::string& ch : channels) EXPECT_TRUE(fs::exists(folder.media("Bed." + ch + ".wav"))) << ch;
    EXPECT_EQ(server.session()->tracks[0].clips[0].name, "Bed");
    EXPECT_EQ(server.session()->find_file("L")->path, "Audio Files/Bed.L.wav");
}

}  // namespace
}  // namespace velmor::standin::test
