// Registration, session ids in the header, and the request log that lets tests see the header.
#include <gtest/gtest.h>

#include <set>

#include "standin_test_support.h"

namespace velmor::standin::test {
namespace {

// The client is created here but not registered, because registering is what these tests examine:
// each test decides for itself which session id goes into the header. The client is declared last
// and so destroyed first, before the server and the folder it depends on.
class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        const int port = server_.start(folder_.session_path().string());
        client_ = std::make_unique<WireClient>("127.0.0.1:" + std::to_string(port));
    }
    SessionFolder folder_;
    StandinServer server_;
    std::unique_ptr<WireClient> client_;
};

TEST_F(RegistrationTest, HandsOutFreshIdsThatLaterRequestsMustCarry) {
    std::set<std::string> ids;
    for (int i = 0; i < 5; ++i) ids.insert(client_->register_connection());
    // The set drops duplicates, so a size of 5 means that all five ids differ. The loop below then
    // uses each one, which shows that a later registration does not cancel an earlier one.
    EXPECT_EQ(ids.size(), 5u);
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        const WireReply r = client_->call(ptsl::CId_GetSessionName, "", id);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.body_json()["session_name"], "Velmor Test");
    }
}

TEST_F(RegistrationTest, RefusesRequestsWithoutARegisteredId) {
    struct Case {
        const char* name;
        std::string session_id;
        const char* message_part;
    };
    const Case cases[] = {
        {"no id", "", "register with CId_RegisterConnection first"},
        {"made-up id", "0000-not-registered", "Unknown session_id \"0000-not-registered\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WireReply r = client_->call(ptsl::CId_GetSessionName, "", c.session_id);
        // A refusal is an ordinary reply carrying an error, not a failed gRPC call, so the
        // transport status has to be checked apart from the error.
        ASSERT_TRUE(r.status.ok());
        EXPECT_TRUE(r.is_error());
        EXPECT_NE(r.message().find(c.message_part), std::string::npos) << r.message();
        EXPECT_EQ(r.body, "");
        // The version query is the liveness check and needs no registration.
        EXPECT_EQ(client_->call(ptsl::CId_GetPTSLVersion, "", c.session_id).body_json(),
                  (Json{{"version", 2025}}));
    }
}

TEST_F(RegistrationTest, RegistrationNeedsCompanyAndApplicationNames) {
    struct Case {
        const char* body;
        const char* missing;
    };
    // An empty name or one that is not a text counts as missing. With both names absent, the
    // message has to mention company_name.
    const Case cases[] = {
        {"", "company_name"},
        {R"({"company_name": "Zanthral"})", "application_name"},
        {R"({"application_name": "Velmor"})", "company_name"},
        {R"({"company_name": "", "application_name": "Velmor"})", "company_name"},
        {R"({"company_name": 1, "application_name": "Velmor"})", "company_name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const WireReply r = client_->call(ptsl::CId_RegisterConnection, c.body, "");
        EXPECT_TRUE(r.is_error());
        EXPECT_NE(r.message().find(c.missing), std::string::npos) << r.message();
        EXPECT_EQ(r.body, "") << "no session id for a refused registration";
    }
}

TEST_F(RegistrationTest, KeepsTheHeaderOfRecentRequests) {
    const std::string id = client_->register_connection();
    client_->call(ptsl::CId_GetClipList, R"({"pagination_request": {"limit": 0, "offset": 0}})", id, 2025,
                  10);
    // This version differs from the one in the call before, so the log has to keep what each
    // request really carried rather than one fixed value.
    client_->call(ptsl::CId_GetSessionName, "", id, 2024, 3);
    const auto log = server_.recent_requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].command, 70);
    EXPECT_EQ(log[0].session_id, "");
    EXPECT_EQ(log[1].command, 125);
    EXPECT_EQ(log[1].session_id, id);
    EXPECT_EQ(log[1].version, 2025);
    EXPECT_EQ(log[1].version_minor, 10);
    // The body is compared as text, spaces included, so the log must hold it as sent and not
    // parsed and written out again.
    EXPECT_EQ(log[1].body, R"({"pagination_request": {"limit": 0, "offset": 0}})");
    EXPECT_EQ(log[2].version, 2024);
    EXPECT_EQ(log[2].version_minor, 3);
    // Together with the three requests above, kRequestLogSize + 13 have now been sent, so the size
    // check passes only if the log is capped.
    for (size_t i = 0; i < StandinServer::kRequestLogSize + 10; ++i)
        client_->call(ptsl::CId_GetPTSLVersion, "", id);
    EXPECT_EQ(server_.recent_requests().size(), StandinServer::kRequestLogSize);
}

}  // namespace
}  // namespace velmor::standin::test
