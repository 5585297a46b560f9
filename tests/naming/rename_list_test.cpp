// The rename list: what a spreadsheet shows of each row (quoting, the formula guard, non-ASCII
// names, the yes/no and outcome columns), the proposed file name, and the folder of lists kept
// after each Apply (newest twenty, nothing else touched, a folder that cannot be made).
#include "velmor/naming/rename_list.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/error.h"
#include "csv_reader.h"
#include "file_bytes.h"
#include "rename_fixtures.h"

namespace velmor {
namespace {

using test::CsvRecord;
using test::read_bytes;
using test::read_csv;
using test::track_rows;
using test::write_bytes;

const CsvRecord HEADER = {"track", "old_name", "new_name", "skipped", "edited", "outcome", "outcome_reason"};

// ADD_FAILURE records the error without leaving the function; the fatal ASSERT macros return
// nothing and so cannot stand in a function that returns a value. On malformed CSV the callers get
// an empty vector, which their comparison of the record count or contents then fails on.
std::vector<CsvRecord> records_of(const RenameRows& rows) {
    const std::optional<std::vector<CsvRecord>> records = read_csv(rename_list_csv(rows));
    if (!records) ADD_FAILURE() << "not well-formed CSV:\n" << rename_list_csv(rows);
    return records.value_or(std::vector<CsvRecord>{});
}

TEST(RenameListCsv, TextFieldsReadBackAsTyped) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;  // what the spreadsheet cell holds
    };
    // One text goes through four columns at once. Texts that start with "=", "-" or "@" come back
    // with an apostrophe in front, so "-Line" reads "'-Line"; commas, quotes and line breaks come
    // back unchanged.
    const Case cases[] = {
        {"plain", "Line_01", "Line_01"},
        {"comma", "Dx, Main", "Dx, Main"},
        {"double quote", "The \"Big\" One", "The \"Big\" One"},
        {"line feed", "two\nlines", "two\nlines"},
        {"carriage return inside", "a\r\nb", "a\r\nb"},
        {"non-ASCII", "Szene_Über_日本語_🎬", "Szene_Über_日本語_🎬"},
        {"formula", "=SUM(A1)", "'=SUM(A1)"},
        {"leading minus", "-Line", "'-Line"},
        {"leading at", "@take", "'@take"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With no raw name the old_name column falls back to the listed name, so column 1 carries
        // the text too.
        TrackRows track = track_rows(c.text, {{c.text, "", c.text}});
        track.rows[0].outcome = RowOutcome::Refused;
        track.rows[0].outcome_reason = c.text;
        const std::vector<CsvRecord> records = records_of({track});
        // One header and one row. A line feed written without quotes would split the row and raise
        // the count. The check is fatal because records[1] is read next.
        ASSERT_EQ(records.size(), 2u);
        const CsvRecord& row = records[1];
        ASSERT_EQ(row.size(), HEADER.size());
        EXPECT_EQ(row[0], c.shown);
        EXPECT_EQ(row[1], c.shown);
        EXPECT_EQ(row[2], c.shown);
        EXPECT_EQ(row[6], c.shown);
    }
}

TEST(RenameListCsv, FlagsAndOutcomesPerRow) {
    struct Case {
        bool skipped;
        bool edited;
        RowOutcome outcome;
        std::string reason;
        CsvRecord tail;  // skipped, edited, outcome, outcome_reason
    };
    // The flags and the outcome vary independently: a skipped and edited row can still carry "undo
    // refused". RowOutcome::None leaves its cell empty, and Restored is spelled "undone".
    const Case cases[] = {
        {false, false, RowOutcome::None, "", {"no", "no", "", ""}},
        {true, false, RowOutcome::None, "", {"yes", "no", "", ""}},
        {false, true, RowOutcome::Renamed, "", {"no", "yes", "renamed", ""}},
        {false, false, RowOutcome::Refused, "next to a fade", {"no", "no", "refused", "next to a fade"}},
        {false, true, RowOutcome::NotSent, "cancelled", {"no", "yes", "not sent", "cancelled"}},
        {false, false, RowOutcome::Failed, "PTSL Error: x", {"no", "no", "failed", "PTSL Error: x"}},
        {false, false, RowOutcome::Restored, "", {"no", "no", "undone", ""}},
        {true, true, RowOutcome::UndoRefused, "fade", {"yes", "yes", "undo refused", "fade"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail[2] + "/" + c.tail[0] + "/" + c.tail[1]);
        TrackRows track = track_rows("Dx", {{"Line_01", "", "New_01"}});
        RenameRow& row = track.rows[0];
        row.skipped = c.skipped;
        row.edited = c.edited;
        row.outcome = c.outcome;
        row.outcome_reason = c.reason;
        const std::vector<CsvRecord> records = records_of({track});
        ASSERT_EQ(records.size(), 2u);
        // Skips track, old_name and new_name. Comparing the remaining vector as a whole also fails
        // if a column is added or lost.
        EXPECT_EQ(CsvRecord(records[1].begin() + 3, records[1].end()), c.tail);
    }
}

TEST(RenameListCsv, RowsInPreviewOrderUnderTheHeader) {
    // The old name is the one Pro Tools addresses the clip by: the raw name of a stereo clip.
    const RenameRows rows = {
        track_rows("Dx", {{"Line_01", "Line_01.L", "A_Dx_01"}, {"Line_02", "", "A_Dx_02"}}),
        track_rows("Empty", {}), track_rows("Fx", {{"Door", "", "A_Fx_01", true}})};
    // Three tracks give four records: the header, two rows of Dx and one of Fx. The track without
    // clips leaves no line, and the skipped row of Fx is still listed.
    const std::vector<CsvRecord> records = records_of(rows);
    const std::vector<CsvRecord> expected = {HEADER,
                                             {"Dx", "Line_01.L", "A_Dx_01", "no", "no", "", ""},
                                             {"Dx", "Line_02", "A_Dx_02", "no", "no", "", ""},
                                             {"Fx", "Door", "A_Fx_01", "yes", "no", "", ""}};
    EXPECT_EQ(records, expected);
    // UTF-8 without a byte-order mark, CR LF after every line.
    EXPECT_EQ(rename_list_csv({}), "track,old_name,new_name,skipped,edited,outcome,outcome_reason\r\n");
}

TEST(RenameListFile, ProposedNameCarriesSessionAndDay) {
    const QDate day(2026, 12, 18);
    EXPECT_EQ(proposed_rename_list_name("Reel 1", day), "Reel 1 Rename List 2026-12-18.csv");
    // With no session name the space after it goes too, so the name does not start with a blank.
    EXPECT_EQ(proposed_rename_list_name("", day), "Rename List 2026-12-18.csv");
    // Characters that file systems reserve are replaced one for one: "/" and ":" become "-", and a
    // double quote becomes a single one.
    EXPECT_EQ(proposed_rename_list_name("Ep 1/2: \"Pilot\"", day),
              "Ep 1-2- 'Pilot' Rename List 2026-12-18.csv");
}

TEST(RenameListFile, WriteReplacesTheFileWhole) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("list.csv");
    // The old content is far longer than the new list, so writing over it without truncating would
    // leave a tail of "x" that the byte comparison catches.
    write_bytes(path, QByteArray(10000, 'x'));
    const RenameRows rows = {track_rows("Dx", {{"Line_01", "", "New_01"}})};
    write_rename_list(path, rows);
    EXPECT_EQ(read_bytes(path).toStdString(), rename_list_csv(rows));
}

// GoogleTest builds a new fixture for each test, so every test starts with its own empty temporary
// folder.
class KeptRenameLists : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    const RenameRows rows = {track_rows("Dx", {{"Line_01", "", "New_01"}})};
    // Fixed and in UTC, because the expected file names spell out this time with a "Z"; the time
    // zone of the machine must not change them.
    const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

