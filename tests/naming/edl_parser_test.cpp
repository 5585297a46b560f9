// The session text parser: clip names and channel extensions, track lines, fades (with the
// fade-out of a dropped channel row), column headers, skipped rows, line endings, repeated
// blocks, read errors and a text in the workstation's own padded layout.
#include "velmor/naming/edl_parser.h"

#include <gtest/gtest.h>

#include <QDir>

#include "common/error.h"
#include "session_text_fixtures.h"

namespace velmor {
namespace {

using test::header_row;
using test::lines;
using test::row;

// Feeds session texts to the parser and compares the complete result: track names in order, each
// with its clips as name, raw name, start and end. Most tests build the text from rows and parse
// it in memory; those about read errors and the realistic layout go through a file. Rows act on
// state left by earlier ones, such as the current track, the column positions, a waiting fade-in
// and the clip a fade-out belongs to, so the order of rows within a test matters.
ClipData parse(const std::string& text) { return parse_edl_text(text, "test.txt"); }

// Hands back the message of the error that the call throws. Only velmor::Error is caught, so
// another exception type escapes and fails the test. When nothing is thrown, a failure is recorded
// and the empty text makes the caller's checks fail too.
std::string error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& e) {
        return e.what();
    }
    ADD_FAILURE() << "expected a velmor::Error";
    return {};
}

TEST(EdlParser, WorkedExampleGivesOneClipFromFadeInToFadeOut) {
    // The fade-in's start of 100 replaces 148, and the fade-out's end of 965 replaces 960. The
    // second channel then yields Line_01 at 100 again, which is a duplicate and is dropped.
    const ClipData got = parse(lines({
        row({"TRACK NAME:", "Dx (Stereo)"}),
        header_row(),
        row({"1", "1", "(fade in)", "100", "148"}),
        row({"1", "2", "Line_01.L", "148", "960"}),
        row({"1", "3", "(fade out)", "955", "965"}),
        row({"2", "1", "(fade in)", "100", "148"}),
        row({"2", "2", "Line_01.R", "148", "960"}),
    }));
    const ClipData want{{"Dx", {{"Line_01", "Line_01", 100, 965}}}};
    EXPECT_EQ(got, want);
}

