// The ptsl-standin program as scripts use it: the "serving" line, quitting after N answers,
// stopping on SIGTERM, and refusing bad command lines.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <future>
#include <thread>

#include "standin_test_support.h"

namespace velmor::standin::test {
namespace {

// Runs ptsl-standin and waits for its "serving" line; always ends the process.
class StandinProcess {
public:
    // start() returns before the program has printed or checked anything, so each test goes on to
    // wait_until_serving() or wait_for_exit(). A program that could not be started shows up there
    // as port 0 or as a failed wait.
    explicit StandinProcess(const QStringList& arguments) {
        process_.setProgram(PTSL_STANDIN_EXE);
        process_.setArguments(arguments);
        process_.start();
    }
    // Matters when a failed ASSERT leaves a test early: the program would otherwise still be
    // serving. After a successful wait_for_exit() the state is NotRunning and nothing is killed.
    ~StandinProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // The bound port from "ptsl-standin: serving <name> on 127.0.0.1:<port>", or 0.
    int wait_until_serving() {
        const QRegularExpression serving("^ptsl-standin: serving (.*) on 127\\.0\\.0\\.1:(\\d+)$");
        // At most 100 waits of 100 ms, about 10 s. It waits for a whole line rather than for some
        // bytes, because output may come in pieces and a cut line would lose port digits.
        for (int i = 0; i < 100 && !process_.canReadLine(); ++i) process_.waitForReadyRead(100);
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        const auto match = serving.match(line);
        // Kept even when the line does not match, so a failed port check can print what the
        // program said instead.
        first_line_ = line.toStdString();
        return match.hasMatch() ? match.captured(2).toInt() : 0;
    }

    // Use it once per process: QProcess also returns false for a process it already knows to have
    // finished.
    bool wait_for_exit() { return process_.waitForFinished(10000); }
    QProcess& process() { return process_; }
    const std::string& first_line() const { return first_line_; }

private:
    QProcess process_;
    std::string first_line_;
};

// Port 0 lets the system pick a free port, so tests do not collide. The real one is read back from
// the "serving" line.
QStringList args(const SessionFolder& folder, QStringList more) {
    return QStringList{"--session", QString::fromStdString(folder.session_path().string()), "--address",
                       "127.0.0.1:0"} +
           more;
}

TEST(ExecutableTest, QuitsRightAfterTheNthAnswer) {
    SessionFolder folder;
    StandinProcess standin(args(folder, {"--exit-after", "3"}));
    const int port = standin.wait_until_serving();
    ASSERT_GT(port, 0) << standin.first_line();
    EXPECT_EQ(standin.first_line(), "ptsl-standin: serving Velmor Test on 127.0.0.1:" + std::to_string(port));

    WireClient client("127.0.0.1:" + std::to_string(port));
    client.register_connection();  // answer 1
    EXPECT_TRUE(client.send(ptsl::CId_GetSessionName).status.ok());
    const WireReply third = client.send(ptsl::CId_GetClipList);
    EXPECT_TRUE(third.status.ok()) << "the Nth answer still goes out";
    EXPECT_EQ(third.body_json()["clips"].size(), 5u);
    // Request four, after registration, session name and clip list. A program that hung instead of
    // refusing would give DEADLINE_EXCEEDED after 5 s.
    EXPECT_EQ(client.send(ptsl::CId_GetSessionName, {}, 5.0).status.error_code(),
              grpc::StatusCode::UNAVAILABLE);
    ASSERT_TRUE(standin.wait_for_exit());
    EXPECT_EQ(standin.process().exitCode(), 0);
    EXPECT_EQ(standin.process().exitStatus(), QProcess::NormalExit);
    // Gone for good: a fresh connection is refused too.
    WireClient later("127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(later.call(ptsl::CId_GetPTSLVersion, "", "", 2025, 10, 5.0).status.error_code(),
              grpc::StatusCode::UNAVAILABLE);
}

TEST(ExecutableTest, StopsCleanlyOnSigterm) {
    SessionFolder folder;
    // The 60 s delay outlasts both the client's 30 s deadline and the 10 s in wait_for_exit(), so
    // a stop that waited for the call would fail the test.
    StandinProcess standin(args(folder, {"--delay", "CId_GetClipList=60000"}));
    const int port = standin.wait_until_serving();
    ASSERT_GT(port, 0) << standin.first_line();
    WireClient client("127.0.0.1:" + std::to_string(port));
    client.register_connection();
    // A call waiting out a minute-long injected delay must not hold up the stop.
    auto pending =
        std::async(std::launch::async, [&] { return client.send(ptsl::CId_GetClipList, {}, 30.0); });
    // Gives the other thread time to get its call to the service, so that the signal arrives
    // during the delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(static_cast<pid_t>(standin.process().processId()), SIGTERM);
    ASSERT_TRUE(standin.wait_for_exit());
    EXPECT_FALSE(pending.get().status.ok());
    EXPECT_EQ(standin.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(standin.process().exitCode(), 0);
    EXPECT_NE(standin.process().readAllStandardOutput().toStdString().find("ptsl-standin: stopped"),
              std::string::npos);
}

TEST(ExecutableTest, RefusesBadCommandLinesWithAClearMessage) {
    SessionFolder folder;
    const QString session = QString::fromStdString(folder.session_path().string());
    struct Case {
        const char* name;
        QStringList arguments;
        int exit_code;
        const char* message_part;
    };
    // The expected exit code is 2 when the command line itself is wrong, and 1 when it can be read
    // but serving cannot start.
    const Case cases[] = {
        {"no session", {"--address", "127.0.0.1:0"}, 2, "--session FILE is required"},
        {"unknown option", {"--session", session, "--verbose", "yes"}, 2, "unknown option --verbose"},
        {"missing value", {"--session"}, 2, "needs a value"},
        {"bad delay", {"--session", session, "--delay", "CId_Nope=5"}, 2, "unknown command"},
        {"public address", {"--session", session, "--address", "0.0.0.0:0"}, 1, "loopback"},
        {"missing session file",
         {"--session", "/nonexistent/S.json", "--address", "127.0.0.1:0"},
         1,
         "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinProcess standin(c.arguments);
        ASSERT_TRUE(standin.wait_for_exit());
        EXPECT_EQ(standin.process().exitCode(), c.exit_code);
        const std::string err = standin.process().readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.message_part), std::string::npos) << err;
        EXPECT_TRUE(err.starts_with("ptsl-standin: ")) << err;
    }
}

}  // namespace
}  // namespace velmor::standin::test
