// The rename preview rows: names and counters as built, and the two duplicate checks that guard
// Apply (skipped rows, letter case, code-point order beyond U+FFFF).
#include "velmor/naming/rename_rows.h"

#include <gtest/gtest.h>

#include "rename_fixtures.h"

namespace velmor {
namespace {

using test::RowSpec;
using test::track_rows;

// Skipped rows are included, so the result has one name per row in preview order.
std::vector<std::string> new_names(const TrackRows& track) {
    std::vector<std::string> names;
    for (const RenameRow& row : track.rows) names.push_back(row.new_name);
    return names;
}

TEST(RenameRows, BuiltPerTrackWithGlobalCountersInDisplayOrder) {
    // The empty track in the middle shows that it keeps its place in the result and uses up no
    // counter value. Line_02 has a raw name that differs from its listed name.
    const ClipData clip_data = {
        {"Dx", {{"Line_01", "Line_01", 0, 10}, {"Line_02", "Line_02.L", 10, 20}}},
        {"Empty", {}},
        {"Fx", {{"Door", "Door", 0, 5}}},
    };
    NamingInputs inputs;
    inputs.iterator_fields["iter_1"] = {"t", "01", "1", true};  // restarts on each track
    inputs.iterator_fields["iter_2"] = {"g", "1", "5", false};  // counts across tracks from 5
    inputs.iterator_fields["iter_3"] = {"x", "A", "1", false};  // global, but not in the name
    // Sets which parts go into a name and in which order; the builder joins them with underscores.
    // iter_3 is left out although its fields are filled in.
    inputs.active_elements = {"track", "iter_1", "iter_2"};

    const RenameRows rows = build_rename_rows(clip_data, inputs);

    // Fatal, since the checks below index up to rows[2].
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].track, "Dx");
    // The second clip of Dx is number 2 for both counters: iter_1 starts at 1 and gives t02,
    // iter_2 starts at 5 and gives g6.
    EXPECT_EQ(new_names(rows[0]), (std::vector<std::string>{"Dx_t01_g5", "Dx_t02_g6"}));
    EXPECT_EQ(rows[1].track, "Empty");
    EXPECT_TRUE(rows[1].rows.empty());
    EXPECT_EQ(rows[2].track, "Fx");
    // Door is the first clip on its track, hence t01, but the third overall, hence g7.
    EXPECT_EQ(new_names(rows[2]), (std::vector<std::string>{"Fx_t01_g7"}));

    const RenameRow& second = rows[0].rows[1];
    // The whole clip record is compared, so the raw name and the positions must reach the row
    // unchanged.
    EXPECT_EQ(second.clip, clip_data[0].clips[1]);
    EXPECT_FALSE(second.skipped);
    // One segment per active element, in name order, with the prefix already in the text. The
    // inactive iter_3 has none, yet the call below passes its count as well. Those counts are
    // positions, not shown numbers: iter_2 gets 2 and shows g6.
    EXPECT_EQ(second.segments, (std::vector<Segment>{{"track", "Dx"}, {"iter_1", "t02"}, {"iter_2", "g6"}}));
    // Each row's name is what the builder makes of the same position.
    EXPECT_EQ(second.new_name, build_clip_name(inputs, "Dx", 2, 2, {{"iter_2", 2}, {"iter_3", 2}}));
}

// Empty input gives empty results from the builder and from both checks, so a preview without
// tracks raises no warning.
TEST(RenameRows, NoTracksNoRows) {
    EXPECT_TRUE(build_rename_rows({}, NamingInputs{}).empty());
    EXPECT_TRUE(find_duplicate_names({}).empty());
    EXPECT_TRUE(find_duplicate_original_names({}).empty());
}

// U+FF5E sorts before U+1F600 by code point; in UTF-16 the surrogate D83D comes before FF5E.
const std::string FULLWIDTH_TILDE = "\xEF\xBD\x9E";
// Both are spelled as UTF-8 bytes. std::string compares bytes as unsigned values, which for UTF-8
// is code-point order: EF comes before F0.
const std::string GRINNING_FACE = "\xF0\x9F\x98\x80";

