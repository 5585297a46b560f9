// The undo file and the rename journal: the file's exact bytes, reading it back, the journal's
// lines, recovering a batch that was killed mid-way (torn last line included), and a whole Apply
// against the store when the journal or the undo file cannot be written.
#include "velmor/naming/undo_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "file_bytes.h"
#include "rename_fixtures.h"

namespace velmor {
namespace {

using test::Answer;
using test::read_bytes;
using test::ScriptedProTools;
using test::summary;
using test::track_rows;
using test::write_bytes;

QByteArray bytes_of(const std::string& text) { return QByteArray(text.data(), qsizetype(text.size())); }

class UndoStoreTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    UndoStore store{tmp.path()};

    QByteArray undo_file() const { return read_bytes(store.file_path()); }
    bool journal_exists() const { return QFileInfo::exists(store.journal_path()); }
};

const UndoEntries TWO_TRACKS = {
    {"Fx", {{"Door \"B\"", "Fx_01"}}},
    {"Dx",
     {{"Line_01",
       "Dx_\xC3\x9C"
       "ber"},
      {"Line_02", "Dx_02"}}},
};

// Two-space indentation, keys in the order the tracks were first renamed (not sorted), UTF-8
// written as it is, no line feed at the end.
const char* const TWO_TRACKS_FILE = R"({
  "Fx": [
    {
      "raw_name": "Door \"B\"",
      "new_name": "Fx_01"
    }
  ],
  "Dx": [
    {
      "raw_name": "Line_01",
      "new_name": "Dx_)"
                                    "\xC3\x9C"
                                    R"(ber"
    },
    {
      "raw_name": "Line_02",
      "new_name": "Dx_02"
    }
  ]
})";

TEST_F(UndoStoreTest, FileBytesAndReadBack) {
    store.write(TWO_TRACKS);
    EXPECT_EQ(undo_file(), QByteArray(TWO_TRACKS_FILE));
    EXPECT_EQ(store.read(), TWO_TRACKS);

    store.write({});
    EXPECT_EQ(undo_file(), QByteArray("{}"));
    EXPECT_EQ(store.read(), UndoEntries{});
}

