// Presets on disk: the convention record to its preset object and back (key order included),
// what Load makes of damaged entries, the checks on import files, and presets.json written
// atomically with a broken file kept beside it.
#include "velmor/naming/preset_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

#include "common/error.h"
#include "file_bytes.h"
#include "file_size_limit.h"
#include "temp_env.h"

namespace velmor {
namespace {

using test::read_bytes;
using test::write_bytes;

// The custom ids are listed with 3 before 1, so a round trip that sorted its keys would no longer
// equal this record. The empty value and the start "x7", which is no number, must both survive as
// plain text.
ConventionRecord sample_record() {
    ConventionRecord r;
    r.active = {"date", "custom_3", "project", "iter_4"};
    r.inactive = {"track"};
    r.custom = {{"custom_3", "Studio", "#cc3d3d", "ACME"}, {"custom_1", "Empty", "#3d9ccc", ""}};
    r.iterators = {{"iter_4", "Take", "#bf4c4c", "T", "001", "x7", false}};
    return r;
}

TEST(PresetObject, WritesKeysInTheirOrderWithTwoSpaceIndent) {
    const Json preset = preset_to_json(sample_record());
    Json document = Json::object();
    document["Film A"] = preset;
    const QByteArray expected = R"js({
  "Film A": {
    "active": [
      "date",
      "custom_3",
      "project",
      "iter_4"
    ],
    "inactive": [
      "track"
    ],
    "custom": {
      "custom_3": {
        "name": "Studio",
        "color": "#cc3d3d",
        "value": "ACME"
      },
      "custom_1": {
        "name": "Empty",
        "color": "#3d9ccc",
        "value": ""
      }
    },
    "iterators": {
      "iter_4": {
        "name": "Take",
        "color": "#bf4c4c",
        "prefix": "T",
        "format": "001",
        "start": "x7",
        "per_track": false
      }
    }
  }
})js";
    // The comparison is on bytes, so key order, indent and the absence of a newline after the last
    // brace all count. Both sides become std::string so that a mismatch prints as readable text.
    EXPECT_EQ(preset_document_bytes(document).toStdString(), expected.toStdString());
    EXPECT_EQ(preset_from_json(preset), sample_record());
    // A preset this program writes itself must pass the import check, where a false result means
    // that no problem was found.
    EXPECT_FALSE(preset_problem(preset));
}

// Loading never refuses an entry: it drops what cannot be used and fills the rest with defaults.
// The import check further down throws on the same kinds of damage.
TEST(PresetObject, LoadUsesWhatItCanOfDamagedEntries) {
    const Json stored = Json::parse(R"js({
      "active": ["date", 7, "custom_2", "iter_9"],
      "custom": {
        "custom_2": {"name": "Ok", "color": "red;background:url(x)"},
        "date": {"name": "Hijack", "color": "#000000"},
        "custom_x": {"name": "Bad id", "color": "#000000"},
        "custom_5": "not an object",
        "custom_6": {
    "color" : "#abcdef", "value" : 12
}
}
, "iterators" : {
    "iter_9" : {"name" : "Count", "color" : "#101010", "format" : "0001", "per_track" : "no"},
               "custom_2" : {"name" : "Twice", "color" : "#101010"},
                            "iter_10" : {
        "name" : "Defaults", "color" : "#202020"
    }
}
})js");
    const ConventionRecord r = preset_from_json(stored);
    // Only the number 7 goes, because it is not text. The ids stay in their stored order.
    EXPECT_EQ(r.active, (std::vector<std::string>{"date", "custom_2", "iter_9"}));
    EXPECT_TRUE(r.inactive.empty());
    // "date", "custom_x" and "custom_5" are dropped for a built-in id, a bad id and a value that
    // is no object. A colour not of the # form becomes #444444. The nameless custom_6 takes its id
    // as its name, and its number 12 becomes an empty value.
    const std::vector<PresetCustomField> custom = {{"custom_2", "Ok", "#444444", ""},
                                                   {"custom_6", "custom_6", "#abcdef", ""}};
    EXPECT_EQ(r.custom, custom);
    // The iterator under the id custom_2 is left out, so that id stays with the custom field
    // alone. Format "0001" is read as "1", the text "no" is not a flag and gives per_track its
    // default of true, and iter_10 shows the defaults for absent members.
    const std::vector<PresetIteratorField> iterators = {
        {"iter_9", "Count", "#101010", "", "1", "1", true},
        {"iter_10", "Defaults", "#202020", "", "1", "1", true}};
    EXPECT_EQ(r.iterators, iterators);

    // A preset that is no object at all gives the same default record as an empty one, without an
    // exception.
    for (const char* text : {"[]", "\"x\"", "null", "{}"})
        EXPECT_EQ(preset_from_json(Json::parse(text)), ConventionRecord{});
}

