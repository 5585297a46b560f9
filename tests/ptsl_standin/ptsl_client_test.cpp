// Velmor's own PTSLClient against the stand-in: the forms the program relies on, end to end.
#include "ptsl_client/ptsl_client.h"

#include <gtest/gtest.h>

#include "standin_test_support.h"

namespace velmor::standin::test {
namespace {

class PTSLClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        const int port = server_.start(folder_.session_path().string());
        client_ = std::make_unique<PTSLClient>("127.0.0.1:" + std::to_string(port));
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

}  // namespace
}  // namespace velmor::standin::test
