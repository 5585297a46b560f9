// The exported session info text: byte-exact against golden files (LF and CRLF), and the
// options and layouts that the golden session does not show.
#include "session_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>

#include "common/error.h"
#include "standin_test_support.h"

namespace velmor::standin::test {
namespace {

// Renders sessions with session_info_text and checks the text that comes out. One test compares it
// byte for byte with stored files; the others cut it into lines, rows and cells with the helpers
// below and compare those. rows_of_track builds on lines_of and cells_of. The helpers split at \n
// alone, so they are used on LF exports, while the CRLF case goes through the whole-file
// comparison.
Session golden_session(const std::string& line_endings) {
    Json doc = Json::parse(R"({
      "session_name": "Golden Session",
      "start_timecode": "01:00:00:00",
      "files": [
        {"file_id": "a", "path": "Audio Files/Dx_01.wav"},
        {"file_id": "b", "path": "Audio Files/Dx_02.wav"},
        {"file_id": "l", "path": "Audio Files/Amb_A.L.wav"},
        {"file_id": "r", "path": "Audio Files/Amb_A.R.wav"}
      ],
      "tracks": [
        {"name": "Dx", "comments": "Boom only", "clips": [
          {"name": "Dx_02", "start": 6000, "end": 9000, "fade_in": 500, "files": ["b"]},
          {"name": "Dx_01", "start": 1000, "end": 5000, "files": ["a"]}
        ]},
        {"name": "Amb", "format": "Stereo", "user_delay": 12, "clips": [
          {"name": "Amb_A", "start": 0, "end": 20000, "fade_in": 1000, "fade_out": 2000, "files": ["l", "r"]}
        ]},
        {"name": "Spare", "selected": false, "state": "Inactive", "clips": [
          {"name": "Dx_01", "start": 30000, "end": 34000, "files": ["a"]}
        ]}
      ]
    })");
    // Set after parsing, so the LF and CRLF cases share one document and differ in this field
    // alone.
    doc["line_endings"] = line_endings;
    return session_from_json(doc, "/sessions/Golden.json");
}

// Splits at \n and drops the terminator. Text after the last \n is left out: "a\nb\nc" gives "a"
// and "b".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Two newlines in a row give an empty string, which is why callers test empty() before they
    // look at line[0].
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}

// Cells of a clip row, trimmed, as the session-text parser sees them.
std::vector<std::string> cells_of(const std::string& line) {
    std::vector<std::string> cells;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        std::string cell = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        // Cuts trailing blanks: for "Dx  " the last other character is at 1, so erase starts at 2.
        // For a blank or empty cell the search returns npos, and npos + 1 wraps to 0, which clears
        // the cell.
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells.push_back(cell);
        // Tested after the push, so the text behind the last tab is kept, and a line without tabs
        // comes back as one cell.
        if (tab == std::string::npos) return cells;
        start = tab + 1;
    }
}