TEST_F(UndoStoreTest, ReadGivesNothingForAnythingButAnUndoFile) {
    struct Case {
        const char* what;
        std::optional<QByteArray> content;  // nullopt: no file
        std::optional<std::string> want;    // summary; nullopt: "No undo state found."
    };
    const Case cases[] = {
        {"missing", std::nullopt, std::nullopt},
        {"empty", QByteArray(""), std::nullopt},
        {"cut short", QByteArray(R"({"Dx": [{"raw_name": "a", "new_)"), std::nullopt},
        {"not an object", QByteArray("[]"), std::nullopt},
        {"track not a list", QByteArray(R"({"Dx": "a"})"), std::nullopt},
        {"entry without new_name", QByteArray(R"({"Dx": [{"raw_name": "a"}]})"), std::nullopt},
        {"name not a text", QByteArray(R"({"Dx": [{"raw_name": 1, "new_name": "A"}]})"), std::nullopt},
        {"empty object", QByteArray("{}"), ""},
        {"compact, keys kept in file order",
         QByteArray(R"({"Zx":[{"new_name":"Z1","raw_name":"z"}],"Ax":[{"raw_name":"a","new_name":"A1"}]})"),
         "Zx:z>Z1|Ax:a>A1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(store.file_path());
        if (c.content) write_bytes(store.file_path(), *c.content);
        const std::optional<UndoEntries> read = store.read();
        EXPECT_EQ(read.has_value(), c.want.has_value());
        if (read && c.want) {
            EXPECT_EQ(summary(*read), *c.want);
        }
    }
}

TEST_F(UndoStoreTest, WriteKeepsAnUnreadableFileAndReportsFailure) {
    write_bytes(store.file_path(), "not json");
    store.write({});
    EXPECT_EQ(QDir(tmp.path()).entryList({"undo_state.json.unreadable-*"}, QDir::Files).size(), 1);

    QFile::remove(store.file_path());
    ASSERT_TRUE(QDir(tmp.path()).mkdir("undo_state.json"));
    EXPECT_THROW(store.write(TWO_TRACKS), Error);
}

TEST_F(UndoStoreTest, JournalLines) {
    {
        RenameJournal journal = store.start_journal();
        journal.append("Dx", {"a", "A1"});
        journal.append("Fx", {"d\n\"", "D\xC3\xA9"});
    }
    EXPECT_EQ(read_bytes(store.journal_path()),
              QByteArray("{\"track\":\"Dx\",\"raw_name\":\"a\",\"new_name\":\"A1\"}\n"
                         "{\"track\":\"Fx\",\"raw_name\":\"d\\n\\\"\",\"new_name\":\"D\xC3\xA9\"}\n"));

    // A new batch starts an empty journal.
    { RenameJournal journal = store.start_journal(); }
    EXPECT_EQ(read_bytes(store.journal_path()), QByteArray());
}

TEST(RenameJournalText, Reading) {
    const std::string a = R"({"track":"Dx","raw_name":"a","new_name":"A1"})";
    const std::string b = R"({"track":"Dx","raw_name":"b","new_name":"B1"})";
    const std::string d = R"({"track":"Fx","raw_name":"d","new_name":"D1"})";
    struct Case {
        const char* what;
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"only a torn line", a.substr(0, 20), ""},
        {"whole line without its line feed is torn", a, ""},
        {"three lines and a torn one", a + "\n" + b + "\n" + d + "\n" + d.substr(0, 30),
         "Dx:a>A1,b>B1|Fx:d>D1"},
        {"tracks keep the order of their first rename", d + "\n" + a + "\n" + b + "\n",
         "Fx:d>D1|Dx:a>A1,b>B1"},
        {"a track seen again joins its first entries", a + "\n" + d + "\n" + b + "\n",
         "Dx:a>A1,b>B1|Fx:d>D1"},
        {"lines that are no rename are passed over",
         a + "\n" + "garbage\n" + R"({"track":"Dx","raw_name":"x"})" + "\n[]\n\n" + d + "\n",
         "Dx:a>A1|Fx:d>D1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(summary(read_journal_text(c.text)), c.want);
    }
}

TEST_F(UndoStoreTest, RecoverCompletesAnInterruptedJournal) {
    write_bytes(store.file_path(), "{\"Old\": []}");
    EXPECT_FALSE(store.recover());
    EXPECT_EQ(undo_file(), QByteArray("{\"Old\": []}"));

    {
        RenameJournal journal = store.start_journal();
        journal.append("Fx", {"Door \"B\"", "Fx_01"});
        journal.append("Dx", {"Line_01",
                              "Dx_\xC3\x9C"
                              "ber"});
        journal.append("Dx", {"Line_02", "Dx_02"});
    }
    // Killed while the fourth line was being written.
    QFile journal(store.journal_path());
    ASSERT_TRUE(journal.open(QIODevice::Append));
    journal.write(R"({"track":"Dx","raw_name":"Line_03","new)");
    journal.close();

    const std::optional<RecoveredBatch> recovered = store.recover();
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->count, 3u);
    EXPECT_EQ(recovered->undo, TWO_TRACKS);
    EXPECT_EQ(undo_file(), QByteArray(TWO_TRACKS_FILE));
    EXPECT_FALSE(journal_exists());
    EXPECT_FALSE(store.recover());
}

TEST_F(UndoStoreTest, RecoverOfABatchKilledBeforeItsFirstRename) {
    write_bytes(store.file_path(), "{\"Old\": []}");
    { RenameJournal journal = store.start_journal(); }
    const std::optional<RecoveredBatch> recovered = store.recover();
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->count, 0u);
    EXPECT_EQ(undo_file(), QByteArray("{}"));
}

TEST_F(UndoStoreTest, RecoverKeepsTheJournalWhenTheUndoFileCannotBeWritten) {
    {
        RenameJournal journal = store.start_journal();
        journal.append("Dx", {"a", "A1"});
    }
    ASSERT_TRUE(QDir(tmp.path()).mkdir("undo_state.json"));
    EXPECT_THROW(store.recover(), Error);
    EXPECT_TRUE(journal_exists());

    ASSERT_TRUE(QDir(tmp.path()).rmdir("undo_state.json"));
    const std::optional<RecoveredBatch> recovered = store.recover();
    ASSERT_TRUE(recovered);
    EXPECT_EQ(summary(recovered->undo), "Dx:a>A1");
}

RenameRows five_rows() {
    return {track_rows("Dx", {{"a", "a", "A1"}, {"b", "b", "B1"}, {"c", "c", "C1"}}),
            track_rows("Fx", {{"d", "d", "D1"}, {"e", "e", "E1"}})};
}