// One clip row on one track line: what name, raw name and track come out.
TEST(EdlParser, ClipNamesAndChannelExtensions) {
    struct Case {
        const char* what;
        std::string track_line;
        std::vector<std::string> clip_names;  // rows at start 10, end 20
        ClipData want;
    };
    // Two names come out of each row. The name loses an extension of one to four letters on any
    // track; the raw name loses it only when it is a channel role on a multichannel track. So
    // Dialog_01.L on a mono track gives Dialog_01 and Dialog_01.L, while on a stereo track both
    // are Dialog_01. Duplicates are judged by the shortened name and the start: A.aif falls to
    // A.wav, and the first raw name stays.
    const Case cases[] = {
        {"file extension on a mono track",
         "TRACK NAME:\tDx",
         {"Dialog_01.wav"},
         {{"Dx", {{"Dialog_01", "Dialog_01.wav", 10, 20}}}}},
        {"channels of a stereo track collapse",
         "TRACK NAME:\tDx (Stereo)",
         {"Dialog_01.L", "Dialog_01.R"},
         {{"Dx", {{"Dialog_01", "Dialog_01", 10, 20}}}}},
        {"channel extension on a mono track stays in the raw name",
         "TRACK NAME:\tDx",
         {"Dialog_01.L"},
         {{"Dx", {{"Dialog_01", "Dialog_01.L", 10, 20}}}}},
        {"a non-role extension on a stereo track stays in the raw name",
         "TRACK NAME:\tMx (Stereo)",
         {"Theme.wav"},
         {{"Mx", {{"Theme", "Theme.wav", 10, 20}}}}},
        {"role tokens compare without case",
         "TRACK NAME:\tMx (5.1)",
         {"Theme.LFE", "Theme.Lfe", "Theme.lss"},
         {{"Mx", {{"Theme", "Theme", 10, 20}}}}},
        {"digits are not an extension",
         "TRACK NAME:\tDx",
         {"Take.01"},
         {{"Dx", {{"Take.01", "Take.01", 10, 20}}}}},
        {"five letters are not an extension",
         "TRACK NAME:\tDx",
         {"Clip.abcde"},
         {{"Dx", {{"Clip.abcde", "Clip.abcde", 10, 20}}}}},
        {"four letters are", "TRACK NAME:\tDx", {"Clip.abcd"}, {{"Dx", {{"Clip", "Clip.abcd", 10, 20}}}}},
        {"an empty extension is none", "TRACK NAME:\tDx", {"Clip."}, {{"Dx", {{"Clip.", "Clip.", 10, 20}}}}},
        {"only the last dot counts",
         "TRACK NAME:\tDx (Stereo)",
         {"Scene.12.Take.L"},
         {{"Dx", {{"Scene.12.Take", "Scene.12.Take", 10, 20}}}}},
        {"letters beyond ASCII",
         "TRACK NAME:\tDx",
         {"Prise.été"},
         {{"Dx", {{"Prise", "Prise.été", 10, 20}}}}},
        // Four letters outside the Basic Multilingual Plane are eight UTF-16 units: still four.
        {"length counts code points",
         "TRACK NAME:\tDx",
         {"Clip.\U0001D400\U0001D401\U0001D402\U0001D403"},
         {{"Dx", {{"Clip", "Clip.\U0001D400\U0001D401\U0001D402\U0001D403", 10, 20}}}}},
        {"a bare channel extension leaves an empty name",
         "TRACK NAME:\tDx (Stereo)",
         {".L"},
         {{"Dx", {{"", "", 10, 20}}}}},
        {"same name, same start: dropped even when not adjacent",
         "TRACK NAME:\tDx",
         {"A.wav", "B.wav", "A.aif"},
         {{"Dx", {{"A", "A.wav", 10, 20}, {"B", "B.wav", 10, 20}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.track_line + "\n" + header_row() + "\n";
        // Rows share the same times, so two names that shorten to the same text count as
        // duplicates here.
        for (const std::string& name : c.clip_names) text += row({"1", "1", name, "10", "20"}) + "\n";
        EXPECT_EQ(parse(text), c.want);
    }
}

TEST(EdlParser, TrackLinesAndChannelLayouts) {
    struct Case {
        std::string track_line;
        std::string track;
        bool multichannel;  // seen through the raw name of the clip "A.L"
    };
    // The layout is taken from the last " (" on, so "FX (A) (Stereo)" keeps "FX (A)" as its name.
    // Without a blank before the bracket there is no layout and the text stays in the name. Mono
    // is recognised regardless of case and blanks, and empty brackets count as mono as well. The
    // label is removed wherever it occurs, not just at the front.
    const Case cases[] = {
        {"TRACK NAME:\tDx (Stereo)", "Dx", true},
        {"TRACK NAME:\tDx (5.1)", "Dx", true},
        {"TRACK NAME:\tDx (Mono)", "Dx", false},
        {"TRACK NAME:\tDx (MONO )", "Dx", false},
        {"TRACK NAME:\tDx ()", "Dx", false},
        {"TRACK NAME:\tDx (Stereo))", "Dx", true},
        {"TRACK NAME:\tFX (A) (Stereo)", "FX (A)", true},
        {"TRACK NAME:\tDx  (Stereo)", "Dx ", true},  // the part before " (" is kept as it is
        {"TRACK NAME:\tDx(Stereo)", "Dx(Stereo)", false},
        {"TRACK NAME: Dx", "Dx", false},
        {"TRACK NAME:Dx TRACK NAME:", "Dx", false},
        {"  TRACK NAME:\tDx\t", "Dx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track_line);
        // The .L is the probe: it vanishes from the raw name only when the track was taken as
        // multichannel.
        const ClipData got = parse(lines({c.track_line, header_row(), row({"1", "1", "A.L", "0", "5"})}));
        const ClipData want{{c.track, {{"A", c.multichannel ? "A" : "A.L", 0, 5}}}};
        EXPECT_EQ(got, want);
    }
}

TEST(EdlParser, EmptyTrackNameEntersTheTrackButIgnoresItsRows) {
    // The nameless track still gets an entry with no clips, and row A is not added to it. The
    // header row read there stays in force for Dx.
    const ClipData got = parse(lines({"TRACK NAME:", header_row(), row({"1", "1", "A", "0", "5"}),
                                      row({"TRACK NAME:", "Dx"}), row({"1", "1", "B", "0", "5"})}));
    const ClipData want{{"", {}}, {"Dx", {{"B", "B", 0, 5}}}};
    EXPECT_EQ(got, want);
}

TEST(EdlParser, Fades) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        ClipData want;
    };
    // A fade-in waits for the next clip and gives it its start, then is spent: A starts at 0
    // instead of 10, but B keeps 30. A fade-out gives its end to a clip already read: 200 becomes
    // 210. A new track line clears both links, so neither kind of fade reaches across it, and a
    // track holding only fades ends up with an empty list.
    const Case cases[] = {
        {"fade-in moves the start, fade-out the end",
         {row({"TRACK NAME:", "Dx"}), row({"1", "1", "(fade in)", "90", "100"}),
          row({"1", "2", "A", "100", "200"}), row({"1", "3", "(Fade Out)", "190", "210"})},
         {{"Dx", {{"A", "A", 90, 210}}}}},
        {"fade names ignore case",
         {row({"TRACK NAME:", "Dx"}), row({"1", "1", "(FADE IN)", "90", "100"}),
          row({"1", "2", "A", "100", "200"})},
         {{"Dx", {{"A", "A", 90, 200}}}}},
        {"a fade-out as the first row changes nothing",
         {row({"TRACK NAME:", "Dx"}), row({"1", "1", "(fade out)", "0", "10"}),
          row({"1", "2", "A", "10", "20"})},
         {{"Dx", {{"A", "A", 10, 20}}}}},
        {"a pending fade-in does not cross into the next track",
         {row({"TRACK NAME:", "Dx"}), row({"1", "1", "(fade in)", "0", "10"}), row({"TRACK NAME:", "Fx"}),
          row({"1", "1", "B", "10", "20"})},
         {{"Dx", {}}, {"Fx", {{"B", "B", 10, 20}}}}},
        {"a fade-out does not reach back into the previous track",
         {row({"TRACK NAME:", "Dx"}), row({"1", "1", "A", "0", "10"}), row({"TRACK NAME:", "Fx"}),
          row({"1", "1", "(fade out)", "10", "20"})},
         {{"Dx", {{"A", "A", 0, 10}}}, {"Fx", {}}}},
        {"a fade-in is used once",
         {row({"TRACK NAME:", "Dx"}), row({"1", "1", "(fade in)", "0", "10"}),
          row({"1", "2", "A", "10", "20"}), row({"1", "3", "B", "30", "40"})},
         {{"Dx", {{"A", "A", 0, 20}, {"B", "B", 30, 40}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One header row ahead of the first track is enough, because the column positions outlive
        // track lines.
        std::string text = header_row() + "\n";
        for (const std::string& r : c.rows) text += r + "\n";
        EXPECT_EQ(parse(text), c.want);
    }
}

// On a stereo track the second channel's rows are dropped as duplicates of the first channel's
// clips. Its fade-out of clip 1 follows such a dropped row: it belongs to clip 1 and must not
// overwrite the end of the track's last clip (here clip 3, whose own end has no fade-out to put
// it right again).
TEST(EdlParser, FadeOutAfterDroppedChannelRowExtendsTheClipThatRowMergedInto) {
    std::string text = row({"TRACK NAME:", "Dx (Stereo)"}) + "\n" + header_row() + "\n";
    // Both passes give the same starts, so the .R rows merge into the .L clips. In the second pass
    // the fade-out ending at 100 must go to Line_01 and the one ending at 300 to Line_02. If they
    // went to the last clip, Line_03 would finish with 300 instead of 490.
    for (const std::string channel : {"1", "2"}) {
        const std::string ext = channel == "1" ? ".L" : ".R";
        for (const std::string& r : {
                 row({channel, "1", "(fade in)", "0", "10"}),
                 row({channel, "2", "Line_01" + ext, "10", "90"}),
                 row({channel, "3", "(fade out)", "90", "100"}),
                 row({channel, "4", "(fade in)", "200", "210"}),
                 row({channel, "5", "Line_02" + ext, "210", "290"}),
                 row({channel, "6", "(fade out)", "290", "300"}),
                 row({channel, "7", "(fade in)", "400", "410"}),
                 row({channel, "8", "Line_03" + ext, "410", "490"}),
             })
            text += r + "\n";
    }
    const ClipData want{{"Dx",
                         {{"Line_01", "Line_01", 0, 100},
                          {"Line_02", "Line_02", 200, 300},
                          {"Line_03", "Line_03", 400, 490}}}};
    EXPECT_EQ(parse(text), want);
}

TEST(EdlParser, ColumnHeadersHoldAcrossTracks) {
    // The first header puts the name in column 1, the end in 3 and the start in 4, so the cells 20
    // and 10 are read as end and start. The later header names only the clip column; the end and
    // start keep columns 3 and 4, which gives C the range 50 to 60.
    const ClipData got = parse(lines({
        row({"CHANNEL", "CLIP NAME", "EVENT", "END TIME", "START TIME"}),  // before any track
        row({"TRACK NAME:", "Dx"}),
        row({"1", "A", "1", "20", "10"}),
        row({"TRACK NAME:", "Fx"}),
        row({"1", "B", "1", "40", "30"}),
        row({"CHANNEL", " clip name ", "EVENT"}),  // trimmed and upper-cased; missing titles keep theirs
        row({"1", "C", "1", "60", "50"}),
    }));
    const ClipData want{{"Dx", {{"A", "A", 10, 20}}}, {"Fx", {{"B", "B", 30, 40}, {"C", "C", 50, 60}}}};
    EXPECT_EQ(got, want);
}

TEST(EdlParser, RowsThatDoNotFitAreSkipped) {
    struct Case {
        const char* what;
        std::string row;
    };
    // The times must be whole numbers that fit 64 bits; twenty nines do not. The rows starting
    // with COMMENTS:, USER DELAY:, STATE: or TRACKS carry a usable name and times, so only their
    // first cell can rule them out. The broken fade-out has a readable end of 20, but its bad
    // start makes the whole row void, so Keep still ends at 5.
    const Case cases[] = {
        {"timecode instead of samples", row({"1", "1", "A", "01:00:00:00", "01:00:01:00"})},
        {"too few cells", row({"1", "1", "A", "10"})},
        {"empty time cell", row({"1", "1", "A", "", "20"})},
        {"decimal time", row({"1", "1", "A", "10.5", "20"})},
        {"number beyond 64 bits", row({"1", "1", "A", "10", "99999999999999999999"})},
        {"comments line", row({"COMMENTS:", "1", "A", "10", "20"})},
        {"user delay line", row({"USER DELAY:", "1", "A", "10", "20"})},
        {"state line", row({"STATE:", "1", "A", "10", "20"})},
        {"other TRACK line", row({"TRACKS", "1", "A", "10", "20"})},
        {"fade row with bad times", row({"1", "1", "(fade out)", "x", "20"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Good rows stand on both sides of the bad one, to show that it neither harms what was
        // read nor stops the reading. The last row also shows that signs are accepted and that an
        // end before the start is kept as it is.
        const ClipData got =
            parse(lines({row({"TRACK NAME:", "Dx"}), header_row(), row({"1", "1", "Keep", "0", "5"}), c.row,
                         row({"1", "1", "Keep2", "+5", "-1"})}));
        const ClipData want{{"Dx", {{"Keep", "Keep", 0, 5}, {"Keep2", "Keep2", 5, -1}}}};
        EXPECT_EQ(got, want);
    }
}

TEST(EdlParser, RowsBeforeAnyTrackAndFilesWithoutTracks) {
    // Without a current track there is nowhere to put a clip, so the row is ignored although its
    // cells are valid. Text without track lines is no error.
    EXPECT_EQ(parse(lines({"SESSION NAME:\tShow", header_row(), row({"1", "1", "A", "0", "5"})})),
              ClipData{});
    EXPECT_EQ(parse(""), ClipData{});
}

TEST(EdlParser, LineEndingsLfCrLfAndLoneCr) {
    // Initialised directly from braces, the list keeps its strings alive as long as it exists
    // itself, so it can be used again for each ending.
    const std::initializer_list<std::string> body = {
        row({"TRACK NAME:", "Dx (Stereo)"}), header_row(), row({"1", "1", "A.L", "0", "5"}),
        row({"TRACK NAME:", "Fx"}), row({"1", "1", "B", "5", "9"})};
    const ClipData want{{"Dx", {{"A", "A", 0, 5}}}, {"Fx", {{"B", "B", 5, 9}}}};
    for (const char* ending : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(ending)));
        EXPECT_EQ(parse(lines(body, ending)), want);
    }
    // Mixed, and a last line without an ending.
    EXPECT_EQ(parse("TRACK NAME:\tDx (Stereo)\r" + header_row() + "\r\n" + row({"1", "1", "A.L", "0", "5"}) +
                    "\nTRACK NAME:\tFx\r\n" + row({"1", "1", "B", "5", "9"})),
              want);
}

TEST(EdlParser, RepeatedTrackBlockReplacesClipsAndKeepsPosition) {
    // "Dx (Stereo)" loses its layout and so names the same track as the first block. The second
    // block starts with an empty clip list but stays ahead of Fx. Its Old.R at 0 is not treated as
    // a duplicate of the earlier Old at 0, so duplicate tracking starts anew as well. The block's
    // own layout also applies, which is why the raw names lose .L and .R.
    const ClipData got = parse(lines(
        {row({"TRACK NAME:", "Dx"}), header_row(), row({"1", "1", "Old", "0", "5"}),
         row({"TRACK NAME:", "Fx"}), row({"1", "1", "F", "0", "5"}), row({"TRACK NAME:", "Dx (Stereo)"}),
         row({"1", "1", "New.L", "0", "5"}), row({"1", "2", "Old.R", "0", "5"})}));
    const ClipData want{{"Dx", {{"New", "New", 0, 5}, {"Old", "Old", 0, 5}}}, {"Fx", {{"F", "F", 0, 5}}}};
    EXPECT_EQ(got, want);
}

TEST(EdlParser, ReadErrorsNameTheFile) {
    // The byte ff never occurs in UTF-8. Here it is fatal, while the session header reader
    // replaces such bytes and carries on.
    const test::TempTextFile bad_utf8("TRACK NAME:\tDx\n1\t1\tA\xff\t0\t5\n", "broken.txt");
    std::string text = error_of([&] { parse_edl(bad_utf8.path()); });
    EXPECT_NE(text.find(bad_utf8.path()), std::string::npos) << text;
    EXPECT_NE(text.find("not valid UTF-8"), std::string::npos) << text;

    // Each case breaks another rule of UTF-8. The byte 80 has no lead byte, c0 af spells "/" in
    // two bytes instead of one, ed a0 80 would be U+D800, f4 90 80 80 would be U+110000, and e2 82
    // lacks its third byte.
    const struct {
        const char* what;
        std::string bytes;
    } invalid[] = {{"lone continuation byte", "\x80"},
                   {"overlong slash", "\xc0\xaf"},
                   {"surrogate", "\xed\xa0\x80"},
                   {"beyond U+10FFFF", "\xf4\x90\x80\x80"},
                   {"cut-off sequence at the end", "ok \xe2\x82"}};
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(parse(c.bytes), Error);
    }

    const test::TempTextFile any("");
    // The folder exists, so the failure comes from the file alone. The last check passes the
    // folder itself as the path, which must also end in an error naming it.
    const std::string missing = any.folder() + "/missing.txt";
    text = error_of([&] { parse_edl(missing); });
    EXPECT_NE(text.find(missing), std::string::npos) << text;
    text = error_of([&] { parse_edl(any.folder()); });
    EXPECT_NE(text.find(any.folder()), std::string::npos) << text;
}

// Laid out the way the workstation writes it: blank-padded cells, CRLF, layout suffixes on
// track lines, comment/delay/state lines, a sub-header of the session and fades.
TEST(EdlParser, SessionTextInTheWorkstationsOwnLayout) {
    // The cells are padded with blanks on either side, so names and numbers must be trimmed before
    // use. In DIA 1 the fade-out begins at 958800, inside the clip that ends at 960000; only its
    // end of 960960 is taken over. The second channel repeats the same starts and adds nothing.
    const std::string text = lines(
        {
            "SESSION NAME:\tReel 2 Mix",
            "SAMPLE RATE:\t48000.000000",
            "BIT DEPTH:\t24-bit",
            "SESSION START TIMECODE:\t00:59:58:00",
            "TIMECODE FORMAT:\t29.97 Drop Frame",
            "# OF AUDIO TRACKS:\t3",
            "# OF AUDIO CLIPS:\t9",
            "# OF AUDIO FILES:\t9",
            "",
            "",
            "T R A C K  L I S T I N G",
            "TRACK NAME:\tDIA 1 (Stereo)",
            "COMMENTS:\t",
            "USER DELAY:\t0 Samples",
            "STATE: ",
            "CHANNEL \tEVENT   \tCLIP NAME                     \tSTART TIME    \tEND TIME      \tDURATION    "
            "  \tSTATE",
            "1       \t1       \t(fade in)                     \t        480000\t        481200\t          "
            "1200\tUnmuted",
            "1       \t2       \tSc12_T03.L                    \t        481200\t        960000\t        "
            "478800\tUnmuted",
            "1       \t3       \t(fade out)                    \t        958800\t        960960\t          "
            "2160\tUnmuted",
            "1       \t4       \tSc12_T04.L                    \t       1440000\t       1920000\t        "
            "480000\tUnmuted",
            "2       \t1       \t(fade in)                     \t        480000\t        481200\t          "
            "1200\tUnmuted",
            "2       \t2       \tSc12_T03.R                    \t        481200\t        960000\t        "
            "478800\tUnmuted",
            "2       \t3       \t(fade out)                    \t        958800\t        960960\t          "
            "2160\tUnmuted",
            "2       \t4       \tSc12_T04.R                    \t       1440000\t       1920000\t        "
            "480000\tUnmuted",
            "",
            "",
            "TRACK NAME:\tAMB (5.1)",
            "COMMENTS:\tRoom tone",
            "USER DELAY:\t0 Samples",
            "STATE: ",
            "CHANNEL \tEVENT   \tCLIP NAME                     \tSTART TIME    \tEND TIME      \tDURATION    "
            "  \tSTATE",
            "1       \t1       \tRoomtone_A.L                  \t             0\t       2880000\t       "
            "2880000\tUnmuted",
            "2       \t1       \tRoomtone_A.C                  \t             0\t       2880000\t       "
            "2880000\tUnmuted",
            "3       \t1       \tRoomtone_A.R                  \t             0\t       2880000\t       "
            "2880000\tUnmuted",
            "4       \t1       \tRoomtone_A.Ls                 \t             0\t       2880000\t       "
            "2880000\tUnmuted",
            "5       \t1       \tRoomtone_A.Rs                 \t             0\t       2880000\t       "
            "2880000\tUnmuted",
            "6       \t1       \tRoomtone_A.LFE                \t             0\t       2880000\t       "
            "2880000\tUnmuted",
            "",
            "",
            "TRACK NAME:\tFX Hits (Mono)",
            "COMMENTS:\t",
            "USER DELAY:\t0 Samples",
            "STATE: ",
            "CHANNEL \tEVENT   \tCLIP NAME                     \tSTART TIME    \tEND TIME      \tDURATION    "
            "  \tSTATE",
            "1       \t1       \tDoor_Slam.wav                 \t        100000\t        148000\t         "
            "48000\tUnmuted",
            "1       \t2       \t(fade out)                    \t        148000\t        150000\t          "
            "2000\tUnmuted",
            "1       \t3       \tDoor_Slam.L                   \t        300000\t        348000\t         "
            "48000\tMuted",
        },
        "\r\n");
    const test::TempTextFile file(text);
    // Six channel rows of AMB collapse into one clip. FX Hits is mono, so .wav and .L stay in the
    // raw names; both clips are called Door_Slam but start at 100000 and 300000 and are thus both
    // kept. The fade-out moves the first end from 148000 to 150000, and the Muted state of the
    // second clip does not exclude it.
    const ClipData want{
        {"DIA 1", {{"Sc12_T03", "Sc12_T03", 480000, 960960}, {"Sc12_T04", "Sc12_T04", 1440000, 1920000}}},
        {"AMB", {{"Roomtone_A", "Roomtone_A", 0, 2880000}}},
        {"FX Hits",
         {{"Door_Slam", "Door_Slam.wav", 100000, 150000}, {"Door_Slam", "Door_Slam.L", 300000, 348000}}},
    };
    EXPECT_EQ(parse_edl(file.path()), want);
}

}  // namespace
}  // namespace velmor
