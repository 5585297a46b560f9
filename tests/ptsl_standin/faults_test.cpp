// Fault injection: delays that do not block other calls, forced errors and warnings that do not
// carry the command out, and the command line winning over the session file.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "common/error.h"
#include "standin_test_support.h"

namespace velmor::standin::test {
namespace {

// Feeds each pair to the option parser for that flag, so a bad value throws here just as it does
// in the parser. Repeated flags add to the same options, and "--serial" ignores its value.
FaultOptions cli(const std::vector<std::pair<std::string, std::string>>& options) {
    FaultOptions f;
    for (const auto& [flag, value] : options) {
        if (flag == "--delay") add_delay_option(f, value);
        if (flag == "--error") add_error_option(f, value);
        if (flag == "--warning") add_warning_option(f, value);
        if (flag == "--exit-after") set_exit_after_option(f, value);
        if (flag == "--not-registered") add_not_registered_option(f, value);
        if (flag == "--serial") f.serial = true;
    }
    return f;
}

class DelayTest : public StandinTest {
protected:
    // Set in the constructor because GoogleTest runs it before SetUp(), so the delay is in place
    // by then.
    DelayTest() { overrides_ = cli({{"--delay", "CId_GetClipList=1500"}}); }
};

TEST_F(DelayTest, ADelayedCommandDoesNotHoldUpOthers) {
    auto slow =
        std::async(std::launch::async, [&] { return client_->send(ptsl::CId_GetClipList, {}, 10.0); });
    // While the clip list waits, the session name answers at once.
    const WireReply quick = client_->send(ptsl::CId_GetSessionName, {}, 1.0);
    // The 1 s deadline is shorter than the 1.5 s delay, so a session name held up by the clip list
    // would come back as DEADLINE_EXCEEDED.
    EXPECT_TRUE(quick.status.ok()) << quick.status.error_message();
    // A wait of zero only polls. With std::launch::async the future is never "deferred", so
    // "timeout" really means that the call is still running.
    EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the delay was skipped";
    const WireReply late = slow.get();
    EXPECT_TRUE(late.status.ok());
    EXPECT_EQ(late.body_json()["clips"].size(), 5u);
}

// One request at a time, as Pro Tools answers: a quick request sent while a slow one is being
// handled waits for it; a waiting request whose client gave up does not stop the ones after it;
// stopping refuses the waiting ones at once.
class SerialTest : public StandinTest {
protected:
    SerialTest() { overrides_ = cli({{"--delay", "CId_GetClipList=1500"}, {"--serial", ""}}); }

