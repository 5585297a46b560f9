// The crash entry written for an exception that escaped an event handler. The process-ending
// paths (terminate, fatal signals) are exercised in a child process by tests/velmor.
#include <gtest/gtest.h>

#include <QFile>

#include "common/error.h"
#include "diagnostics_log/crash_handler.h"
#include "diagnostics_log/diagnostics_log.h"
#include "temp_env.h"

namespace velmor {
namespace {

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
    log_unhandled_exception(thrown(std::logic_error("a different one")));
    const QString text = log_text();
    EXPECT_EQ(text.count("UNHANDLED EXCEPTION:"), 2);
    EXPECT_EQ(text.count("std::logic_error: once"), 1);
}

}  // namespace
}  // namespace velmor
