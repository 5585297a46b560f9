// The crash entry written for an exception that escaped an event handler, the pieces of the
// entry a signal handler writes, and that signal path in a child process crashing inside malloc
// (tests/velmor runs the shell's own crash paths).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "blocking_fifo.h"
#include "common/error.h"
#include "diagnostics_log/crash_handler.h"
#include "diagnostics_log/diagnostics_log.h"
#include "file_bytes.h"
#include "temp_env.h"

namespace velmor {
namespace {

// Checks the log entry left by a crash from two sides. The CrashEntry tests pass ready-made
// exception pointers to log_unhandled_exception() and read the log back from a temporary support
// folder. The SignalEntry tests first take the signal path's pieces one at a time in this process,
// the time stamp and then the opening and closing of an entry. Last, they start a child that
// really crashes, and the parent judges it by how it ended and by the log it left.
template <typename E>
std::exception_ptr thrown(E error) {
    try {
        throw error;
    } catch (...) {
        return std::current_exception();
    }
}

QString log_text() {
    QFile f(log_file_path());
    // A log that cannot be opened reads as empty text, so a missing entry shows up as a failed
    // count or search in the calling test.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(CrashEntry, NamesTheExceptionAndCarriesATrace) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        const char* description;
    };
    const Case cases[] = {
        {"standard exception", thrown(std::runtime_error("boom")), "std::runtime_error: boom"},
        {"our error type", thrown(Error("PTSL Error: no session")), "velmor::Error: PTSL Error: no session"},
        {"not a std::exception", thrown(42), "int (not derived from std::exception)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new support folder per case keeps earlier entries out, which the count of exactly one
        // header below relies on.
        test::TempSupportDir support;
        log_unhandled_exception(c.error);
        const QString text = log_text();
        EXPECT_EQ(text.count("UNHANDLED EXCEPTION:"), 1);
        EXPECT_TRUE(text.contains(QString("] [ERROR] UNHANDLED EXCEPTION:\n") + c.description + "\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("Stack trace (most recent call first):\n  #0  ")) << text.toStdString();
    }
}

TEST(CrashEntry, SameExceptionIsLoggedOnce) {
    test::TempSupportDir support;
    const std::exception_ptr error = thrown(std::logic_error("once"));
    log_unhandled_exception(error);
    log_unhandled_exception(error);
    // Same type, but another exception object with another text: it must still be logged, so two
    // headers are expected from three calls.
    log_unhandled_exception(thrown(std::logic_error("a different one")));
    const QString text = log_text();
    EXPECT_EQ(text.count("UNHANDLED EXCEPTION:"), 2);
    EXPECT_EQ(text.count("std::logic_error: once"), 1);
}

TEST(SignalEntry, StampMatchesTheCalendar) {
    const auto stamp = [](std::int64_t seconds) {
        FixedText text;
        detail::append_log_stamp(seconds, text);
        return std::string(text.data(), text.size());
    };
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    // -1 needs division that rounds down: it is second 86399 of day -1, while C++ division would
    // give day 0 with a remainder of -1. 2000 is a leap year because 400 divides it and 2100 is
    // not, so 4107542399 plus one second goes from 28 February straight to 1 March.
    const Case cases[] = {
        {0, "1970-01-01 00:00:00"},
        {-1, "1969-12-31 23:59:59"},
        {951782400, "2000-02-29 00:00:00"},
        {1772355907, "2026-03-01 09:05:07"},
        {4107542399, "2100-02-28 23:59:59"},
        {4107542400, "2100-03-01 00:00:00"},
        {253402300799, "9999-12-31 23:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(stamp(c.seconds), c.text);
    }
    // Every day from 1900 to 2200, at a second that moves through the day, against Qt's calendar.
    const std::int64_t first = -2208988800, last = 7258118400;  // 1900-01-01, 2200-01-01
    for (std::int64_t day = first, n = 0; day < last; day += 86400, ++n) {
        // Day 1 is tested at 02:11:59 (7919 s), and day 11 wraps round to 00:11:49 (87109 - 86400
        // = 709 s). 7919 shares no factor with 86400, so the 109573 days of the range reach every
        // second of the day at least once.
        const std::int64_t seconds = day + (n * 7919) % 86400;
        const QString expected = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc())
                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Stops at the first mismatch, since one calendar mistake could otherwise report thousands
        // of days.
        ASSERT_EQ(stamp(seconds), expected.toStdString());
    }
}

TEST(SignalEntry, HasTheLogsFormatAndKeepsOtherEntriesOut) {
    test::TempSupportDir support;
    log("before", "info");
    const int fd = detail::begin_signal_entry(0);
    ASSERT_GE(fd, 0);
    // Another thread's entry while the crash entry is open would land inside it: it is dropped.
    std::thread([] { log("while the crash entry is written", "info"); }).join();
    ASSERT_TRUE(write_fully(fd, "UNHANDLED EXCEPTION:\nsecond line\n", 34));
    detail::end_signal_entry(fd);
    log("after", "info");

    const QList<QByteArray> lines = test::read_bytes(log_file_path()).split('\n');
    // Four physical lines plus the empty piece after the last line feed. The dropped entry would
    // make it six.
    ASSERT_EQ(lines.size(), 5) << test::read_bytes(log_file_path()).toStdString();
    const QRegularExpression entry(R"(^\[(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})\] \[([A-Z]+)\] (.*)$)");
    const auto before = entry.match(QString::fromUtf8(lines[0]));
    const auto crash = entry.match(QString::fromUtf8(lines[1]));
    ASSERT_TRUE(before.hasMatch() && crash.hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(crash.captured(2), "ERROR");
    EXPECT_EQ(crash.captured(3), "UNHANDLED EXCEPTION:");
    EXPECT_EQ(lines[2], "second line");
    EXPECT_TRUE(lines[3].endsWith("] [INFO] after"));
    // Local time as log() writes it (the two may straddle a second).
    const auto parse = [](const QString& s) { return QDateTime::fromString(s, "yyyy-MM-dd HH:mm:ss"); };
    EXPECT_LE(std::abs(parse(before.captured(1)).secsTo(parse(crash.captured(1)))), 1);
}

// The signal path in a child that crashes inside malloc: a handler that allocates never ends.
#ifdef VELMOR_CRASH_PROBE
TEST(SignalEntry, CrashInsideMallocEndsTheProcessWithOneEntry) {
    struct Case {
        const char* mode;
        int signal;
        // Null in the FIFO case, whose checks end before the description is used.
        const char* description;
        const char* folder;  // support folder under the temporary one ("" = that one itself)
        bool oversized_log;  // the log is trimmed (replaced) by an entry before the crash
        bool fifo_log;       // a FIFO has the log's name: no entry, and no blocking on it
    };
    const Case cases[] = {
        {"segv-in-malloc", SIGSEGV, "Fatal signal 11: SIGSEGV (segmentation fault)", "", false, false},
        {"abort-in-malloc", SIGABRT, "Fatal signal 6: SIGABRT (abort)", "", false, false},
        {"segv-in-malloc", SIGSEGV, "Fatal signal 11: SIGSEGV (segmentation fault)", "not yet made", false,
         false},
        {"segv-after-trim", SIGSEGV, "Fatal signal 11: SIGSEGV (segmentation fault)", "", true, false},
        {"segv-in-malloc", SIGSEGV, nullptr, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " in '" + c.folder + "'" + (c.fifo_log ? " with a FIFO log" : ""));
        QTemporaryDir tmp;
        const QString folder = *c.folder ? tmp.filePath(c.folder) : tmp.path();
        // Built by hand because VELMOR_SUPPORT_DIR is set only in the child's environment, so
        // log_file_path() in this process would not name the child's log.
        const QString log_path = folder + "/diagnostics.log";
        if (c.oversized_log) {
            QByteArray lines;
            // 2500 lines of 410 bytes are 1,025,000 bytes, over the log's limit of 1,000,000 and
            // with more than the 2000 lines that trimming keeps.
            for (int i = 0; i < 2500; ++i) lines += "old line " + QByteArray(400, 'x') + "\n";
            test::write_bytes(log_path, lines);
        }
        if (c.fifo_log) test::make_fifo(log_path);

        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMOR_SUPPORT_DIR", folder);
        // Half-hour offset from UTC, so the hand-made local time is checked for real.
        env.insert("TZ", "Asia/Kolkata");
        probe.setProcessEnvironment(env);
        // Runs in the child between fork and exec, so the deliberate crashes leave no core files
        // and the test's own limit stays as it was.
        probe.setChildProcessModifier([] {
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
        });
        const QDateTime started = QDateTime::currentDateTimeUtc();
        probe.start(VELMOR_CRASH_PROBE, {c.mode});
        ASSERT_TRUE(probe.waitForStarted(10000));
        // A handler that waits for the heap lock held by the crashed malloc shows up as this
        // timeout. The child is then killed and reaped, and the remaining cases still run.
        if (!probe.waitForFinished(10000)) {
            probe.kill();
            probe.waitForFinished();
            ADD_FAILURE() << "the crashed process did not end within 10 s";
            continue;
        }
        EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);
        // For a process ended by a signal, QProcess on Unix gives the signal number here. Writing
        // the entry must therefore not turn the crash into an ordinary exit or into another
        // signal.
        EXPECT_EQ(probe.exitCode(), c.signal);

        // Reading the log would itself block on the FIFO, so this case checks only that the child
        // ended and that the FIFO was not replaced.
        if (c.fifo_log) {
            EXPECT_TRUE(test::is_fifo(log_path));
            continue;
        }
        const QString text = QString::fromUtf8(test::read_bytes(log_path));
        EXPECT_EQ(text.count("UNHANDLED EXCEPTION:"), 1) << text.toStdString();
        const qsizetype at = text.indexOf("] [ERROR] UNHANDLED EXCEPTION:\n");
        // The match starts at the bracket closing the stamp. Before it stand "[" and 19 characters
        // of date and time, so the entry begins at at - 20 and the stamp at at - 19.
        ASSERT_GE(at, 20) << text.toStdString();
        const QString crash = text.mid(at - 20);
        EXPECT_TRUE(crash.startsWith(QString("[") + text.mid(at - 19, 19) +
                                     "] [ERROR] UNHANDLED EXCEPTION:\n" + c.description +
                                     "\nStack trace (most recent call first):\n  #0  "))
            << crash.toStdString();
        EXPECT_GE(crash.count(QRegularExpression("\n  #\\d+  ")), 3) << crash.toStdString();
        EXPECT_TRUE(crash.contains("/diagnostics_crash_probe(")) << crash.toStdString();
        EXPECT_TRUE(crash.endsWith("\n"));
        // Written in the child's local time, UTC+05:30.
        QDateTime stamp = QDateTime::fromString(text.mid(at - 19, 19), "yyyy-MM-dd HH:mm:ss");
        stamp.setTimeZone(QTimeZone::utc());  // the child's wall-clock figures, compared as such
        // 19800 s is 5 h 30 min. A child started at 10:00:00 UTC that crashes two seconds later
        // writes 15:30:02, a difference of 2; the 15 s leave room for a slow start.
        EXPECT_LE(std::abs(started.addSecs(19800).secsTo(stamp)), 15) << text.mid(at - 19, 19).toStdString();
        if (c.oversized_log) {
            EXPECT_LT(text.size(), 1000000);
            // The crash entry must directly follow the entry that trimmed the log. A handler still
            // holding the file from before the replacement would write its entry where this path
            // no longer leads.
            EXPECT_TRUE(text.contains("] [INFO] entry that trims\n["));
        }
    }
}
#endif

}  // namespace
}  // namespace velmor
