// Whole-process behaviour of the shell, run in a child (velmor_shell_probe): one crash gives one
// log entry and the process still ends abnormally; declining the agreement ends start-up with
// code 0 and no main window; accepting records it and opens the main window; a FIFO where a
// file is expected never hangs start-up; a second Velmor says so and brings nothing else up; a
// refused delivery_specs.json is logged at start-up.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/single_instance.h"

namespace {

// A loopback port with nothing listening: bound to port 0 to get a free one, then released.
int closed_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

struct ProbeRun {
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = -1;
    QString out;
    QString err;
};

class ShellProcessTest : public ::testing::Test {
protected:
    QTemporaryDir support;

    ProbeRun run_probe(const QString& mode, const QStringList& extra_env = {}) {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMOR_SUPPORT_DIR", support.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELMOR_PTSL_ADDRESS", QString("127.0.0.1:%1").arg(closed_loopback_port()));
        for (const char* name : {"GRPC_VERBOSITY", "GRPC_TRACE", "GRPC_ENABLE_FORK_SUPPORT"})
            env.remove(name);
        for (const QString& kv : extra_env) env.insert(kv.section('=', 0, 0), kv.section('=', 1));
        probe.setProcessEnvironment(env);
        // Crashing on purpose must not leave core files behind.
        probe.setChildProcessModifier([] {
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
        });
        probe.start(VELMOR_SHELL_PROBE, {mode});
        EXPECT_TRUE(probe.waitForStarted(10000));
        EXPECT_TRUE(probe.waitForFinished(60000)) << "probe did not finish: " << mode.toStdString();
        return {probe.exitStatus(), probe.exitCode(), QString::fromUtf8(probe.readAllStandardOutput()),
                QString::fromUtf8(probe.readAllStandardError())};
    }

    QString log_text() const {
        QFile f(support.filePath("diagnostics.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Entries of the log as "[LEVEL] message", oldest first (an entry may span several lines).
    QStringList entries() const {
        static const QRegularExpression start(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] (\[[A-Z]+\] .*)$)");
        QStringList out;
        for (const QString& line : log_text().split('\n')) {
            const auto m = start.match(line);
            if (m.hasMatch())
                out << m.captured(1);
            else if (!out.isEmpty() && !line.isEmpty())
                out.last() += "\n" + line;
        }
        return out;
    }
};

TEST_F(ShellProcessTest, OneCrashGivesOneEntryAndTheProcessStillEndsAbnormally) {
    struct Case {
        const char* mode;
        const char* description;
    };
    const Case cases[] = {
        {"crash-event", "std::runtime_error: probe: failure in an event handler"},
        {"crash-main", "std::runtime_error: probe: failure in main"},
        {"crash-segv", "Fatal signal 11: SIGSEGV (segmentation fault)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QFile::remove(support.filePath("diagnostics.log"));
        const ProbeRun run = run_probe(c.mode);
        EXPECT_EQ(run.status, QProcess::CrashExit) << run.err.toStdString();

        const QString text = log_text();
        EXPECT_EQ(text.count("UNHANDLED EXCEPTION:"), 1) << text.toStdString();
        const QStringList all = entries();
        ASSERT_EQ(all.size(), 1) << text.toStdString();
        EXPECT_TRUE(all[0].startsWith(QString("[ERROR] UNHANDLED EXCEPTION:\n") + c.description + "\n"))
            << all[0].toStdString();
        // A real trace: several frames, and the probe's own code named among them.
        EXPECT_TRUE(all[0].contains("Stack trace (most recent call first):\n  #0  "));
        EXPECT_GE(all[0].count(QRegularExpression("\n  #\\d+  ")), 3);
        EXPECT_TRUE(all[0].contains("velmor_shell_probe")) << all[0].toStdString();
    }
}

TEST_F(ShellProcessTest, UncaughtExceptionStillReachesTheRuntimesOwnHandler) {
    // The handler that was in place before ours still runs after the entry is written.
    const ProbeRun run = run_probe("crash-main");
    EXPECT_TRUE(run.err.contains("terminate called after throwing an instance of 'std::runtime_error'"))
        << run.err.toStdString();
}

TEST_F(ShellProcessTest, DecliningEndsWithCodeZeroAndNoMainWindow) {
    const ProbeRun run = run_probe("startup-decline");
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains("MAIN WINDOW SHOWN"));
    const QStringList all = entries();
    ASSERT_GE(all.size(), 2);
    EXPECT_EQ(all.mid(all.size() - 2),
              (QStringList{"[INFO] === Velmor v1.0.0 launched ===",
                           QString::fromUtf8("[WARNING] EULA declined — exiting.")}));
    EXPECT_FALSE(QFile::exists(support.filePath("eula.json")));
}

TEST_F(ShellProcessTest, AcceptingRecordsItOpensTheMainWindowAndIsNotAskedAgain) {
    const ProbeRun first = run_probe("startup-accept");
    EXPECT_EQ(first.status, QProcess::NormalExit);
    EXPECT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains("MAIN WINDOW SHOWN")) << first.out.toStdString();
    EXPECT_TRUE(QFile::exists(support.filePath("eula.json")));
    QStringList all = entries();
    ASSERT_GE(all.size(), 2);
    EXPECT_EQ(all[0], "[INFO] === Velmor v1.0.0 launched ===");
    EXPECT_EQ(all[1], "[INFO] EULA accepted.");

    // Second launch: the record is valid, so nothing about the agreement is shown or logged.
    const ProbeRun second = run_probe("startup-accept");
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains("MAIN WINDOW SHOWN"));
    all = entries();
    const int second_launch = int(all.lastIndexOf("[INFO] === Velmor v1.0.0 launched ==="));
    ASSERT_GT(second_launch, 0);
    for (const QString& entry : all.mid(second_launch))
        EXPECT_FALSE(entry.contains("EULA")) << entry.toStdString();
}

