// Loading, validating and saving session files.
#include <gtest/gtest.h>

#include <fstream>

#include "common/error.h"
#include "standin_test_support.h"

namespace velmor::standin::test {
namespace {

// Puts session documents through session_from_json, load_session and save_session and judges the
// Session or the Error that comes back. The first two tests stay in memory and pass a path that
// need not exist, which the second expects to find again in the error text. The other two work in
// temporary folders, because loading and saving act on real files. The tests share no state, so
// they can run in any order.
TEST(SessionModelTest, DefaultsFillMissingFields) {
    // The track has nothing but a name, so the values checked below are the loader's own defaults.
    // A document without files, and a track without clips, must be accepted too.
    const Session s = session_from_json(Json::parse(R"({"tracks": [{"name": "A"}]})"), "/x/S.json");
    EXPECT_EQ(s.session_name, "Untitled");
    EXPECT_EQ(s.sample_rate, 48000);
    EXPECT_EQ(s.bit_depth, 24);
    EXPECT_EQ(s.timecode_format, "24 Frame");
    EXPECT_EQ(s.start_timecode, "00:00:00:00");
    EXPECT_EQ(s.line_endings, "LF");
    EXPECT_EQ(s.session_path_form, "object");
    // ASSERT ends the test here on a wrong count, so tracks[0] below is not read from an empty
    // vector.
    ASSERT_EQ(s.tracks.size(), 1u);
    EXPECT_EQ(s.tracks[0].format, "Mono");
    EXPECT_TRUE(s.tracks[0].selected);
}

// A row pairs a document with a fragment of its message, so a document refused for a different
// reason fails as well.
TEST(SessionModelTest, RejectsInconsistentSessionsWithAPointedMessage) {
    struct Case {
        const char* name;
        const char* doc;
        const char* message_part;
    };
    // Raw strings keep backslashes, so the \t in the tab row reaches the parser as a JSON escape
    // and becomes a real tab there. In the fades row, 6 + 5 = 11 samples do not fit a clip that
    // ends at 10.
    const Case cases[] = {
        {"no tracks", R"({"files": []})", "tracks is missing"},
        {"not an object", R"([1, 2])", "must be an object"},
        {"unknown format", R"({"tracks": [{"name": "A", "format": "9.1.6"}]})", "format \"9.1.6\""},
        {"unknown file id",
         R"({"tracks": [{"name": "A", "clips": [{"name": "c", "end": 5, "files": ["x"]}]}]})",
         "unknown file id \"x\""},
        {"channel count",
         R"({"files": [{"file_id": "a", "path": "a.wav"}],
             "tracks": [{"name": "A", "format": "Stereo", "clips": [{"name": "c", "end": 5, "files": ["a"]}]}]})",
         "1 file(s); its track format has 2"},
        {"end before start",
         R"({"files": [{"file_id": "a", "path": "a.wav"}],
             "tracks": [{"name": "A", "clips": [{"name": "c", "start": 9, "end": 5, "files": ["a"]}]}]})",
         "end must be after start"},
        {"fades too long",
         R"({"files": [{"file_id": "a", "path": "a.wav"}],
             "tracks": [{"name": "A", "clips": [{"name": "c", "end": 10, "fade_in": 6, "fade_out": 5,
                                                 "files": ["a"]}]}]})",
         "fades are longer"},
        {"negative start",
         R"({"files": [{"file_id": "a", "path": "a.wav"}],
             "tracks": [{"name": "A", "clips": [{"name": "c", "start": -1, "end": 5, "files": ["a"]}]}]})",
         "start must be at least 0"},
        {"wrong type", R"({"sample_rate": "48k", "tracks": []})", "sample_rate must be a whole number"},
        {"duplicate file id",
         R"({"files": [{"file_id": "a", "path": "a.wav"}, {"file_id": "a", "path": "b.wav"}], "tracks": []})",
         "repeats the file_id"},
        {"tab in clip name",
         R"({"files": [{"file_id": "a", "path": "a.wav"}],
             "tracks": [{"name": "A", "clips": [{"name": "c\td", "end": 5, "files": ["a"]}]}]})",
         "without tabs"},
        {"one clip, two file sets",
         R"({"files": [{"file_id": "a", "path": "a.wav"}, {"file_id": "b", "path": "b.wav"}],
             "tracks": [{"name": "A", "clips": [{"name": "c", "end": 5, "files": ["a"]},
                                                {"name": "c", "start": 9, "end": 15, "files": ["b"]}]}]})",
         "placed twice with different files"},
        {"unknown fault command", R"({"tracks": [], "faults": {"delay_ms": {"CId_Nope": 5}}})",
         "unknown command \"CId_Nope\""},
        {"bad line endings", R"({"tracks": [], "line_endings": "CR"})", "line_endings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            session_from_json(Json::parse(c.doc), "/x/S.json");
            // Records a failure without leaving the loop, so the remaining rows still run. An
            // exception that is not an Error is not caught here and ends the test.
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("/x/S.json"), std::string::npos) << e.what();
        }
    }
}

TEST(SessionModelTest, LoadFailsClearlyForMissingAndBrokenFiles) {
    QTemporaryDir dir;
    const fs::path broken = fs::path(dir.path().toStdString()) / "broken.json";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before load_session opens it. The text stops inside the array, so it cannot parse.
    std::ofstream(broken) << "{\"tracks\": [";
    struct Case {
        fs::path path;
        const char* message_part;
    };
    for (const Case& c :
         {Case{broken, "is not valid JSON"}, Case{broken.parent_path() / "missing.json", "missing"}}) {
        SCOPED_TRACE(c.path);
        try {
            load_session(c.path);
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
}

TEST(SessionModelTest, SaveWritesTheSameShapeAndKeepsRelativePaths) {
    Json doc = sample_session_json();
    // An absolute path beside the relative ones: saving must write back both forms as they were
    // given.
    doc["files"].push_back({{"file_id", "abs"}, {"path", "/media/elsewhere/Abs.wav"}});
    doc["faults"] = {{"delay_ms", {{"CId_GetClipList", 20}}}};
    SessionFolder folder(doc);
    const Session loaded = load_session(folder.session_path());
    // With the original gone, whatever read_session finds below was written by save_session.
    fs::remove(folder.session_path());
    save_session(loaded);
    const Json saved = folder.read_session();
    EXPECT_EQ(saved["files"][0]["path"], "Audio Files/Dx_Line_01.wav");
    EXPECT_EQ(saved["files"].back()["path"], "/media/elsewhere/Abs.wav");
    EXPECT_EQ(saved["faults"], doc["faults"]);
    // Saved and reloaded, the session is the same session.
    const Session again = load_session(folder.session_path());
    // Comparing the JSON forms covers the fields that session_to_json writes, faults included, in
    // one check.
    EXPECT_EQ(session_to_json(again), session_to_json(loaded));
    // No temporary file is left beside it.
    size_t entries = 0;
    // The iterator does not descend into subfolders, so "Audio Files" counts as one entry however
    // many files it holds.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder.root())) ++entries;
    EXPECT_EQ(entries, 2u);  // Session.json and "Audio Files"
}

}  // namespace
}  // namespace velmor::standin::test
