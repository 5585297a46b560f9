// Velmor's own PTSLClient against the stand-in: the forms the program relies on, end to end.
#include "ptsl_client/ptsl_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "private_loopback.h"
#include "standin_test_support.h"

namespace velmor::standin::test {
namespace {

class PTSLClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.start(folder_.session_path().string(), velmor::test::private_loopback_host() + ":0");
        client_ = std::make_unique<PTSLClient>(server_.address());
        client_->connect(5.0);
    }
    SessionFolder folder_;
    StandinServer server_;
    std::unique_ptr<PTSLClient> client_;
};

TEST_F(PTSLClientTest, SendsTheVersionAndSessionIdInEveryHeader) {
    client_->send_command("CId_GetSessionName");
    const auto log = server_.recent_requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].command, 70);
    EXPECT_EQ(log[0].session_id, "");
    EXPECT_EQ(log[1].session_id, client_->session_id());
    for (const RequestRecord& r : log) {
        EXPECT_EQ(r.version, 2025);
        EXPECT_EQ(r.version_minor, 10);
    }
    EXPECT_EQ(log[1].body, "") << "an empty body is not sent";
}

TEST_F(PTSLClientTest, RenameRefusedNextToAFadeComesBackAsWarnings) {
    const Json result = client_->send_command(
        "CId_RenameTargetClip", {{"clip_name", "Music_A"}, {"new_name", "M"}, {"rename_file", true}});
    ASSERT_TRUE(result.contains("_ptsl_warnings"));
    EXPECT_NE(result["_ptsl_warnings"][0].get<std::string>().find("adjacent to a fade"), std::string::npos);
}

TEST_F(PTSLClientTest, ATakenNameFailsWithAlreadyExists) {
    try {
        client_->send_command(
            "CId_RenameTargetClip",
            {{"clip_name", "Dx_Line_01"}, {"new_name", "Dx_Line_02"}, {"rename_file", true}});
        ADD_FAILURE() << "renamed";
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_TRUE(text.starts_with("PTSL Error: ")) << text;
        EXPECT_NE(text.find("already exists"), std::string::npos) << text;
    }
}

TEST_F(PTSLClientTest, MediaEnumerationAndSessionPath) {
    const Json files = client_->send_command(
        "CId_GetFileLocation",
        {{"file_filters", {"OnTimeline_Files"}}, {"pagination_request", {{"limit", 0}, {"offset", 0}}}},
        120.0);
    EXPECT_EQ(files["file_locations"].size(), 5u);
    const Json clips = client_->send_command("CId_GetClipList",
                                             {{"pagination_request", {{"limit", 0}, {"offset", 0}}}}, 120.0);
    EXPECT_EQ(clips["clips"].size(), 5u);
    EXPECT_EQ(client_->send_command("CId_GetSessionPath")["session_path"]["path"],
              folder_.session_path().string());
}

// The commands of the request log, by number.
std::vector<int> commands_of(const std::vector<RequestRecord>& log) {
    std::vector<int> commands;
    for (const RequestRecord& r : log) commands.push_back(r.command);
    return commands;
}

constexpr int kRegister = 70, kSessionName = 42;

// Sends the command and, should it meet the channel's old connection to the stopped server
// ("UNAVAILABLE: Broken pipe", never seen by the new one), sends it again: the restart is what
// these tests are about, not how quickly gRPC notices the connection went.
Json send_past_stale_connection(PTSLClient& client, const std::string& command, double timeout_s = 10.0) {
    for (int attempt = 1;; ++attempt) {
        try {
            return client.send_command(command, Json::object(), timeout_s);
        } catch (const std::exception& e) {
            if (attempt == 5 || std::string_view(e.what()).find("UNAVAILABLE") == std::string_view::npos) throw;
        }
    }
}

// Pro Tools restarted between two commands (quicker than the supervision step notices): it knows
// the client's session id no more, and the client registers again and sends the command once
// more, unseen by its caller.
TEST_F(PTSLClientTest, RegistersAgainWhenProToolsRestarted) {
    const std::string old_id = client_->session_id();
    const std::string address = server_.address();
    server_.stop();
    StandinServer restarted;
    restarted.start(folder_.session_path().string(), address);

    EXPECT_EQ(send_past_stale_connection(*client_, "CId_GetSessionName")["session_name"], "Velmor Test");
    const auto log = restarted.recent_requests();
    ASSERT_EQ(commands_of(log), (std::vector<int>{kSessionName, kRegister, kSessionName}));
    EXPECT_EQ(log[0].session_id, old_id);
    EXPECT_EQ(log[1].session_id, "");
    EXPECT_NE(client_->session_id(), old_id);
    EXPECT_EQ(log[2].session_id, client_->session_id());

    // Several threads meeting the restart at once register once between them.
    const std::string second_id = client_->session_id();
    restarted.stop();
    StandinServer again;
    again.start(folder_.session_path().string(), address);
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            if (send_past_stale_connection(*client_, "CId_GetSessionName").contains("session_name"))
                ++answered;
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(answered, 4);
    const std::vector<int> commands = commands_of(again.recent_requests());
    EXPECT_EQ(std::count(commands.begin(), commands.end(), kRegister), 1);
    EXPECT_NE(client_->session_id(), second_id);
}

// A "not registered" answer that persists fails after one fresh registration, with Pro Tools'
// text; the command is not sent a third time.
TEST(PTSLClientRegistration, PersistingNotRegisteredFailsAfterOneRetry) {
    SessionFolder folder;
    StandinServer server;
    FaultOptions faults;
    add_not_registered_option(faults, "CId_GetSessionName");
    const int port = server.start(folder.session_path().string(), "127.0.0.1:0", faults);
    PTSLClient client("127.0.0.1:" + std::to_string(port));
    client.connect(5.0);
    try {
        client.send_command("CId_GetSessionName");
        ADD_FAILURE() << "succeeded";
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_TRUE(text.starts_with("PTSL Error: ")) << text;
        EXPECT_NE(text.find("NotRegistered"), std::string::npos) << text;
    }
    EXPECT_EQ(commands_of(server.recent_requests()),
              (std::vector<int>{kRegister, kSessionName, kRegister, kSessionName}));
    // Other commands are untouched.
    EXPECT_EQ(client.send_command("CId_GetSessionPath")["session_path"]["path"],
              folder.session_path().string());
}

}  // namespace
}  // namespace velmor::standin::test
