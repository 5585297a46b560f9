// The diagnostics log: entry format, trimming, folder handling, failure silence and threads.
#include "diagnostics_log/diagnostics_log.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <thread>
#include <vector>

#include "blocking_fifo.h"
#include "file_bytes.h"
#include "temp_env.h"

namespace velmor {
namespace {

using test::read_bytes;
using test::write_bytes;

// Physical lines of the log, without their line feeds.
QList<QByteArray> log_lines() {
    QByteArray data = read_bytes(log_file_path());
    if (data.endsWith('\n')) data.chop(1);
    return data.isEmpty() ? QList<QByteArray>{} : data.split('\n');
}

const QRegularExpression kEntry(R"(^\[(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})\] \[([A-Z]+)\] (.*)$)");

class LogTest : public ::testing::Test {
protected:
    test::TempSupportDir support;
};

TEST_F(LogTest, EntryFormatInLocalTime) {
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    log(QStringLiteral("Connected to Pro Tools — session “Reel 1”"), "info");
    log("Pro Tools not running", "warning");
    log(std::string("Export failed"), "error");
    log("custom level", "debug");
    log("default level");
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    struct Case {
        const char* level;
        const char* message;
    };
    const Case expected[] = {
        {"INFO", "Connected to Pro Tools — session “Reel 1”"},
        {"WARNING", "Pro Tools not running"},
        {"ERROR", "Export failed"},
        {"DEBUG", "custom level"},
        {"INFO", "default level"},
    };
    const QList<QByteArray> lines = log_lines();
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].message);
        const auto m = kEntry.match(QString::fromUtf8(lines[int(i)]));
        ASSERT_TRUE(m.hasMatch()) << lines[int(i)].toStdString();
        const QDateTime stamp = QDateTime::fromString(m.captured(1), "yyyy-MM-dd HH:mm:ss");
        EXPECT_TRUE(stamp.isValid());
        EXPECT_GE(stamp, before.addMSecs(-before.time().msec()));
        EXPECT_LE(stamp, after);
        EXPECT_EQ(m.captured(2), expected[i].level);
        EXPECT_EQ(m.captured(3), QString::fromUtf8(expected[i].message));
    }
    EXPECT_TRUE(read_bytes(log_file_path()).endsWith('\n'));
}

TEST_F(LogTest, MultiLineMessageIsWrittenUnchanged) {
    log("UNHANDLED EXCEPTION:\nline two\n  indented three", "error");
    const QByteArray data = read_bytes(log_file_path());
    EXPECT_TRUE(data.endsWith("] [ERROR] UNHANDLED EXCEPTION:\nline two\n  indented three\n"))
        << data.toStdString();
}

TEST_F(LogTest, LaunchLine) {
    log_startup(APP_VERSION);
    const QList<QByteArray> lines = log_lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("] [INFO] === Velmor v1.0.0 launched ===")) << lines[0].toStdString();
}

// Builds a log of `count` lines of exactly `width` bytes each (line feed included), numbered
// so the kept part can be identified.
QByteArray numbered_lines(int count, int width) {
    QByteArray out;
    out.reserve(qsizetype(count) * width);
    for (int i = 0; i < count; ++i) {
        QByteArray line = "line " + QByteArray::number(i) + " ";
        line += QByteArray(width - 1 - line.size(), 'x');
        out += line + '\n';
    }
    return out;
}

