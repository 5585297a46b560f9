// ptsl-call run as a user would, against a service written only from the wire tables.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <nlohmann/json.hpp>

#include "independent_ptsl_server.h"

namespace velmor {
namespace {

using test::IndependentPtslServer;
using Json = nlohmann::ordered_json;

struct CallResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the program to its end before reading either stream, so both texts are complete. Standard
// output and standard error stay separate, which the tests rely on.
CallResult ptsl_call(const QStringList& args) {
    QProcess process;
    process.start(PTSL_CALL_PATH, args);
    EXPECT_TRUE(process.waitForFinished(20000));
    CallResult run;
    // After a crash exitCode() is not meaningful; -1 keeps such a run from passing for one of the
    // expected codes 0, 1 or 2.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

// Standard output is the result alone, as `ptsl-call … | jq` needs: parsing all of it fails on
// anything printed before or after the JSON.
Json printed_json(const std::string& out) { return Json::parse(out); }

TEST(PtslCall, RegistersSendsAndPrintsTheResult) {
    IndependentPtslServer server;
    server.set_answer(42, {R"({"session_name":"Reel 2 ✓"})"});
    const CallResult run = ptsl_call({"--address", QString::fromStdString(server.address()), "CId_GetSessionName"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "✅ Connected! Session ID: indep-7\n");
    EXPECT_EQ(printed_json(run.out)["session_name"], "Reel 2 ✓");

    const auto seen = server.seen();
    // One run makes two calls, the registration and then the command. The first must carry no
    // session id, the second the one that the registration returned.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].command, 70u);
    EXPECT_EQ(seen[0].session_id, "");
    EXPECT_EQ(Json::parse(seen[0].body), Json::parse(R"({"company_name":"Zanthral","application_name":"Velmor"})"));
    EXPECT_EQ(seen[1].command, 42u);
    EXPECT_EQ(seen[1].session_id, "indep-7");
    EXPECT_EQ(seen[1].body, "");  // no body sent for a bodiless command
    for (const auto& s : seen) {
        EXPECT_EQ(s.version, 2025u);
        EXPECT_EQ(s.version_minor, 10u);
    }
}

// No answer is scripted here, so the server echoes each command's number. A name mapped to the
// wrong number then shows both in the printed result and in the recorded request.
TEST(PtslCall, EveryCommandReachesTheServiceByItsNumber) {
    struct Case {
        const char* name;
        const char* body;
        uint64_t number;
    };
    // A null body means that the argument is left off the command line altogether, unlike an empty
    // string.
    const Case cases[] = {
        {"CId_GetPTSLVersion", nullptr, 55},
        {"CId_GetSessionPath", nullptr, 43},
        {"CId_SaveSession", nullptr, 18},
        {"CId_CloseSession", R"({"save_on_close":false})", 17},
        {"CId_OpenSession", R"({"session_path":"/Sessions/Reel 1.ptx"})", 1},
        {"CId_GetFileLocation", R"({"file_filters":["OnTimeline_Files"],"pagination_request":{"limit":0,"offset":0}})", 16},
        {"CId_GetClipList", R"({"pagination_request":{"limit":0,"offset":0}})", 125},
        {"CId_RenameTargetClip", R"({"clip_name":"Line_01","new_name":"DX_Line_01","rename_file":true})", 63},
        {"CId_ExportSessionInfoAsText", R"({"include_track_edls":true,"output_path":"/tmp/x.txt"})", 30},
    };
    IndependentPtslServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args{"--address", QString::fromStdString(server.address()), c.name};
        if (c.body) args << c.body;
        const CallResult run = ptsl_call(args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(printed_json(run.out)["command"], c.number);
        // Each run appends its registration and then its command to the same record, so the last
        // entry belongs to the run just made.
        const auto seen = server.seen().back();
        EXPECT_EQ(seen.command, c.number);
        if (c.body) {
            // ordered_json keeps the keys in the order they were written, so comparing the dumped
            // text checks their order as well as their values. It also requires compact output
            // without spaces.
            EXPECT_EQ(seen.body, Json::parse(c.body).dump());  // same keys, same order
        }
    }
}

TEST(PtslCall, WarningsArePrintedAndErrorsFail) {
    IndependentPtslServer server;
    // The answer has an empty body and only an error document. With is_warning true the run must
    // still succeed and print a JSON result that holds the message text in a list.
    server.set_answer(63, {"", R"({"errors":[{"command_error_message":"next to a fade","is_warning":true}]})"});
    CallResult run = ptsl_call({"--address", QString::fromStdString(server.address()), "CId_RenameTargetClip",
                         R"({"clip_name":"a","new_name":"b","rename_file":true})"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(printed_json(run.out)["_ptsl_warnings"], Json::parse(R"(["next to a fade"])"));

    // The same kind of document with is_warning false turns into exit code 1.
    server.set_answer(17, {"", R"({"errors":[{"command_error_message":"No session is open","is_warning":false}]})"});
    run = ptsl_call({"--address", QString::fromStdString(server.address()), "CId_CloseSession"});
    EXPECT_EQ(run.exit_code, 1);
    // The registration line, then the refusal.
    EXPECT_EQ(run.err.rfind("✅ Connected! Session ID: indep-7\nPTSL Error: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("No session is open"), std::string::npos);
}

TEST(PtslCall, TransportFailuresAndBadUsage) {
    IndependentPtslServer server;
    // The reply is held back for 1500 ms while the client waits 0.3 s, so the deadline passes
    // about 1.2 s before an answer could come.
    server.set_answer(125, {"{}", "", 1500});
    CallResult run = ptsl_call({"--address", QString::fromStdString(server.address()), "--timeout", "0.3", "CId_GetClipList"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("DEADLINE_EXCEEDED"), std::string::npos) << run.err;

    // The test counts on nothing listening on port 1 of the loopback address, so that the
    // connection is refused.
    run = ptsl_call({"--address", "127.0.0.1:1", "CId_GetPTSLVersion"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("UNAVAILABLE"), std::string::npos) << run.err;

    struct Case {
        QStringList args;
        const char* message;
    };
    // None of these runs names an address, so the server above plays no part in them. Exit code 2
    // sets wrong usage apart from the 1 of a call that failed.
    const Case usage[] = {
        {{}, "expected COMMAND"},
        {{"CId_GetSessionName", "{not json"}, "not valid JSON"},
        {{"CId_GetSessionName", "[1]"}, "must be a JSON object"},
        {{"--timeout", "-1", "CId_GetSessionName"}, "positive number"},
        {{"--bogus", "CId_GetSessionName"}, "unknown option"},
    };
    for (const Case& c : usage) {
        SCOPED_TRACE(c.message);
        run = ptsl_call(c.args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace velmor