TEST(RenameRows, DuplicateNewNames) {
    struct Case {
        const char* what;
        RenameRows rows;
        std::vector<std::string> want;
    };
    // Rows are compared across tracks, and skipped ones are left out before counting, so a pair
    // with one row skipped is no clash. Each clashing name appears once, in ascending order: "z",
    // then U+FF5E, then U+1F600. An empty name clashes like any other.
    const Case cases[] = {
        {"all different", {track_rows("Dx", {{"a", "a", "A"}, {"b", "b", "B"}})}, {}},
        {"same name on two tracks",
         {track_rows("Dx", {{"a", "a", "N"}}), track_rows("Fx", {{"b", "b", "N"}})},
         {"N"}},
        {"letter case differs", {track_rows("Dx", {{"a", "a", "Name"}, {"b", "b", "name"}})}, {}},
        {"one of the pair skipped", {track_rows("Dx", {{"a", "a", "N"}, {"b", "b", "N", true}})}, {}},
        {"both skipped", {track_rows("Dx", {{"a", "a", "N", true}, {"b", "b", "N", true}})}, {}},
        {"three times listed once",
         {track_rows("Dx", {{"a", "a", "N"}, {"b", "b", "N"}, {"c", "c", "N"}})},
         {"N"}},
        {"two empty names", {track_rows("Dx", {{"a", "a", ""}, {"b", "b", ""}})}, {""}},
        {"code-point order",
         {track_rows("Dx", {{"a", "a", GRINNING_FACE},
                            {"b", "b", "z"},
                            {"c", "c", FULLWIDTH_TILDE},
                            {"d", "d", GRINNING_FACE},
                            {"e", "e", FULLWIDTH_TILDE},
                            {"f", "f", "z"}})},
         {"z", FULLWIDTH_TILDE, GRINNING_FACE}},
        {"the old names play no part", {track_rows("Dx", {{"a", "a", "A"}, {"a", "a", "B"}})}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find_duplicate_names(c.rows), c.want);
    }
}

TEST(RenameRows, DuplicateOriginalNames) {
    struct Case {
        const char* what;
        RenameRows rows;
        std::vector<std::string> want;
    };
    // The key is the raw name, and the listed name stands in where the raw one is empty. So "Line"
    // without a raw name clashes with "Other" whose raw name is "Line", while "Line.L" and
    // "Line.R" do not clash although both are listed as "Line".
    const Case cases[] = {
        {"clip placed twice", {track_rows("Dx", {{"Line", "Line", "A"}, {"Line", "Line", "B"}})}, {"Line"}},
        {"raw names decide, not listed names",
         {track_rows("Dx", {{"Line", "Line.L", "A"}, {"Line", "Line.R", "B"}})},
         {}},
        {"no raw name: the listed name counts",
         {track_rows("Dx", {{"Line", "", "A"}}), track_rows("Fx", {{"Other", "Line", "B"}})},
         {"Line"}},
        {"letter case differs", {track_rows("Dx", {{"line", "line", "A"}, {"Line", "Line", "B"}})}, {}},
        {"one occurrence skipped",
         {track_rows("Dx", {{"Line", "Line", "A", true}, {"Line", "Line", "B"}})},
         {}},
        {"listed once, code-point order",
         {track_rows("Dx", {{"x", GRINNING_FACE, "1"}, {"x", FULLWIDTH_TILDE, "2"}, {"x", "Zed", "3"}}),
          track_rows("Fx", {{"x", FULLWIDTH_TILDE, "4"},
                            {"x", GRINNING_FACE, "5"},
                            {"x", GRINNING_FACE, "6"},
                            {"x", "Zed", "7"}})},
         {"Zed", FULLWIDTH_TILDE, GRINNING_FACE}},
        {"the new names play no part", {track_rows("Dx", {{"a", "a", "N"}, {"b", "b", "N"}})}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find_duplicate_original_names(c.rows), c.want);
    }
}