TEST_F(LogTest, TrimmingEdges) {
    struct Case {
        const char* name;
        int lines;
        int width;
        int expected_lines;  // after one new entry
        int first_kept;      // number of the first old line still there
    };
    const Case cases[] = {
        // 2500 × 401 = 1002500 bytes: over the limit with more than 2000 lines.
        {"over the limit, many lines", 2500, 401, MAX_LINES + 1, 500},
        // 2500 × 400 = 1000000 bytes exactly: not read at all.
        {"exactly the limit", 2500, 400, 2501, 0},
        // 1000 × 1001 = 1001000 bytes: over the limit but only 1000 lines.
        {"over the limit, few lines", 1000, 1001, 1001, 0},
        // 2000 × 501 = 1002000 bytes: exactly MAX_LINES lines are all kept.
        {"over the limit, exactly 2000 lines", 2000, 501, 2001, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray old = numbered_lines(c.lines, c.width);
        write_bytes(log_file_path(), old);
        log("after trim", "info");

        const QList<QByteArray> lines = log_lines();
        ASSERT_EQ(lines.size(), c.expected_lines);
        EXPECT_TRUE(lines.front().startsWith("line " + QByteArray::number(c.first_kept) + " "));
        EXPECT_TRUE(lines.back().endsWith("] [INFO] after trim"));
        // The kept lines are byte-for-byte the old ones.
        EXPECT_EQ(lines[lines.size() - 2], old.split('\n')[c.lines - 1]);
    }
}

TEST_F(LogTest, TrimmingReplacesUndecodableBytesAndHandlesAMissingFinalLineFeed) {
    QByteArray old = numbered_lines(2100, 480);  // 1008000 bytes
    old.chop(1);                                 // a torn last write: no final line feed
    old[old.size() - 10] = '\xff';
    write_bytes(log_file_path(), old);
    log("next", "info");

    const QList<QByteArray> lines = log_lines();
    // The torn last line and the new entry share a physical line, as plain appending gives.
    ASSERT_EQ(lines.size(), MAX_LINES);
    EXPECT_TRUE(lines.front().startsWith("line 100 "));
    EXPECT_TRUE(lines.back().contains("\xEF\xBF\xBD"));
    EXPECT_TRUE(lines.back().endsWith("] [INFO] next"));
}

TEST(LogFolder, MissingFolderIsCreated) {
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("Application Support/Velmor");
    test::ScopedEnv env("VELMOR_SUPPORT_DIR", folder.toUtf8());
    log("first entry", "info");
    EXPECT_EQ(log_file_path(), folder + "/diagnostics.log");
    EXPECT_TRUE(read_bytes(folder + "/diagnostics.log").endsWith("] [INFO] first entry\n"));
}

TEST(LogFolder, UnwritableFolderIsSilent) {
    // Root ignores permissions, so the folder is made impossible instead: a regular file sits
    // where a parent folder should be.
    QTemporaryDir tmp;
    write_bytes(tmp.filePath("not-a-folder"), "x");
    test::ScopedEnv env("VELMOR_SUPPORT_DIR", tmp.filePath("not-a-folder/Velmor").toUtf8());
    EXPECT_NO_THROW(log("lost", "error"));
    EXPECT_NO_THROW(log_startup("1.0.0"));
    EXPECT_EQ(read_log_text(), "(no diagnostics recorded yet)");
}

TEST_F(LogTest, ReadLogText) {
    EXPECT_EQ(read_log_text(), "(no diagnostics recorded yet)");
    write_bytes(log_file_path(), "[2026-03-01 09:05:07] [INFO] caf\xc3\xa9 \xff\xfe end\n");
    EXPECT_EQ(read_log_text(), QString::fromUtf8("[2026-03-01 09:05:07] [INFO] café \uFFFD\uFFFD end\n"));
}

TEST_F(LogTest, FifoInTheLogsPlaceIsNeverOpenedForGood) {
    // Opening a FIFO blocks until someone opens its other end: logging would hang for ever.
    test::make_fifo(log_file_path());
    QString text;
    const bool prompt = test::finishes_within(log_file_path(), std::chrono::seconds(5), [&] {
        log("lost quietly", "warning");
        log_startup("1.0.0");
        text = read_log_text();
    });
    EXPECT_TRUE(prompt) << "logging blocked on a FIFO";
    EXPECT_EQ(text, "(no diagnostics recorded yet)");
    EXPECT_TRUE(test::is_fifo(log_file_path()));
}

TEST_F(LogTest, ConcurrentEntriesStayWhole) {
    constexpr int kThreads = 8;
    constexpr int kEach = 150;
    // Start near the trim limit so some entries also trim while others append.
    write_bytes(log_file_path(), numbered_lines(2300, 434));  // 998200 bytes
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                log(QStringLiteral("thread %1 entry %2 ").arg(t).arg(i) + QString(40, QChar('y')), "info");
        });
    }
    for (auto& th : threads) th.join();

    const QList<QByteArray> lines = log_lines();
    // The log crossed the limit once: old lines were dropped from the front, no entry was.
    EXPECT_LT(lines.size(), 2300 + kThreads * kEach);
    const QRegularExpression whole(R"(^(line \d+ x+|\[[-\d :]{19}\] \[INFO\] (thread \d entry \d+) y{40})$)");
    QSet<QString> seen;
    int entries = 0;
    for (const QByteArray& line : lines) {
        const auto m = whole.match(QString::fromUtf8(line));
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        if (line.startsWith('[')) {
            ++entries;
            seen.insert(m.captured(2));
        }
    }
    EXPECT_EQ(seen.size(), kThreads * kEach);
    EXPECT_EQ(entries, kThreads * kEach);
}

}  // namespace
}  // namespace velmor