    // A new QDir on each call reads the folder afresh instead of returning a listing cached before
    // the last write.
    QDir lists() const { return QDir(tmp.filePath(RENAME_LISTS_FOLDER)); }
    QStringList names() const { return lists().entryList(QDir::Files, QDir::Name); }
};

TEST_F(KeptRenameLists, NewestTwentyStayAndOtherFilesAreLeftAlone) {
    QStringList written;
    for (int i = 0; i < 25; ++i) {
        // A minute apart, so each name has its own time stamp. From the 21st list on, each call
        // has one older list to remove, and an empty not_removed says that this worked.
        const KeptRenameList kept = keep_rename_list(tmp.path(), rows, start.addSecs(60 * i));
        EXPECT_TRUE(kept.not_removed.isEmpty());
        written.push_back(QFileInfo(kept.path).fileName());
        // Written after the first call, which creates the folder. It shares the .csv ending with
        // the lists, so pruning by extension alone would count it or delete it.
        if (i == 0) write_bytes(lists().filePath("notes.csv"), "mine");
    }
    EXPECT_EQ(written[0], "rename-list-20260301-100000-000Z.csv");
    // Of 25 lists the first five are gone, which leaves indexes 5 to 24. Sorting then moves
    // "notes.csv" to the front, matching the name order of names().
    QStringList expected = written.mid(5);
    expected.push_back("notes.csv");
    expected.sort();
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(read_bytes(lists().filePath(written.last())).toStdString(), rename_list_csv(rows));
}

