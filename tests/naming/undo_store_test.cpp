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

const BatchSession FILM{"Film \"Final\"", "/Volumes/Work/Film/Film.ptx"};

// The session comes first, as an object: no track's value is one.
TEST_F(UndoStoreTest, FileWithItsSessionAndReadBack) {
    store.write({{"Dx", {{"Line_01", "Dx_01"}}}}, FILM);
    EXPECT_EQ(undo_file(), QByteArray(R"({
  "velmor_session": {
    "name": "Film \"Final\"",
    "path": "/Volumes/Work/Film/Film.ptx"
  },
  "Dx": [
    {
      "raw_name": "Line_01",
      "new_name": "Dx_01"
    }
  ]
})"));
    EXPECT_EQ(store.read_record(), (UndoRecord{FILM, {{"Dx", {{"Line_01", "Dx_01"}}}}}));
    EXPECT_EQ(summary(*store.read()), "Dx:Line_01>Dx_01");

    // A file written before sessions were recorded still reads, as a record without one.
    write_bytes(store.file_path(), TWO_TRACKS_FILE);
    EXPECT_EQ(store.read_record(), (UndoRecord{std::nullopt, TWO_TRACKS}));

    // A track that bears the session's key keeps its renames; the record then has no session.
    const UndoEntries odd = {{"velmor_session", {{"a", "A1"}}}};
    store.write(odd, FILM);
    EXPECT_EQ(store.read_record(), (UndoRecord{std::nullopt, odd}));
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
        {"session without its path", QByteArray(R"({"velmor_session": {"name": "Film"}, "Dx": []})"),
         std::nullopt},
        {"session and tracks", QByteArray(R"({"velmor_session": {"name": "F", "path": "/f"}, "Dx": []})"),
         "Dx:"},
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

    // A new batch starts an empty journal; the session it renames in comes first.
    { RenameJournal journal = store.start_journal(); }
    EXPECT_EQ(read_bytes(store.journal_path()), QByteArray());
    {
        RenameJournal journal = store.start_journal(FILM);
        journal.append("Dx", {"a", "A1"});
    }
    EXPECT_EQ(read_bytes(store.journal_path()),
              QByteArray("{\"velmor_session\":{\"name\":\"Film \\\"Final\\\"\",\"path\":\"/Volumes/Work/"
                         "Film/Film.ptx\"}}\n{\"track\":\"Dx\",\"raw_name\":\"a\",\"new_name\":\"A1\"}\n"));
    const UndoRecord read = read_journal_record(read_bytes(store.journal_path()).toStdString());
    EXPECT_EQ(read, (UndoRecord{FILM, {{"Dx", {{"a", "A1"}}}}}));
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

// A batch that died before its first rename renamed nothing: the batch before it stays undoable.
TEST_F(UndoStoreTest, RecoverOfABatchKilledBeforeItsFirstRename) {
    struct Case {
        const char* what;
        std::optional<BatchSession> session;  // the journal's session line
        std::optional<QByteArray> before;     // the undo file before; nullopt: none
        QByteArray after;
    };
    const QByteArray old_record = bytes_of(undo_file_text({{"Old", {{"o", "O1"}}}}, FILM));
    const Case cases[] = {
        {"empty journal", std::nullopt, old_record, old_record},
        {"only the session line", FILM, old_record, old_record},
        {"no earlier record", FILM, std::nullopt, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(store.file_path());
        if (c.before) write_bytes(store.file_path(), *c.before);
        { RenameJournal journal = store.start_journal(c.session); }
        const std::optional<RecoveredBatch> recovered = store.recover();
        ASSERT_TRUE(recovered);
        EXPECT_EQ(recovered->count, 0u);
        EXPECT_EQ(recovered->session, c.session);
        EXPECT_EQ(undo_file(), c.after);
        EXPECT_FALSE(journal_exists());
    }
}

TEST_F(UndoStoreTest, RecoveredBatchKeepsItsSession) {
    {
        RenameJournal journal = store.start_journal(FILM);
        journal.append("Dx", {"a", "A1"});
    }
    const std::optional<RecoveredBatch> recovered = store.recover();
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->session, FILM);
    EXPECT_EQ(store.read_record(), (UndoRecord{FILM, {{"Dx", {{"a", "A1"}}}}}));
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

// The renames made are recorded with the session however the batch ends; a batch that renamed
// nothing (an error or a lost link at its first rename, every rename refused or skipped, the
// session or the journal out of reach) leaves the batch before it undoable.
TEST_F(UndoStoreTest, ApplyRecordsItsRenamesOrKeepsTheRecordBefore) {
    struct Case {
        const char* what;
        std::vector<Answer> answers;
        bool all_skipped;
        std::string undo;  // "": nothing renamed, the record before stays
        std::size_t sent;  // renames sent
        std::optional<Answer> session_answer = std::nullopt;
        bool journal_blocked = false;
    };
    const Case cases[] = {
        {"all renamed", {}, false, "Dx:a>A1,b>B1,c>C1|Fx:d>D1,e>E1", 5},
        {"one refused", {Answer::Ok, Answer::Warning}, false, "Dx:a>A1,c>C1|Fx:d>D1,e>E1", 5},
        {"stopped by an error",
         {Answer::Ok, Answer::Ok, Answer::Ok, Answer::Error},
         false,
         "Dx:a>A1,b>B1,c>C1",
         4},
        {"an error at the first rename", {Answer::Error}, false, "", 1},
        {"Pro Tools lost at the first rename", {Answer::Lost}, false, "", 1},
        {"every rename refused", std::vector<Answer>(5, Answer::Warning), false, "", 5},
        {"all skipped", {}, true, "", 0},
        {"the session cannot be asked for", {}, false, "", 0, Answer::Lost},
        {"the journal cannot start", {}, false, "", 0, std::nullopt, true},
    };
    const UndoEntries before = {{"Old", {{"o", "O1"}}}};
    const BatchSession before_session{"Earlier", "/Volumes/Work/Earlier/Earlier.ptx"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.write(before, before_session);
        if (c.journal_blocked) ASSERT_TRUE(QDir(tmp.path()).mkdir("undo_state.journal"));
        RenameRows rows = five_rows();
        for (TrackRows& track : rows)
            for (RenameRow& row : track.rows) row.skipped = c.all_skipped;
        ScriptedProTools pro_tools{c.answers};
        pro_tools.session_answer = c.session_answer;
        const ApplyResult result = apply_renaming_batch(rows, pro_tools.send(), store);
        EXPECT_EQ(summary(result.undo), c.undo);
        EXPECT_EQ(pro_tools.commands.size(), c.sent);
        // Nothing to rename, nothing asked; a failing question ends the asking.
        EXPECT_EQ(pro_tools.session_questions, c.all_skipped ? 0u : c.session_answer ? 1u : 2u);
        if (c.undo.empty())
            EXPECT_EQ(store.read_record(), (UndoRecord{before_session, before}));
        else
            EXPECT_EQ(undo_file(), bytes_of(undo_file_text(result.undo, pro_tools.open_session)));
        EXPECT_FALSE(result.undo_file_error);
        if (c.journal_blocked) {
            ASSERT_TRUE(result.failure());
            EXPECT_NE(result.failure()->find("Could not start the rename record"), std::string::npos)
                << *result.failure();
            ASSERT_TRUE(QDir(tmp.path()).rmdir("undo_state.journal"));
        }
        EXPECT_FALSE(journal_exists());
    }

    // With no record before, a batch that renamed nothing writes the empty object.
    QFile::remove(store.file_path());
    ScriptedProTools pro_tools{{Answer::Error}};
    apply_renaming_batch(five_rows(), pro_tools.send(), store);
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
            ScriptedProTools pro_tools;
            const SendCommand scripted = pro_tools.send();
            apply_renaming_batch(
                five_rows(),
                [&](std::string_view command, const Json& body) -> Json {
                    if (command == RENAME_COMMAND && ++calls == 4) raise(SIGKILL);
                    return scripted(command, body);
                },
                store);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(undo_file(), QByteArray("{\"Old\": []}"));

    const std::optional<RecoveredBatch> recovered = store.recover();
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->count, 3u);
    EXPECT_EQ(undo_file(), bytes_of(undo_file_text({{"Dx", {{"a", "A1"}, {"b", "B1"}, {"c", "C1"}}}},
                                                   ScriptedProTools().open_session)));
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
            ScriptedProTools pro_tools;
            const SendCommand scripted = pro_tools.send();
            const ApplyResult result = apply_renaming_batch(
                rows,
                [&](std::string_view command, const Json& body) -> Json {
                    if (command == RENAME_COMMAND && ++calls == 2) {
                        // Room for half the next line: the session line and the first rename
                        // are on disk, the second rename's line holds the long track name.
                        const rlim_t written = rlim_t(QFileInfo(store.journal_path()).size());
                        struct rlimit limit;
                        getrlimit(RLIMIT_FSIZE, &limit);
                        limit.rlim_cur = written + rlim_t(track.size() / 2);
                        setrlimit(RLIMIT_FSIZE, &limit);
                    }
                    return scripted(command, body);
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