// The clip rows (name, start, end) of one track block.
std::vector<std::array<std::string, 4>> rows_of_track(const std::string& text,
                                                      const std::string& track_line) {
    std::vector<std::array<std::string, 4>> rows;
    bool in_track = false;
    for (const std::string& line : lines_of(text)) {
        // A track heading switches the flag on or off until the next heading. The whole line is
        // compared, so asking for "TRACK NAME:\tDx" does not also pick up the rows of "Dx Alt".
        if (line.starts_with("TRACK NAME:")) in_track = line == track_line;
        // A clip row is known by its first character, a digit of the channel number. The cast is
        // needed because isdigit is undefined for negative char values.
        if (!in_track || line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        const auto c = cells_of(line);
        // Keeps channel, clip name, start and end. Cell 1, the event number, is dropped. A row
        // must have at least five cells, as the indexing is unchecked.
        rows.push_back({c[0], c[2], c[3], c[4]});
    }
    return rows;
}

TEST(SessionTextTest, MatchesGoldenFilesInBothLineEndings) {
    struct Case {
        const char* line_endings;
        const char* golden;
    };
    for (const Case& c : {Case{"LF", "selected_lf.txt"}, Case{"CRLF", "selected_crlf.txt"}}) {
        SCOPED_TRACE(c.golden);
        const std::string text = session_info_text(golden_session(c.line_endings), ExportOptions{});
        // read_file opens in binary mode, so the line endings reach the comparison untranslated on
        // any platform.
        EXPECT_EQ(text, read_file(fs::path(STANDIN_GOLDEN_DIR) / c.golden));
    }
}

TEST(SessionTextTest, TrackSelectionAndListingSwitches) {
    const Session session = golden_session("LF");
    struct Case {
        const char* name;
        ExportOptions options;
        std::vector<std::string> track_lines;
    };
    // The three flags are, in order, selected tracks only, track listing on, and positions as
    // timecode. Spare is the one track with selected set to false, so it shows up in the second
    // row alone.
    const Case cases[] = {
        {"selected only", {true, true, false}, {"TRACK NAME:\tDx", "TRACK NAME:\tAmb (Stereo)"}},
        {"all tracks",
         {false, true, false},
         {"TRACK NAME:\tDx", "TRACK NAME:\tAmb (Stereo)", "TRACK NAME:\tSpare"}},
        {"no track listing", {false, false, false}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = session_info_text(session, c.options);
        std::vector<std::string> track_lines;
        for (const std::string& line : lines_of(text))
            if (line.starts_with("TRACK NAME:")) track_lines.push_back(line);
        EXPECT_EQ(track_lines, c.track_lines);
        // The heading must be there exactly when the listing is switched on, which ties the empty
        // result of the third row to a missing section.
        EXPECT_EQ(text.find("T R A C K  L I S T I N G") != std::string::npos, c.options.include_track_edls);
        EXPECT_TRUE(text.starts_with("SESSION NAME:\tGolden Session\n"));
    }
    // Spare is both unselected and inactive, so its state line can be seen only in an export of
    // all tracks.
    const std::string all = session_info_text(session, {false, true, false});
    EXPECT_NE(all.find("STATE: Inactive\n"), std::string::npos);
}

TEST(SessionTextTest, TimecodeModeWritesPositionsFromTheSessionStart) {
    Json doc = sample_session_json();
    // Set here so that the timecodes expected below hold whatever start the shared sample has.
    doc["start_timecode"] = "01:00:00:00";
    const Session session = session_from_json(doc, "/s/S.json");
    const std::string text = session_info_text(session, {true, true, true});
    // Dx_Line_01: samples 48000..144000 at 48 kHz and 24 fps = 1 s .. 3 s after 01:00:00:00.
    const auto dx = rows_of_track(text, "TRACK NAME:\tDx");
    // Guards dx[0]: an empty result ends the test here instead of reading past the vector.
    ASSERT_GE(dx.size(), 1u);
    EXPECT_EQ(dx[0], (std::array<std::string, 4>{"1", "Dx_Line_01", "01:00:01:00", "01:00:03:00"}));
    // The fade-in of Music_A is 4800 samples = 0.1 s = 2.4 frames, rounded down to 2.
    const auto music = rows_of_track(text, "TRACK NAME:\tMusic (Stereo)");
    ASSERT_GE(music.size(), 2u);
    EXPECT_EQ(music[0], (std::array<std::string, 4>{"1", "(fade in)", "01:00:00:00", "01:00:00:02"}));
    // The clip's own row begins on the frame where its fade-in row ends. Both values stand for
    // sample 4800, so rounding must leave no gap or overlap.
    EXPECT_EQ(music[1][2], "01:00:00:02");
    for (const std::string& line : lines_of(text)) {
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
            // Cell 5 is the duration. Four pairs of digits and three separators make 8 + 3 = 11
            // characters.
            EXPECT_EQ(cells_of(line)[5].size(), 11u) << "duration in HH:MM:SS:FF: " << line;
        }
    }
}

TEST(SessionTextTest, TimecodeModeRefusesAFormatWithoutARate) {
    Json doc = sample_session_json();
    doc["timecode_format"] = "Feet+Frames";
    const Session session = session_from_json(doc, "/s/S.json");
    EXPECT_THROW(session_info_text(session, {true, true, true}), Error);
    // Sample positions need no frame rate, so the same session still exports when the timecode
    // flag is off.
    EXPECT_NO_THROW(session_info_text(session, {true, true, false}));
}

TEST(SessionTextTest, MultichannelTracksListEachChannelInFormatOrder) {
    struct Case {
        const char* format;
        std::vector<std::string> channels;
    };
    const Case cases[] = {
        {"LCR", {"L", "C", "R"}},
        {"Quad", {"L", "R", "Ls", "Rs"}},
        {"5.0", {"L", "C", "R", "Ls", "Rs"}},
        {"5.1", {"L", "C", "R", "Ls", "Rs", "LFE"}},
        {"7.1", {"L", "C", "R", "Lss", "Rss", "Lrs", "Rrs", "LFE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Json doc = {{"files", Json::array()}, {"tracks", Json::array()}};
        Json files = Json::array();
        for (size_t i = 0; i < c.channels.size(); ++i) {
            // Channel i gets file id "f" + i and a path with the channel's suffix, so 5.1 lists f0
            // for Bed.L.wav up to f5 for Bed.LFE.wav.
            doc["files"].push_back(
                {{"file_id", "f" + std::to_string(i)}, {"path", "Bed." + c.channels[i] + ".wav"}});
            files.push_back("f" + std::to_string(i));
        }
        // A brace list becomes a JSON object when all its elements are pairs that start with a
        // string; otherwise it becomes an array. The two clips are objects themselves, so the list
        // around them stays an array.
        doc["tracks"].push_back(
            {{"name", "Bed"},
             {"format", c.format},
             {"clips",
              {{{"name", "Bed"}, {"start", 0}, {"end", 100}, {"fade_out", 10}, {"files", files}},
               {{"name", "Bed2"}, {"start", 200}, {"end", 300}, {"files", files}}}}});
        const std::string text = session_info_text(session_from_json(doc, "/s/S.json"), {});
        std::vector<std::array<std::string, 4>> expected;
        // Rows are grouped by channel, not by clip. A channel has three: Bed without its fade (0
        // to 100 - 10 = 90), the fade-out (90 to 100), and Bed2, which has no fades. For 5.1 that
        // makes 6 * 3 = 18 rows.
        for (size_t ch = 0; ch < c.channels.size(); ++ch) {
            const std::string n = std::to_string(ch + 1);
            expected.push_back({n, "Bed." + c.channels[ch], "0", "90"});
            expected.push_back({n, "(fade out)", "90", "100"});
            expected.push_back({n, "Bed2." + c.channels[ch], "200", "300"});
        }
        // Comparing the whole vector checks the order of the channels as well as the rows'
        // contents.
        EXPECT_EQ(rows_of_track(text, std::string("TRACK NAME:\tBed (") + c.format + ")"), expected);
    }
}

TEST(SessionTextTest, EventsCountPerChannelAndClipsFollowTheTimeline) {
    const std::string text = session_info_text(golden_session("LF"), {});
    std::vector<std::string> events;
    for (const std::string& line : lines_of(text))
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            events.push_back(cells_of(line)[0] + "/" + cells_of(line)[1] + " " + cells_of(line)[2]);
    // Entries read channel/event name. The fade-in of Dx_02 takes a row and an event number of its
    // own, so two clips on Dx give three events. Spare is absent because the default options
    // export selected tracks.
    const std::vector<std::string> expected = {
        // Dx: the session file lists Dx_02 first, the timeline has Dx_01 first.
        "1/1 Dx_01", "1/2 (fade in)", "1/3 Dx_02",
        // Amb: channel 1's rows, then channel 2's, each counted from 1.
        "1/1 (fade in)", "1/2 Amb_A.L", "1/3 (fade out)", "2/1 (fade in)", "2/2 Amb_A.R", "2/3 (fade out)"};
    EXPECT_EQ(events, expected);
}

}  // namespace
}  // namespace velmor::standin::test