TEST_F(KeptRenameLists, SameMillisecondGetsANumberAndCountsAsNewer) {
    QStringList written;
    for (int i = 0; i < 21; ++i)
        written.push_back(QFileInfo(keep_rename_list(tmp.path(), rows, start).path).fileName());
    // Numbering starts at 2 for the second list, so index 10 is number 11. The age has to follow
    // the number as a value: in plain text order "-10" comes before "-2" and would be taken for
    // the oldest.
    EXPECT_EQ(written[1], "rename-list-20260301-100000-000Z-2.csv");
    EXPECT_EQ(written[10], "rename-list-20260301-100000-000Z-11.csv");
    // The first one (no number) is the oldest and the only one gone.
    EXPECT_FALSE(names().contains(written[0]));
    EXPECT_EQ(names().size(), KEPT_RENAME_LISTS);
}

TEST_F(KeptRenameLists, ListOfAClockSetBackIsKept) {
    for (int i = 0; i < KEPT_RENAME_LISTS; ++i) keep_rename_list(tmp.path(), rows, start.addSecs(60 * i));
    // Dated 2026-02-28, this list is older by name than the twenty already there. Pruning purely
    // by name would delete it right after writing it; the oldest of the others, from 10:00 on 1
    // March, has to go instead.
    const KeptRenameList kept = keep_rename_list(tmp.path(), rows, start.addDays(-1));
    EXPECT_TRUE(QFileInfo::exists(kept.path));
    EXPECT_EQ(names().size(), KEPT_RENAME_LISTS);
    EXPECT_FALSE(names().contains("rename-list-20260301-100000-000Z.csv"));
}

TEST(KeptRenameListsFolder, NotCreatableThrows) {
    struct Case {
        const char* what;
        const char* file;  // a regular file where a folder has to be
    };
    // The first case blocks the parent folder, the second lets the parent exist and blocks the
    // lists folder inside it.
    const Case cases[] = {{"support folder", "support"}, {"lists folder", "support/rename_lists"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        // Creates the parent of the blocking file: for "support" that is ".", which already
        // exists, for "support/rename_lists" it is "support".
        QDir(tmp.path()).mkpath(QFileInfo(c.file).path());
        write_bytes(tmp.filePath(c.file), "a file, not a folder");
        EXPECT_THROW(keep_rename_list(tmp.filePath("support"), {}, QDateTime::currentDateTimeUtc()), Error);
    }
}

}  // namespace
}  // namespace velmor