TEST_F(UndoStoreTest, ApplyWritesTheUndoFileHoweverTheBatchEnds) {
    struct Case {
        const char* what;
        std::vector<Answer> answers;
        bool all_skipped;
        std::string undo;
    };
    const Case cases[] = {
        {"all renamed", {}, false, "Dx:a>A1,b>B1,c>C1|Fx:d>D1,e>E1"},
        {"one refused", {Answer::Ok, Answer::Warning}, false, "Dx:a>A1,c>C1|Fx:d>D1,e>E1"},
        {"stopped by an error",
         {Answer::Ok, Answer::Ok, Answer::Ok, Answer::Error},
         false,
         "Dx:a>A1,b>B1,c>C1"},
        {"all skipped", {}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(store.file_path(), "{\"Old\": []}");
        RenameRows rows = five_rows();
        for (TrackRows& track : rows)
            for (RenameRow& row : track.rows) row.skipped = c.all_skipped;
        ScriptedProTools pro_tools{c.answers};
        const ApplyResult result = apply_renaming_batch(rows, pro_tools.send(), store);
        EXPECT_EQ(summary(result.undo), c.undo);
        EXPECT_EQ(undo_file(), bytes_of(undo_file_text(result.undo)));
        EXPECT_FALSE(result.undo_file_error);
        EXPECT_FALSE(journal_exists());
    }
}

TEST_F(UndoStoreTest, ApplyStopsBeforeItsFirstRenameWhenTheJournalCannotStart) {
    ASSERT_TRUE(QDir(tmp.path()).mkdir("undo_state.journal"));
    ScriptedProTools pro_tools;
    const ApplyResult result = apply_renaming_batch(five_rows(), pro_tools.send(), store);
    EXPECT_TRUE(pro_tools.commands.empty());
    ASSERT_TRUE(result.failure());
    EXPECT_NE(result.failure()->find("Could not start the rename record"), std::string::npos)
        << *result.failure();
    EXPECT_EQ(undo_file(), QByteArray("{}"));
}

TEST_F(UndoStoreTest, ApplyWhoseUndoFileCannotBeWrittenLeavesTheJournal) {
    ASSERT_TRUE(QDir(tmp.path()).mkdir("undo_state.json"));
    ScriptedProTools pro_tools{{Answer::Ok, Answer::Ok, Answer::Lost}};
    const ApplyResult result = apply_renaming_batch(five_rows(), pro_tools.send(), store);
    // The batch's own failure is reported first; the journal still knows both renames.
    EXPECT_EQ(result.failure(), test::LOST_TEXT);
    EXPECT_TRUE(result.undo_file_error);
    EXPECT_TRUE(journal_exists());

    ASSERT_TRUE(QDir(tmp.path()).rmdir("undo_state.json"));
    const std::optional<RecoveredBatch> recovered = store.recover();
    ASSERT_TRUE(recovered);
    EXPECT_EQ(summary(recovered->undo), "Dx:a>A1,b>B1");
}

using UndoStoreDeathTest = UndoStoreTest;

TEST_F(UndoStoreDeathTest, KilledMidBatchTheNextStartRecoversExactlyTheRenamesMade) {
    write_bytes(store.file_path(), "{\"Old\": []}");
    // The fourth rename is in flight when the process is killed: Pro Tools may or may not have
    // done it, but it never confirmed it, so it is not in the record.
    EXPECT_EXIT(
        {
            int calls = 0;
            apply_renaming_batch(
                five_rows(),
                [&](std::string_view, const Json&) -> Json {
                    if (++calls == 4) raise(SIGKILL);
                    return Json::object();
                },
                store);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(undo_file(), QByteArray("{\"Old\": []}"));

    const std::optional<RecoveredBatch> recovered = store.recover();
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->count, 3u);
    EXPECT_EQ(undo_file(), bytes_of(undo_file_text({{"Dx", {{"a", "A1"}, {"b", "B1"}, {"c", "C1"}}}})));
    EXPECT_FALSE(journal_exists());
}

// Checks inside a death test's child: a failure there cannot reach the parent but its message can.
#define CHILD_CHECK(cond)                                            \
    do {                                                             \
        if (!(cond)) {                                               \
            std::fprintf(stderr, "child check failed: %s\n", #cond); \
            std::_Exit(1);                                           \
        }                                                            \
    } while (0)

TEST_F(UndoStoreDeathTest, JournalWriteFailureStopsBeforeTheNextRename) {
    // A file-size limit makes the journal's second line fail half-way (as a full disk would),
    // while the undo file, which names the long track only once, still fits.
    const std::string track(4000, 'T');
    const RenameRows rows = {track_rows(track, {{"a", "a", "A1"}, {"b", "b", "B1"}, {"c", "c", "C1"}})};
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            int calls = 0;
            const ApplyResult result = apply_renaming_batch(
                rows,
                [&](std::string_view, const Json&) -> Json {
                    if (++calls == 2) {
                        const rlim_t line = rlim_t(QFileInfo(store.journal_path()).size());
                        struct rlimit limit;
                        getrlimit(RLIMIT_FSIZE, &limit);
                        limit.rlim_cur = 2 * line - 1;
                        setrlimit(RLIMIT_FSIZE, &limit);
                    }
                    return Json::object();
                },
                store);
            CHILD_CHECK(calls == 2);
            CHILD_CHECK(result.renamed == 2);
            CHILD_CHECK(result.error && result.error->find("Could not write the rename record") == 0);
            CHILD_CHECK(!result.undo_file_error);
            const std::optional<UndoEntries> written = store.read();
            CHILD_CHECK(written && summary(*written) == track + ":a>A1,b>B1");
            CHILD_CHECK(!journal_exists());
            std::fprintf(stderr, "reported: %s\n", result.error->c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "reported: Could not write the rename record .*: File too large");
}

}  // namespace
}  // namespace velmor