// Each document must be refused with an Error whose text names the cause, since that text is all
// that tells the user which entry to look at.
TEST(ImportCheck, RefusesMalformedDocumentsWithTheReason) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message_part;
    };
    // Three cases depend on when a check runs. 2E2222 is valid JSON syntax but too big for a
    // double, yet it has to be reported as invalid JSON too. A repeated id has to be noticed
    // during parsing, because the finished object holds one entry per key. The oversized input is
    // all spaces, so "too large" appears only if the size is checked before parsing.
    const Case cases[] = {
        {"not json", "this is not json", "not valid JSON"},
        {"truncated", R"js({"A": {"active": ["date")js", "not valid JSON"},
        {"number out of range", R"js({"A": {"x": 2E2222}})js", "not valid JSON: number overflow"},
        {"array", "[1, 2]", "does not hold an object of presets"},
        {"empty", "{}", "holds no presets"},
        {"preset not object", R"js({"A": []})js", "Preset \"A\": it is not an object"},
        {"empty name", R"js({"  ": {}})js", "empty name"},
        {"active not list", R"js({"A": {"active": "date"}})js", "\"active\" is not a list"},
        {"inactive holds number", R"js({"A": {"inactive": ["date", 3]}})js", "\"inactive\" holds an entry"},
        {"custom not object", R"js({"A": {"custom": []}})js", "\"custom\" is not an object"},
        {"colour injection",
         R"js({"A": {"custom": {"custom_1": {"name": "n", "color": "red;background:url(x)"}
    }
}
})js",
         "colour of the form"},
        {"no name", R"js({"A": {"custom": {"custom_1": {"color": "#112233"}}}})js", "no text \"name\""},
        {"built-in id", R"js({"A": {"custom": {"date": {"name": "n", "color": "#112233"}}}})js", "built-in"},
        {"iterator id in custom", R"js({"A": {"custom": {"iter_1": {"name": "n", "color": "#112233"}}}})js",
         "\"custom_<number>\""},
        {"custom id in iterators",
         R"js({"A": {"iterators": {"custom_1": {"name": "n", "color": "#112233"}}}})js", "\"iter_<number>\""},
        {"same id twice", R"js({"A": {"custom": {"custom_1": {"name": "n", "color": "#112233"},
                                             "custom_1": {"name": "m", "color": "#112233"}}}})js",
         "used twice"},
        {"value not text",
         R"js({"A": {"custom": {"custom_1": {"name": "n", "color": "#112233", "value": 5}}}})js",
         "\"value\" is not text"},
        {"per_track not flag",
         R"js({"A": {"iterators": {"iter_1": {"name": "n", "color": "#112233", "per_track": 1}}}})js",
         "\"per_track\" is not true or false"},
        {"too large", QByteArray(MAX_PRESET_IMPORT_BYTES + 1, ' '), "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parse_preset_import(c.bytes);
            // Reached only when nothing was thrown; without it an accepted document would pass the
            // test unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            // Only a part of the message is compared, so the wording around it can change. On a
            // mismatch the full text is printed.
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
}

// The import check is strict about the members it knows, but ids without a field, extra keys and
// unusual formats are let through.
TEST(ImportCheck, AcceptsUnknownKeysAndOddFormatsUnchanged) {
    const QByteArray bytes = R"js({"B": {"active": ["date", "nowhere"], "extra": {"x": 1},
        "iterators": {"iter_3": {"name": "n", "color": "#A0B0C0", "format": "0001", "note": true}}},
        "C": {}})js";
    const Json document = parse_preset_import(bytes);
    // The document comes back as parsed, with "0001" still in it. The format turns into "1" only
    // when a record is built from the preset, as the last check shows.
    EXPECT_EQ(document, Json::parse(bytes));
    EXPECT_EQ(document["B"]["extra"]["x"], 1);
    EXPECT_EQ(preset_from_json(document["B"]).iterators.at(0).format, "1");
}

// Each test gets its own folder and store. Members are built in the order declared, so tmp has to
// stand before store, which takes its path.
class PresetStoreTest : public ::testing::Test {
protected:
    test::TempSupportDir support;  // the lines about kept copies go to a throw-away log
    QTemporaryDir tmp;
    PresetStore store{tmp.path()};

    // Gives bare file names without the folder, so callers join them with tmp.path() before
    // reading or removing a copy.
    QStringList kept_copies() const {
        return QDir(tmp.path()).entryList({"presets.json.unreadable-*"}, QDir::Files);
    }
};