    // Waits until the service has received `count` requests.
    void wait_for_requests(size_t count) {
        // Polling what the service has received fixes the order of requests without guessing at a
        // sleep. The count includes the registration, so 2 means that the first request of the
        // test itself has arrived.
        while (server_.recent_requests().size() < count)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

TEST_F(SerialTest, AQuickRequestWaitsForTheSlowOneBeforeIt) {
    // Read before the slow call is sent, so the time measured below includes its whole delay and
    // the 1500 ms lower bound cannot fail because of a late start.
    const auto sent = std::chrono::steady_clock::now();
    auto slow =
        std::async(std::launch::async, [&] { return client_->send(ptsl::CId_GetClipList, {}, 10.0); });
    wait_for_requests(2);  // registration, then the clip list, which has the turn
    // Gives up after 0.3 s, while the clip list still has more than a second to go, and so leaves
    // an abandoned request waiting in the line.
    const WireReply given_up = client_->send(ptsl::CId_GetPTSLVersion, {}, 0.3);
    EXPECT_EQ(given_up.status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
    // Comes after the abandoned request. If that one kept its place for good, this call would run
    // into its 10 s deadline.
    const WireReply quick = client_->send(ptsl::CId_GetSessionName, {}, 10.0);
    EXPECT_TRUE(quick.status.ok()) << quick.status.error_message();
    // Answered only once the slow one's 1.5 s were over. (Whether the slow one's own thread has
    // taken its answer by now is up to the scheduler, so that is not the test.)
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1500)) << "answered out of turn";
    ASSERT_EQ(slow.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(slow.get().status.ok());
    // With nothing slow ahead of it, 1 s is plenty. A turn that was never handed back would make
    // this call time out.
    EXPECT_TRUE(client_->send(ptsl::CId_GetSessionName, {}, 1.0).status.ok()) << "the turn was lost";
}

TEST_F(SerialTest, StoppingRefusesTheWaitingRequests) {
    auto slow =
        std::async(std::launch::async, [&] { return client_->send(ptsl::CId_GetClipList, {}, 10.0); });
    // Both waits are needed: the clip list must have the turn before the session name is sent, and
    // the session name must have arrived before stop(). Otherwise there might be no waiting
    // request to refuse.
    wait_for_requests(2);
    auto waiting =
        std::async(std::launch::async, [&] { return client_->send(ptsl::CId_GetSessionName, {}, 10.0); });
    wait_for_requests(3);
    const auto before = std::chrono::steady_clock::now();
    server_.stop();
    // Stopping in under 1 s, with a 1.5 s delay running, shows that stop() waits out neither the
    // delay nor the line behind it.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    // UNAVAILABLE means that the calls were ended by the stop. Had they been left hanging, the
    // clients' 10 s deadlines would have given DEADLINE_EXCEEDED.
    EXPECT_EQ(waiting.get().status.error_code(), grpc::StatusCode::UNAVAILABLE);
    EXPECT_EQ(slow.get().status.error_code(), grpc::StatusCode::UNAVAILABLE);
}

TEST_F(DelayTest, AClientDeadlineShorterThanTheDelayExpires) {
    const WireReply r = client_->send(ptsl::CId_GetClipList, {}, 0.2);
    EXPECT_EQ(r.status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
}

TEST(ForcedFaultTest, ForcedErrorsAndWarningsDoNotCarryTheCommandOut) {
    Json doc = sample_session_json();
    // CId_GetSessionName is also given on the command line below, with another text, while the
    // other two faults come from the file alone. One run thus shows both which source wins and
    // that the file's remaining faults stay in force.
    doc["faults"] = {
        {"error", {{"CId_SaveSession", "Disk is full"}, {"CId_GetSessionName", "from the file"}}},
        {"warning", {{"CId_RenameTargetClip", "Clip is locked"}}}};
    SessionFolder folder(doc);
    StandinServer server;
    const int port = server.start(folder.session_path().string(), "127.0.0.1:0",
                                  cli({{"--error", "CId_GetSessionName=from the command line"}}));
    WireClient client("127.0.0.1:" + std::to_string(port));
    client.register_connection();
    const std::string saved_before = read_file(folder.session_path());

    const WireReply rename =
        client.send(ptsl::CId_RenameTargetClip, {{"clip_name", "Dx_Line_01"}, {"new_name", "X"}});
    EXPECT_TRUE(rename.is_warning());
    EXPECT_EQ(rename.message(), "Clip is locked");
    // Looks at the service's own session rather than the answer: the clip still has its old name,
    // so the warning replaced the rename instead of coming along with it.
    EXPECT_EQ(server.session()->tracks[0].clips[0].name, "Dx_Line_01");

    const WireReply save = client.send(ptsl::CId_SaveSession);
    EXPECT_TRUE(save.is_error());
    EXPECT_EQ(save.message(), "Disk is full");

    EXPECT_EQ(client.send(ptsl::CId_GetSessionName).message(), "from the command line");
    EXPECT_EQ(read_file(folder.session_path()), saved_before);
}

// A command marked "not registered" is refused as an unknown session id would be, however often
// the client registers, and is not carried out; other commands are served.
TEST(ForcedFaultTest, NotRegisteredPersistsAcrossRegistrations) {
    SessionFolder folder;
    StandinServer server;
    WireClient client("127.0.0.1:" +
                      std::to_string(server.start(folder.session_path().string(), "127.0.0.1:0",
                                                  cli({{"--not-registered", "SaveSession"}}))));
    const std::string saved_before = read_file(folder.session_path());
    // The second round stands for a client that reacts to the refusal by registering again. The
    // message must then quote the new id, not the first one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const std::string id = client.register_connection();
        const WireReply save = client.send(ptsl::CId_SaveSession);
        EXPECT_TRUE(save.is_error());
        EXPECT_EQ(save.error_json()["errors"][0]["command_error_type"], "NotRegistered");
        EXPECT_EQ(save.message(),
                  "Unknown session_id \"" + id + "\": register with CId_RegisterConnection first");
        // The same id works for another command, so it is valid and the refusal belongs to the
        // marked command alone.
        const WireReply name = client.send(ptsl::CId_GetSessionName);
        EXPECT_TRUE(name.status.ok() && !name.is_error()) << name.error;
    }
    EXPECT_EQ(read_file(folder.session_path()), saved_before);
}

TEST(FaultOptionsTest, CommandLineFormsAreCheckedAndWinOverTheFile) {
    struct Bad {
        const char* flag;
        const char* value;
        const char* message_part;
    };
    const Bad bad[] = {
        {"--delay", "CId_GetClipList", "expects CMD=VALUE"},
        {"--delay", "CId_GetClipList=soon", "whole number"},
        {"--delay", "CId_GetClipList=-5", "whole number"},
        {"--error", "CId_Frobnicate=x", "unknown command \"CId_Frobnicate\""},
        {"--warning", "=x", "expects CMD=VALUE"},
        {"--exit-after", "two", "whole number"},
        {"--not-registered", "CId_Frobnicate", "unknown command \"CId_Frobnicate\""},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(std::string(b.flag) + " " + b.value);
        try {
            // The result is not needed: the parser should throw, and getting past this line means
            // that the bad value was accepted.
            cli({{b.flag, b.value}});
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(b.message_part), std::string::npos) << e.what();
        }
    }
    FaultOptions file = faults_from_json(Json::parse(
        R"({"delay_ms": {"CId_GetClipList": 10, "CId_SaveSession": 20}, "error": {"CId_SaveSession": "A"},
            "exit_after": 4})"));
    // Merging goes command by command: the clip list delay changes from 10 to 99, while the save
    // delay stays 20. The option text is split at the first "=", so "CId_SaveSession=B=C" gives
    // the message "B=C". The count of 4 stays because this command line sets none.
    file.merge(cli({{"--delay", "CId_GetClipList=99"}, {"--error", "CId_SaveSession=B=C"}}));
    EXPECT_EQ(file.delay_ms.at(Command::GetClipList), 99);
    EXPECT_EQ(file.delay_ms.at(Command::SaveSession), 20);
    EXPECT_EQ(file.error.at(Command::SaveSession), "B=C");
    EXPECT_EQ(file.exit_after_count(), 4);
    // An explicit 0 replaces the 4, so "not given" and "given as 0" have to be kept apart.
    file.merge(cli({{"--exit-after", "0"}}));
    EXPECT_EQ(file.exit_after_count(), 0);

    // The list and the switch: read, merged and written back.
    FaultOptions listed = faults_from_json(
        Json::parse(R"({"not_registered": ["CId_SaveSession", "GetClipList"], "serial": false})"));
    // Command names are accepted with and without the "CId_" prefix.
    EXPECT_EQ(listed.not_registered, (std::set<Command>{Command::SaveSession, Command::GetClipList}));
    EXPECT_FALSE(listed.is_serial());
    // The two fields merge differently: the list gains the new command and keeps the old ones,
    // while the switch replaces the file's false.
    listed.merge(cli({{"--serial", ""}, {"--not-registered", "CId_OpenSession"}}));
    EXPECT_TRUE(listed.is_serial());
    // The commands come out in the order of the std::set, not in the order they were added. Names
    // are written with their prefix even when read without it, and faults that are not set are
    // left out.
    EXPECT_EQ(faults_to_json(listed).dump(),
              R"({"not_registered":["CId_OpenSession","CId_SaveSession","CId_GetClipList"],"serial":true})");
    EXPECT_TRUE(FaultOptions{}.empty());
    EXPECT_FALSE(cli({{"--serial", ""}}).empty());
    // Values of the wrong type are refused, not converted: a single text is no list, and "yes" is
    // not a boolean.
    for (const char* bad_json :
         {R"({"not_registered": "CId_SaveSession"})", R"({"not_registered": ["Nope"]})",
          R"({"not_registered": [1]})", R"({"serial": "yes"})"}) {
        SCOPED_TRACE(bad_json);
        EXPECT_THROW(faults_from_json(Json::parse(bad_json)), Error);
    }
}

TEST(ServerStartTest, RefusesNonLoopbackAddressesAndTakenPorts) {
    SessionFolder folder;
    const std::string session = folder.session_path().string();
    struct Case {
        const char* address;
        const char* message_part;
    };
    const Case cases[] = {
        {"0.0.0.0:0", "only listens on a loopback address"},
        {"192.168.1.10:31416", "only listens on a loopback address"},
        {"example.com:31416", "only listens on a loopback address"},
        {"127.0.0.1", "expected HOST:PORT"},
        {"127.0.0.1:70000", "Invalid port"},
        {"127.0.0.1:http", "Invalid port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // A new server for each case, because a server object that has started once cannot be
        // started again, as the last check of this test shows.
        StandinServer server;
        try {
            server.start(session, c.address);
            ADD_FAILURE() << "started";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
    StandinServer first;
    // Keeps its port for the rest of the test, which is what makes the second server's start fail.
    const int port = first.start(session);
    StandinServer second;
    EXPECT_THROW(second.start(session, "127.0.0.1:" + std::to_string(port)), Error);
    EXPECT_THROW(first.start(session), Error) << "a server serves once";
}

TEST(ExitAfterTest, InProcessRefusesCallsAfterTheLastAnswerAndAsksToStop) {
    SessionFolder folder;
    StandinServer server;
    WireClient client("127.0.0.1:" +
                      std::to_string(server.start(folder.session_path().string(), "127.0.0.1:0",
                                                  cli({{"--exit-after", "2"}}))));
    client.register_connection();
    // Registration was answer 1 of 2, so no stop may be asked for yet. The zero wait only looks.
    EXPECT_FALSE(server.wait_for_stop_request(std::chrono::milliseconds(0)));
    EXPECT_TRUE(client.send(ptsl::CId_GetSessionName).status.ok());
    EXPECT_TRUE(server.wait_for_stop_request(std::chrono::seconds(5)));
    // Nobody has called stop() here: the service only asks its owner to stop, and must refuse
    // further calls by itself until that happens.
    EXPECT_EQ(client.send(ptsl::CId_GetSessionName).status.error_code(), grpc::StatusCode::UNAVAILABLE);
}

}  // namespace
}  // namespace velmor::standin::test
