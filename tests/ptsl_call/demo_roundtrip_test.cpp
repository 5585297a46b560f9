// The demo as a user runs it: the demo session served by the real ptsl-standin executable, and
// ptsl-call talking to it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "make_demo_session/demo_session.h"

namespace velmor {
namespace {

using Json = nlohmann::ordered_json;

class StandinProcess {
public:
    explicit StandinProcess(const QString& session) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(PTSL_STANDIN_PATH, {"--session", session, "--address", "127.0.0.1:0"});
        // It prints "ptsl-standin: serving <name> on <host:port>" once it listens.
        const QRegularExpression serving("serving (.*) on (\\S+)");
        QString seen;
        while (process_.waitForReadyRead(10000)) {
            seen += QString::fromUtf8(process_.readAll());
            const auto match = serving.match(seen);
            if (match.hasMatch()) {
                address_ = match.captured(2);
                break;
            }
        }
        EXPECT_FALSE(address_.isEmpty()) << seen.toStdString();
    }
    ~StandinProcess() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(2000);
    }
    QString address() const { return address_; }

private:
    QProcess process_;
    QString address_;
};

struct Output {
    int exit_code = -1;
    std::string out;
    std::string err;
};

Output ptsl_call(const QString& address, const QStringList& args) {
    QProcess process;
    process.start(PTSL_CALL_PATH, QStringList{"--address", address} + args);
    EXPECT_TRUE(process.waitForFinished(20000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

// Standard output is the result alone; the registration line goes to standard error.
Json printed_json(const std::string& out) { return Json::parse(out); }

TEST(DemoRoundTrip, PtslCallTalksToTheStandinServingTheDemo) {
    QTemporaryDir dir;
    const auto demo = demo::make_demo_session(dir.filePath("demo"));
    StandinProcess standin(demo.session_file);
    ASSERT_FALSE(standin.address().isEmpty());

    Output run = ptsl_call(standin.address(), {"CId_GetSessionName"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.rfind("✅ Connected! Session ID: ", 0), 0u) << run.err;
    EXPECT_EQ(printed_json(run.out)["session_name"], "Velmor Demo");

    // Every channel file of the stereo music clip is its own clip-list entry.
    run = ptsl_call(standin.address(), {"CId_GetClipList", R"({"pagination_request": {"limit": 0, "offset": 0}})"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> names;
    const Json clips = printed_json(run.out)["clips"];
    for (const auto& clip : clips) names.push_back(clip["clip_full_name"]);
    EXPECT_NE(std::find(names.begin(), names.end(), "Music_A.L"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Music_A.R"), names.end());

    // Pro Tools refuses to rename a clip next to a fade: a warning, not an error.
    run = ptsl_call(standin.address(),
                    {"CId_RenameTargetClip", R"({"clip_name": "Music_A", "new_name": "Score_A", "rename_file": true})"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(printed_json(run.out).contains("_ptsl_warnings")) << run.out;

    run = ptsl_call(standin.address(), {"CId_RenameTargetClip", R"({"clip_name": "Nope", "new_name": "X"})"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("\nPTSL Error: "), std::string::npos) << run.err;  // after the registration line
}

}  // namespace
}  // namespace velmor
