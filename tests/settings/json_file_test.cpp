// Settings files: silent reads, atomic writes, and no silent loss of a file we could not read.
#include "settings/json_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>

#include "blocking_fifo.h"
#include "common/error.h"
#include "file_bytes.h"
#include "file_size_limit.h"

namespace velmor {
namespace {

using test::read_bytes;
using test::write_bytes;

QStringList unreadable_copies(const QString& folder) {
    return QDir(folder).entryList({"*.unreadable-*"}, QDir::Files, QDir::Name);
}

class JsonFileTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString path() const { return tmp.filePath("presets.json"); }
};

TEST_F(JsonFileTest, ReadIsSilentForAnythingButValidJson) {
    struct Case {
        const char* name;
        std::optional<QByteArray> content;  // nullopt: no file
        bool parses;
    };
    const Case cases[] = {
        {"missing", std::nullopt, false},
        {"empty", QByteArray(""), false},
        {"truncated", QByteArray("{\"a\": [1, 2"), false},
        {"binary", QByteArray("\xff\xfe\x00\x01", 4), false},
        {"object", QByteArray("{\"b\": 1, \"a\": 2}"), true},
        {"array", QByteArray("[1, 2]"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        if (c.content) write_bytes(path(), *c.content);
        EXPECT_EQ(read_json_file(path()).has_value(), c.parses);
    }
    // Key order survives a read.
    write_bytes(path(), "{\"zeta\": 1, \"alpha\": 2, \"mid\": 3}");
    const auto read = read_json_file(path());
    ASSERT_TRUE(read);
    std::vector<std::string> keys;
    for (const auto& [k, v] : read->items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid"}));
}

TEST_F(JsonFileTest, AtomicWriteCreatesTheFolderAndReplacesWholly) {
    const QString nested = tmp.filePath("a/b/undo_state.json");
    write_text_atomically(nested, "first, longer content\n");
    write_text_atomically(nested, "second");
    EXPECT_EQ(read_bytes(nested), "second");
    // No temporary file is left behind.
    EXPECT_EQ(QDir(tmp.filePath("a/b")).entryList(QDir::Files), QStringList{"undo_state.json"});
}

TEST_F(JsonFileTest, WriteFailureThrowsAndLeavesNothingHalfWritten) {
    write_bytes(tmp.filePath("blocker"), "a regular file where a folder should be");
    EXPECT_THROW(write_text_atomically(tmp.filePath("blocker/sub/x.json"), "{}"), Error);

    // A folder in the file's place: the rename cannot replace it.
    QDir().mkpath(tmp.filePath("taken.json/inner"));
    try {
        write_text_atomically(tmp.filePath("taken.json"), "{}");
        FAIL() << "expected velmor::Error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("taken.json"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(QFileInfo(tmp.filePath("taken.json")).isDir());
}

// A full disk, in a child process where files may not grow past a few bytes more than the old
// file: the write is refused and the old file stays whole, with no temporary file left beside it.
TEST_F(JsonFileTest, FullDiskLeavesTheOldFileWhole) {
    const QByteArray before = "{\"kept\": true}\n";
    write_text_atomically(path(), before);
    const QByteArray longer(4096, 'x');
    EXPECT_EXIT(
        {
            test::limit_file_size(std::uint64_t(before.size()) + 8);
            bool refused = false;
            try {
                write_text_atomically(path(), longer);
            } catch (const Error&) {
                refused = true;
            }
            const bool intact = read_bytes(path()) == before &&
                                QDir(tmp.path()).entryList(QDir::Files) == QStringList{"presets.json"};
            std::exit(!refused ? 1 : !intact ? 2 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(JsonFileTest, UnparseableFileIsKeptBesideBeforeOverwrite) {
    const QByteArray broken = "{\"presets\": {\"My conv\": [\"date\", ";  // cut off mid-write by someone
    write_bytes(path(), broken);
    write_settings_file(path(), "{\"presets\": {}}");

    EXPECT_EQ(read_bytes(path()), "{\"presets\": {}}");
    const QStringList copies = unreadable_copies(tmp.path());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(QRegularExpression("^presets\\.json\\.unreadable-\\d{8}-\\d{6}$").match(copies[0]).hasMatch())
        << copies[0].toStdString();
    EXPECT_EQ(read_bytes(tmp.filePath(copies[0])), broken);

    // A second broken file within the same second gets its own copy, not the first one's name.
    write_bytes(path(), "also broken");
    write_settings_file(path(), "{}");
    EXPECT_EQ(unreadable_copies(tmp.path()).size(), 2);
}

TEST_F(JsonFileTest, ReadableOrMissingFileIsNotCopied) {
    write_settings_file(path(), "{\"v\": 1}");  // missing before
    write_settings_file(path(), "{\"v\": 2}");  // valid before
    EXPECT_TRUE(unreadable_copies(tmp.path()).isEmpty());
    EXPECT_EQ(read_bytes(path()), "{\"v\": 2}");
}

TEST_F(JsonFileTest, FifoIsNeitherReadNorReplaced) {
    // Opening a FIFO blocks until someone opens its other end; a settings file must never do that.
    test::make_fifo(path());
    std::optional<Json> read;
    std::string write_error;
    const bool prompt = test::finishes_within(path(), std::chrono::seconds(5), [&] {
        read = read_json_file(path());
        try {
            write_settings_file(path(), "{}");
        } catch (const Error& e) {
            write_error = e.what();
        }
    });
    EXPECT_TRUE(prompt) << "blocked on a FIFO";
    EXPECT_FALSE(read);
    EXPECT_NE(write_error.find("presets.json: it is not a regular file"), std::string::npos) << write_error;
    EXPECT_TRUE(test::is_fifo(path()));
    EXPECT_TRUE(unreadable_copies(tmp.path()).isEmpty());
}

TEST_F(JsonFileTest, SymbolicLinkToARegularFileIsReadAndWrittenThrough) {
    const QString target = tmp.filePath("real.json");
    write_bytes(target, "{\"v\": 1}");
    ASSERT_TRUE(QFile::link(target, path()));
    ASSERT_TRUE(read_json_file(path()));
    write_settings_file(path(), "{\"v\": 2}");
    EXPECT_EQ(read_bytes(target), "{\"v\": 2}");
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
}

}  // namespace
}  // namespace velmor
