// PTSLClient over a real gRPC channel against a scripted service: headers, session-id flow,
// bodies, deadlines, transport failures, concurrent use and disconnect.
#include "ptsl_client/ptsl_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fake_ptsl_server.h"
#include "ptsl_client/ptsl_address.h"

namespace velmor {
namespace {

using namespace std::chrono_literals;
using test::FakePtslServer;

// Turns a throwing call into its what() text, so that a test can check the wording. A call that
// returns normally records a failure but does not end the test, and the empty string then fails
// the caller's text checks as well. Exceptions not derived from std::exception pass through.
std::string failure_text(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    ADD_FAILURE() << "expected a failure";
    return {};
}

int free_port() {
    // A port that was free a moment ago: bind a server to port 0 and stop it.
    FakePtslServer probe;
    const std::string address = probe.address();
    return std::stoi(address.substr(address.rfind(':') + 1));
}

// Two calls show the whole session-id flow: connect() registers with an empty id, keeps the id
// from the answer, and the next command carries it. The same header checks then run over both
// recorded requests.
TEST(PtslClient, RegistrationThenEveryRequestCarriesTheSessionIdAndVersions) {
    FakePtslServer server;
    // This answer holds no session id, yet connect() below still ends with "sess-42", so the fake
    // answers a registration separately from the handler.
    server.set_handler([](const ptsl::Request&) { return FakePtslServer::Answer{R"({"session_name":"Reel 1"})"}; });
    PTSLClient client(server.address());
    EXPECT_EQ(client.session_id(), "");
    client.connect();
    EXPECT_EQ(client.session_id(), "sess-42");
    EXPECT_EQ(client.send_command("CId_GetSessionName")["session_name"], "Reel 1");

    const auto requests = server.requests();
    // An ASSERT rather than an EXPECT, because requests[0] and requests[1] are read below and a
    // shorter list would be read past its end.
    ASSERT_EQ(requests.size(), 2u);
    const auto& reg = requests[0];
    EXPECT_EQ(reg.header().command(), ptsl::CId_RegisterConnection);
    EXPECT_EQ(reg.header().session_id(), "");
    // Parsing and dumping again removes any difference in whitespace but keeps the key order, so
    // company_name has to come first.
    EXPECT_EQ(Json::parse(reg.request_body_json()).dump(),
              R"({"company_name":"Zanthral","application_name":"Velmor"})");
    for (const auto& r : requests) {
        EXPECT_EQ(r.header().version(), 2025);
        EXPECT_EQ(r.header().version_minor(), 10);
        // An empty string and 0 are also what protobuf returns for fields that were never set, so
        // these checks hold whether the client leaves the fields out or writes the defaults.
        EXPECT_EQ(r.header().task_id(), "");
        EXPECT_EQ(r.header().version_revision(), 0);
        EXPECT_EQ(r.header().versioned_request_header_json(), "");
    }
    EXPECT_EQ(requests[1].header().command(), ptsl::CId_GetSessionName);
    EXPECT_EQ(requests[1].header().session_id(), "sess-42");
    // A command called without a body sends an empty text, not "{}".
    EXPECT_EQ(requests[1].request_body_json(), "");
}

TEST(PtslClient, RegistrationAnswers) {
    FakePtslServer server;
    // No id in the answer: registered with the empty id, which later requests carry.
    server.set_registration_answer({"{}"});
    PTSLClient client(server.address());
    client.connect();
    EXPECT_EQ(client.session_id(), "");
    client.send_command("CId_GetPTSLVersion");
    EXPECT_EQ(server.requests().back().header().session_id(), "");

    // Refused registration: connect fails with the service's own message.
    server.set_registration_answer({"", R"({"errors":[{"command_error_message":"Too many clients"}]})"});
    // The first client has already registered, so a second one is needed to meet the refusal.
    PTSLClient refused(server.address());
    const std::string text = failure_text([&] { refused.connect(); });
    // With a start position of 0, rfind can match only at the very beginning, so the result is 0
    // for a text with this prefix and npos otherwise. The other prefix checks in these tests work
    // the same way.
    EXPECT_EQ(text.rfind("PTSL Error: ", 0), 0u) << text;
    EXPECT_NE(text.find("Too many clients"), std::string::npos);
}

// The numbers are read back from the header the server received, so the check covers what is
// really sent. A name without the "CId_" prefix must give the same number as the full one: both
// forms of GetClipList give 125.
TEST(PtslClient, CommandNamesAndAliasesMapToTheirNumbers) {
    struct Case {
        const char* name;
        int number;
    };
    const Case cases[] = {
        {"CId_OpenSession", 1},          {"CId_GetFileLocation", 16},   {"CId_CloseSession", 17},
        {"CId_SaveSession", 18},         {"CId_ExportSessionInfoAsText", 30}, {"CId_GetSessionName", 42},
        {"CId_GetSessionPath", 43},      {"CId_GetPTSLVersion", 55},     {"CId_RenameTargetClip", 63},
        {"CId_RegisterConnection", 70},  {"CId_GetClipList", 125},       {"GetClipList", 125},
        {"OpenSession", 1},
    };
    FakePtslServer server;
    PTSLClient client(server.address());
    client.connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.send_command(c.name);
        EXPECT_EQ(static_cast<int>(server.requests().back().header().command()), c.number);
    }
}

TEST(PtslClient, UnknownCommandFailsBeforeAnythingIsSent) {
    FakePtslServer server;
    PTSLClient client(server.address());
    client.connect();
    // Counted after connect(), because the registration is a recorded request too. An equal count
    // afterwards proves that the name was rejected before any call went out.
    const auto before = server.requests().size();
    EXPECT_NE(failure_text([&] { client.send_command("CId_DeleteEverything"); }).find("Unknown PTSL command"),
              std::string::npos);
    EXPECT_EQ(server.requests().size(), before);
}

TEST(PtslClient, BodiesKeepKeyOrderAndAnEmptyBodyIsNotSent) {
    FakePtslServer server;
    PTSLClient client(server.address());
    client.connect();
    // An explicit empty object is treated like a missing body and goes out as an empty text.
    client.send_command("CId_RenameTargetClip", Json::object());
    EXPECT_EQ(server.requests().back().request_body_json(), "");

    Json body = Json::object();
    body["clip_name"] = "Zeta ✓";
    body["new_name"] = "Alpha";
    body["rename_file"] = true;
    client.send_command("CId_RenameTargetClip", body);
    const std::string sent = server.requests().back().request_body_json();
    // Comparing the parsed values covers the content, including a character outside ASCII. The
    // order of the keys is checked on the raw text below, by the positions at which they appear.
    EXPECT_EQ(Json::parse(sent), body);
    EXPECT_LT(sent.find("clip_name"), sent.find("new_name"));
    EXPECT_LT(sent.find("new_name"), sent.find("rename_file"));
}

// One connected client meets three kinds of answer in turn, each set by replacing the handler. The
// later steps also show that a command that failed leaves the client usable for the next one.
TEST(PtslClient, WarningsAndErrorsFromTheServiceReachTheCaller) {
    FakePtslServer server;
    PTSLClient client(server.address());
    client.connect();
    server.set_handler([](const ptsl::Request&) {
        return FakePtslServer::Answer{"", R"({"errors":[{"command_error_message":"adjacent to a fade","is_warning":true}]})"};
    });
    // With warnings alone the command succeeds, and their messages are added to the otherwise
    // empty result under "_ptsl_warnings".
    EXPECT_EQ(client.send_command("CId_RenameTargetClip").dump(), R"({"_ptsl_warnings":["adjacent to a fade"]})");

    server.set_handler([](const ptsl::Request&) {
        return FakePtslServer::Answer{"", R"({"errors":[{"command_error_message":"Name already exists"}]})"};
    });
    const std::string text = failure_text([&] { client.send_command("CId_RenameTargetClip"); });
    EXPECT_EQ(text.rfind("PTSL Error: ", 0), 0u) << text;
    EXPECT_NE(text.find("Name already exists"), std::string::npos);

    // Only the body is given here, so the failure has to come from reading the body and not from a
    // reported error.
    server.set_handler([](const ptsl::Request&) { return FakePtslServer::Answer{"session_name: x"}; });
    EXPECT_NE(failure_text([&] { client.send_command("CId_GetSessionName"); }).find("not JSON"), std::string::npos);
}

TEST(PtslClient, NothingListeningFailsAtOnceWithUnavailable) {
    const int port = free_port();
    PTSLClient client("127.0.0.1:" + std::to_string(port));
    const auto start = std::chrono::steady_clock::now();
    const std::string text = failure_text([&] { client.connect(5.0); });
    EXPECT_EQ(text.rfind("UNAVAILABLE: ", 0), 0u) << text;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);  // fails on refusal, not on the deadline
    // A failed connect() leaves no session id behind.
    EXPECT_EQ(client.session_id(), "");
}