// The marks of the rows behind each warning, and the tooltips that list who clashes.
TEST(RenameRows, RowsBehindEachWarning) {
    // Line_04 repeats both the raw name "Line" and the new name "Dx" but is skipped, so it must
    // show up in no mark and no tooltip. Line_03 clashes by new name alone, the last Knock by
    // original name alone.
    const RenameRows rows = {track_rows("Dx", {{"Line_01", "Line", "Dx"},
                                               {"Line_02", "Line", "Dx_2"},
                                               {"Line_03", "Line_03", "Dx"},
                                               {"Line_04", "Line", "Dx", true}}),
                             track_rows("Fx", {{"Knock", "Knock", "Dx_2"}, {"Knock", "Knock", "Fx_1"}})};
    const std::vector<std::string> names = find_duplicate_names(rows);
    const std::vector<std::string> originals = find_duplicate_original_names(rows);
    // Fatal, because both lists feed the marks and the tooltips below, which would fail for the
    // wrong reason if a list were off.
    ASSERT_EQ(names, (std::vector<std::string>{"Dx", "Dx_2"}));
    ASSERT_EQ(originals, (std::vector<std::string>{"Knock", "Line"}));
    // One entry per row, in preview order across the tracks: first whether the new name clashes,
    // then whether the original name does. A row added above needs its entry here, since the index
    // runs on without a bounds check.
    const RowClash want[] = {{true, true},   {true, true}, {true, false},
                             {false, false}, {true, true}, {false, true}};
    std::size_t i = 0;
    for (const TrackRows& track : rows)
        for (const RenameRow& row : track.rows) {
            SCOPED_TRACE(row.clip.name + " on " + track.track);
            EXPECT_EQ(row_clash(row, names, originals), want[i++]);
        }
    // This tooltip names clips as the preview lists them, not by raw name: Line_01 appears
    // although its raw name is "Line".
    EXPECT_EQ(duplicate_names_tooltip(rows, names),
              QStringLiteral(
                  "New names given to more than one clip:\nDx ← Line_01, Line_03\nDx_2 ← Line_02, Knock"));
    // Here each occurrence is given by its track, so two clips on the same track repeat it: "Fx,
    // Fx".
    EXPECT_EQ(
        duplicate_original_names_tooltip(rows, originals),
        QStringLiteral("Names more than one clip carries in Pro Tools:\nKnock ← Fx, Fx\nLine ← Dx, Dx"));
}