// A store whose file does not exist yet is an ordinary start: it loads as an empty object, and
// saving over nothing leaves no kept copy.
TEST_F(PresetStoreTest, MissingFileIsEmptyAndSaveWritesTheDocument) {
    EXPECT_EQ(store.load(), Json::object());
    Json document = Json::object();
    document["Zeta"] = preset_to_json(sample_record());
    document["Alpha"] = Json::object();
    store.save(document);
    EXPECT_EQ(read_bytes(store.path()), preset_document_bytes(document));
    EXPECT_EQ(store.load().begin().key(), "Zeta");  // file order, not sorted
    EXPECT_TRUE(kept_copies().isEmpty());
}

TEST_F(PresetStoreTest, BrokenFileReadsEmptyAndIsKeptBeforeTheNextSave) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // In the third case the JSON is valid and "A" is usable, but the entry "B" is a number, and
    // that makes the whole file count as broken. Damage inside a preset object is milder and is
    // left to preset_from_json.
    const Case cases[] = {
        {"unparseable", "{\"A\": {\"active\": [\"da"},
        {"array", "[\"A\"]"},
        {"entry not object", R"js({"A": {"active": []}, "B": 3})js"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one folder, so the copy left by the case before has to go, or the count
        // of one below would fail.
        for (const QString& old : kept_copies()) QFile::remove(QDir(tmp.path()).filePath(old));
        write_bytes(store.path(), c.bytes);
        EXPECT_EQ(store.load(), Json::object());

        Json document = Json::object();
        document["New"] = Json::object();
        store.save(document);
        const QStringList copies = kept_copies();
        // This has to stop the test on failure, because front() on an empty list is undefined.
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(read_bytes(QDir(tmp.path()).filePath(copies.front())), c.bytes);
        EXPECT_EQ(store.load(), document);
    }
}

// A save that cannot finish must throw and leave the old presets byte for byte; an export that
// cannot finish must leave no file at its path.
TEST_F(PresetStoreTest, FailedWriteReportsAndLeavesTheOldFile) {
    Json document = Json::object();
    document["Old"] = Json::object();
    store.save(document);
    const QByteArray before = read_bytes(store.path());
    document["New"] = preset_to_json(sample_record());
    // The old document takes 15 bytes, so the limit becomes 23, far below what the sample preset
    // needs in either file. The limit stays in the child process and cannot disturb later tests.
    // The exit code tells what went wrong: 1 for a save that did not throw, 2 for such an export,
    // 3 for changed files.
    const QString export_path = QDir(tmp.path()).filePath("Film A.velmorpreset");
    // A full disk, in a child process: files may not grow past the old file's size.
    EXPECT_EXIT(
        {
            test::limit_file_size(std::uint64_t(before.size()) + 8);
            bool refused = false;
            try {
                store.save(document);
            } catch (const Error&) {
                refused = true;
            }
            bool export_refused = false;
            try {
                write_preset_export(export_path, "Film A", document["New"]);
            } catch (const Error&) {
                export_refused = true;
            }
            const bool intact = read_bytes(store.path()) == before && !QFileInfo::exists(export_path);
            std::exit(!refused ? 1 : !export_refused ? 2 : !intact ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PresetStoreTest, ExportHoldsOnePresetThatImportsUnchanged) {
    const Json preset = preset_to_json(sample_record());
    const QString path = QDir(tmp.path()).filePath("Film A.velmorpreset");
    write_preset_export(path, "Film A", preset);
    const Json imported = read_preset_import(path);
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported.begin().key(), "Film A");
    // Comparing the dumped text checks the order of the keys as well as their values.
    EXPECT_EQ(imported["Film A"].dump(2), preset.dump(2));

    // A path that cannot be read raises the same Error type as bad contents, so a caller can
    // handle both in one place.
    EXPECT_THROW(read_preset_import(tmp.path()), Error);  // a folder
    EXPECT_THROW(read_preset_import(QDir(tmp.path()).filePath("missing.velmorpreset")), Error);
}

TEST(PresetImportSummary, SaysWhatHappenedToEachName) {
    struct Case {
        const char* what;
        ImportTally tally;
        QString want;
    };
    // The tally lists names added, replaced and kept, in that order. An empty list gets no line, a
    // single name gets the singular "preset", and names keep the order and spelling they came
    // with.
    const Case cases[] = {
        {"one added", {{"Film A"}, {}, {}}, "Imported from “x.velmorpreset”:\n1 preset added: Film A"},
        {"plural and order",
         {{"C", "D"}, {"B"}, {"A", "E"}},
         "Imported from “x.velmorpreset”:\n2 presets added: C, D\n1 preset replaced: B\n2 presets kept "
         "unchanged: A, E"},
        {"all declined", {{}, {}, {"A"}}, "Imported from “x.velmorpreset”:\n1 preset kept unchanged: A"},
        {"names as typed",
         {{"Ü, \"quoted\""}, {}, {}},
         "Imported from “x.velmorpreset”:\n1 preset added: Ü, \"quoted\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(import_summary("x.velmorpreset", c.tally), c.want);
    }
}

}  // namespace
}  // namespace velmor