// The user's delivery specs are read at start-up: a refused file is logged with its path and left
// as it was, and the program starts as usual.
TEST_F(ShellProcessTest, ARefusedDeliverySpecsFileIsLoggedAtStartUpAndLeftAlone) {
    const QByteArray specs = R"({"netflix": {"tp_max": -1}})";
    QFile file(support.filePath("delivery_specs.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(specs) == specs.size());
    file.close();
    const ProbeRun run = run_probe("startup-accept");
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("MAIN WINDOW SHOWN"));
    EXPECT_TRUE(
        entries().contains("[WARNING] delivery_specs.json refused: standard \"netflix\" clashes with the "
                           "built-in standard \"Netflix\" "
                           "(keys and short codes must all differ, letter case ignored) (" +
                           support.filePath("delivery_specs.json") + ")"))
        << log_text().toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), specs);
}

TEST_F(ShellProcessTest, FifoInPlaceOfTheRecordOrTheLogDoesNotHangStartUp) {
    // Opening a FIFO blocks until someone opens its other end. The agreement is then asked again
    // (its record cannot be read or replaced) and the log stays silent; start-up goes on.
    struct Case {
        const char* fifo;
        const char* logged;  // an entry expected in the log ("" = none: the log is the FIFO)
    };
    const Case cases[] = {
        {"eula.json",
         "[WARNING] Could not record the agreement (it will be asked for again at the next start): "},
        {"diagnostics.log", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fifo);
        for (const char* name : {"eula.json", "diagnostics.log"}) QFile::remove(support.filePath(name));
        const QString fifo = support.filePath(c.fifo);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);

        const ProbeRun run = run_probe("startup-accept");
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains("MAIN WINDOW SHOWN")) << run.out.toStdString();
        struct stat info {};
        EXPECT_TRUE(::lstat(QFile::encodeName(fifo).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
        if (*c.logged) {
            const QStringList all = entries();
            EXPECT_TRUE(all.contains("[INFO] EULA accepted.")) << log_text().toStdString();
            EXPECT_EQ(all.filter(c.logged).size(), 1) << log_text().toStdString();
        }
    }
}

TEST_F(ShellProcessTest, ASecondVelmorSaysSoAndBringsNothingElseUp) {
    {
        // This process plays the Velmor already running.
        const velmor::InstanceLock running(support.path());
        ASSERT_EQ(running.state(), velmor::InstanceLock::State::Held);
        const ProbeRun second = run_probe("startup-accept");
        EXPECT_EQ(second.status, QProcess::NormalExit);
        EXPECT_EQ(second.code, 0) << second.err.toStdString();
        EXPECT_TRUE(second.out.contains(
            "MESSAGE BOX: Velmor\nVelmor is already running.\nOnly one Velmor can run at a time, because "
            "both would work on the same rename record. Switch to the Velmor window that is open, or quit it "
            "before starting Velmor again.\n"))
            << second.out.toStdString();
        // Neither the agreement nor the main window came up.
        EXPECT_FALSE(second.out.contains("MAIN WINDOW SHOWN"));
        EXPECT_FALSE(QFile::exists(support.filePath("eula.json")));
        const QStringList all = entries();
        ASSERT_GE(all.size(), 2);
        EXPECT_EQ(all.mid(all.size() - 2),
                  (QStringList{"[INFO] === Velmor v1.0.0 launched ===",
                               QString::fromUtf8("[WARNING] Velmor is already running — exiting.")}));
    }
    // Once the first one has gone, Velmor starts as ever.
    const ProbeRun alone = run_probe("startup-accept");
    EXPECT_EQ(alone.code, 0) << alone.err.toStdString();
    EXPECT_TRUE(alone.out.contains("MAIN WINDOW SHOWN")) << alone.out.toStdString();
    EXPECT_FALSE(alone.out.contains("MESSAGE BOX"));
}

TEST_F(ShellProcessTest, GrpcDefaultsApplyAtStartupButAnExistingSettingWins) {
    const ProbeRun quiet = run_probe("startup-accept");
    EXPECT_TRUE(quiet.out.contains("GRPC_VERBOSITY=NONE\nGRPC_TRACE=\nGRPC_ENABLE_FORK_SUPPORT=1\n"))
        << quiet.out.toStdString();
    const ProbeRun chatty = run_probe("startup-accept", {"GRPC_VERBOSITY=DEBUG"});
    EXPECT_TRUE(chatty.out.contains("GRPC_VERBOSITY=DEBUG\n")) << chatty.out.toStdString();
}

}  // namespace