// A hand edit counts as one only while it differs from the builder's name.
TEST(RenameRows, FinishedHandEdits) {
    struct Case {
        const char* what;
        std::vector<std::string> edits;  // finished one after the other
        std::string new_name;
        bool edited;
    };
    // The flag depends on the last edit compared with the builder's name, not on how many edits
    // there were: "Dx_Hand" sets it and "Dx_c01" clears it again. An emptied name is accepted at
    // this level; refusing one is the job of hand_edit_refusal.
    const Case cases[] = {
        {"a new name", {"Dx_Hand"}, "Dx_Hand", true},
        {"the builder's name typed again", {"Dx_c01"}, "Dx_c01", false},
        {"edited, then back to the builder's name", {"Dx_Hand", "Dx_c01"}, "Dx_c01", false},
        {"letter case counts", {"dx_c01"}, "dx_c01", true},
        {"emptied", {""}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenameRow row;
        row.segments = {{"track", "Dx"}, {"iter_1", "c01"}};
        // built_name joins the segment texts, "Dx" and "c01", and stays available as the reference
        // after new_name has been overwritten.
        row.new_name = built_name(row);
        ASSERT_EQ(row.new_name, "Dx_c01");
        // Leaves the segments alone, as otherwise a later edit could not be recognised as a return
        // to the builder's name.
        for (const std::string& edit : c.edits) finish_hand_edit(row, edit);
        EXPECT_EQ(row.new_name, c.new_name);
        EXPECT_EQ(row.edited, c.edited);
        EXPECT_EQ(built_name(row), "Dx_c01");  // the builder's segments stay
    }
}

TEST(RenameRows, CountsOnlyRowsNotSkipped) {
    const RenameRows rows = {track_rows("Dx", {{"a", "a", "A"}, {"b", "b", "B", true}}), track_rows("E", {}),
                             track_rows("Fx", {{"c", "c", "C"}})};
    // Three rows less the skipped one; the empty track adds nothing.
    EXPECT_EQ(count_renames(rows), 2u);
}

TEST(RenameRows, OriginalNameWarningText) {
    EXPECT_EQ(duplicate_original_names_warning({"Line_01", "Über"}),
              QString::fromUtf8(
                  "These clips share the same original name in Pro Tools \u2014 renaming can't safely "
                  "target one specific instance:\nLine_01, \u00dcber\n\nRename the source clip(s) "
                  "in Pro Tools first, or skip them, then regenerate the preview."));
    // An empty name keeps its place. A join that adds the separator only once some text exists
    // would return "b" here.
    EXPECT_EQ(joined_names({"", "b"}), QStringLiteral(", b"));
}

TEST(RenameRows, HandEditsProToolsWouldRefuse) {
    struct Case {
        const char* what;
        QString name;
        QString refusal;  // empty: taken
    };
    const QString empty = QStringLiteral("Name not changed: a clip name cannot be empty.");
    const QString slash = QStringLiteral("Name not changed: a clip name cannot contain “/”.");
    const QString colon = QStringLiteral("Name not changed: a clip name cannot contain “:”.");
    const QString control = QStringLiteral(
        "Name not changed: a clip name cannot contain control characters (such as a tab or a line break).");
    // The blank test comes before the control test: a no-break space with a tab counts as empty,
    // although the tab alone would be refused as a control character. The code points 0x00, 0x1F
    // and 0x7F cover both ends of the low control range and the delete character above the
    // printable ones.
    const Case cases[] = {
        {"plain", "Dx_c01", ""},
        {"blanks inside, non-ASCII and punctuation", QString::fromUtf8("Szene 1 – Übergang (v2).b"), ""},
        {"empty", "", empty},
        {"only blanks", "   ", empty},
        {"only a no-break space and a tab", QString::fromUtf8("\u00a0\t"), empty},
        {"slash", "Dx/c01", slash},
        {"colon", "Dx:c01", colon},
        {"NUL", QString(QChar(0)) + "x", control},
        {"tab", "Dx\tc01", control},
        {"line feed", "Dx\nc01", control},
        {"unit separator", QString("Dx") + QChar(0x1f), control},
        {"delete", QString("Dx") + QChar(0x7f), control},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // QString treats null and empty as equal, so either one counts as "taken".
        EXPECT_EQ(hand_edit_refusal(c.name), c.refusal);
    }
}

TEST(RenameRows, PreviewFailureTexts) {
    struct Case {
        const char* error;
        bool connection_lost;
        QString title;
        QString message;
        QString log_line;
        std::string level;
    };
    // A lost connection replaces the raw error by a fixed title and text and is logged as a
    // warning. Any other error keeps its own text, both as the message and after the "Preview
    // generation failed: " prefix, and is logged as an error.
    const Case cases[] = {
        {test::LOST_TEXT, true, PRO_TOOLS_NOT_CONNECTED_TITLE, PRO_TOOLS_NOT_CONNECTED_TEXT,
         "Preview generation failed: Pro Tools not connected.", "warning"},
        {"PTSL Error: duplicate export", false, "Error", "PTSL Error: duplicate export",
         "Preview generation failed: PTSL Error: duplicate export", "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // preview_failure_texts supplies the wording for this action, while the classification
        // itself works from the error text alone.
        const FailureReport report = classify_action_failure(c.error, preview_failure_texts());
        EXPECT_EQ(report.connection_lost, c.connection_lost);
        EXPECT_EQ(report.title, c.title);
        EXPECT_EQ(report.message, c.message);
        EXPECT_EQ(report.log_line, c.log_line);
        EXPECT_EQ(report.level, c.level);
    }
}

}  // namespace
}  // namespace velmor