TEST(PtslClient, RepeatedAttemptsAgainstAClosedPortEachFailAtOnce) {
    // What the window's supervision does while Pro Tools is not running: a new client for every
    // attempt, the previous one disconnected only after the new one has tried. Attempts back to
    // back are the quickest way into the old connection's reconnect back-off.
    const std::string address = "127.0.0.1:" + std::to_string(free_port());
    // Keeps the last client alive while the next one connects, so that two clients for the same
    // address overlap. Releasing it earlier would remove the situation this test is about.
    std::shared_ptr<PTSLClient> previous;
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        auto fresh = std::make_shared<PTSLClient>(address);
        const auto start = std::chrono::steady_clock::now();
        const std::string text = failure_text([&] { fresh->connect(5.0); });
        // The limit lies far below the 5 s deadline, so an attempt that sat through a back-off
        // instead of being refused at once would show up here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << text;
        EXPECT_EQ(text.rfind("UNAVAILABLE: ", 0), 0u) << text;
        if (previous) previous->disconnect();
        previous = fresh;
    }
}

TEST(PtslClient, RepliesLargerThanFourMegabytesArrive) {
    // The media answer of a film-size session: 100,000 file locations, about 11 MB.
    Json body = Json::object();
    // The reference points into body, so no other key is added to body while the loop fills the
    // list.
    Json& list = body["file_locations"] = Json::array();
    for (int i = 0; i < 100'000; ++i)
        list.push_back({{"path", "/Volumes/Media/Film/Audio Files/Reel_" + std::to_string(i) + ".L.wav"},
                        {"file_id", "id-" + std::to_string(i)},
                        {"info", {{"is_online", true}}}});
    const std::string text = body.dump();
    // 8u << 20 is 8,388,608 bytes, twice the 4 MB that gRPC accepts for a received message by
    // default. Without this check, a smaller text could pass without ever testing the raised
    // limit.
    ASSERT_GT(text.size(), 8u << 20);
    FakePtslServer server;
    // The handler refers to text instead of copying it into the capture. That works because text
    // is declared before the server and therefore outlives it.
    server.set_handler([&](const ptsl::Request&) { return FakePtslServer::Answer{text}; });
    PTSLClient client(server.address());
    client.connect();
    const Json answer = client.send_command("CId_GetFileLocation", Json::object(), 60);
    ASSERT_EQ(answer["file_locations"].size(), 100'000u);
    EXPECT_EQ(answer["file_locations"][99'999]["file_id"], "id-99999");
}

TEST(PtslClient, DeadlinePassedNamesTheStatusCode) {
    FakePtslServer server;
    PTSLClient client(server.address());
    client.connect();
    // Set after connect(), with a delay of 2 s against a deadline of 0.2 s, so the deadline passes
    // long before the answer is due. The deadline argument is in seconds and may be a fraction.
    server.set_handler([](const ptsl::Request&) { return FakePtslServer::Answer{"{}", "", 2000ms}; });
    const std::string text = failure_text([&] { client.send_command("CId_GetPTSLVersion", Json::object(), 0.2); });
    EXPECT_EQ(text.rfind("DEADLINE_EXCEEDED: ", 0), 0u) << text;
}

// A client that never connected and one that has disconnected fail alike, with UNAVAILABLE. A
// session id is no sign of a live connection, since it stays readable after disconnect().
TEST(PtslClient, CallsWithoutAConnectionFail) {
    PTSLClient never("127.0.0.1:1");
    EXPECT_NE(failure_text([&] { never.send_command("CId_GetPTSLVersion"); }).find("UNAVAILABLE"), std::string::npos);

    FakePtslServer server;
    PTSLClient client(server.address());
    client.connect();
    client.disconnect();
    EXPECT_EQ(client.session_id(), "sess-42");  // kept, as the supervisor expects
    EXPECT_NE(failure_text([&] { client.send_command("CId_GetPTSLVersion"); }).find("UNAVAILABLE"), std::string::npos);
}

TEST(PtslClient, OnlyLoopbackAddressesAreContacted) {
    struct Case {
        const char* address;
        bool loopback;
    };
    // Any 127.x.x.x address counts, as do localhost and [::1], but a port from 1 to 65535 with
    // nothing after it is required. "1270.0.0.1" shows that comparing the first three characters
    // is not enough, and "127.0.0" that all four parts must be there.
    const Case cases[] = {
        {"127.0.0.1:31416", true},   {"127.1.2.3:80", true},       {"localhost:31416", true},
        {"[::1]:31416", true},       {"10.0.0.5:31416", false},    {"192.168.1.2:31416", false},
        {"example.com:31416", false}, {"127.0.0.1", false},         {"127.0.0.1:0", false},
        {"127.0.0.1:65536", false},  {"127.0.0.1:31416x", false},  {"1270.0.0.1:31416", false},
        {"127.0.0:31416", false},    {"", false},                  {"[::2]:31416", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(is_loopback_address(c.address), c.loopback);
    }
    // Constructed outside failure_text, because the constructor has to accept the address; the
    // refusal comes from connect().
    PTSLClient remote("10.0.0.5:31416");
    EXPECT_NE(failure_text([&] { remote.connect(); }).find("must be on this computer"), std::string::npos);
}

TEST(PtslClient, TwoThreadsShareOneClient) {
    FakePtslServer server;
    server.set_handler([](const ptsl::Request& r) {
        // The request body is pasted in as the value of "echo", so {"n":1007} comes back as
        // {"echo":{"n":1007}}. An empty body would leave invalid JSON, hence the 0.
        return FakePtslServer::Answer{"{\"echo\":" + (r.request_body_json().empty() ? "0" : r.request_body_json()) + "}"};
    });
    auto client = std::make_shared<PTSLClient>(server.address());
    client->connect();
    std::atomic<int> wrong{0};
    // The bases 0 and 1000 give the ranges 0 to 49 and 1000 to 1049, which do not overlap, so an
    // answer handed to the wrong thread is counted as a mismatch. The counter is atomic because
    // both threads may raise it.
    auto worker = [&](int base) {
        for (int i = 0; i < 50; ++i) {
            Json body = Json::object();
            body["n"] = base + i;
            const Json result = client->send_command("CId_GetClipList", body);
            if (result["echo"]["n"] != base + i) ++wrong;
        }
    };
    std::thread a(worker, 0), b(worker, 1000);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(PtslClient, DisconnectEndsACallRunningOnAnotherThread) {
    FakePtslServer server;
    // The 10 s delay and the 120 s deadline of the call are both far above the 2 s allowed below,
    // so only disconnect() can end the call in time.
    server.set_handler([](const ptsl::Request&) { return FakePtslServer::Answer{"{}", "", 10000ms}; });
    auto client = std::make_shared<PTSLClient>(server.address());
    client->connect();
    std::string text;
    std::thread worker([&] { text = failure_text([&] { client->send_command("CId_GetFileLocation", Json::object(), 120); }); });
    // Gives the worker time to get into its call. If disconnect() came first, the call would fail
    // with UNAVAILABLE instead of CANCELLED.
    std::this_thread::sleep_for(200ms);
    const auto start = std::chrono::steady_clock::now();
    client->disconnect();
    // The join also makes it valid to read text without a lock, since the worker has finished
    // writing it.
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(text.rfind("CANCELLED", 0), 0u) << text;
}

}  // namespace
}  // namespace velmor
