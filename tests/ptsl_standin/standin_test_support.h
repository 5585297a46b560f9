// Shared pieces of the stand-in's tests: a session folder with real files on disk, an
// in-process server on a free loopback port, and a thin client on the generated stub that
// returns the raw response (body text, error document, gRPC status) for the tests to judge.
#pragma once

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <string>

#include "ptsl.grpc.pb.h"
#include "session_model.h"
#include "standin_server.h"

namespace velmor::standin::test {

namespace fs = std::filesystem;

// Dx (Mono): Dx_Line_01, Dx_Line_02. Music (Stereo): Music_A with fades. Dx Alt (Mono, not
// selected): Dx_Line_01 placed a second time. Files: the clips' plus "Unused.wav", which no
// clip uses, and "Offline.wav", which is not on disk.
Json sample_session_json();

// A temporary session folder: the session file and its media files.
class SessionFolder {
public:
    // Writes `doc` as "Session.json" and creates every file it lists, except paths containing
    // "Offline".
    explicit SessionFolder(const Json& doc = sample_session_json());

    fs::path root() const { return fs::path(dir_.path().toStdString()); }
    fs::path session_path() const { return root() / "Session.json"; }
    fs::path media(const std::string& name) const { return root() / "Audio Files" / name; }
    Json read_session() const;

private:
    QTemporaryDir dir_;
};

struct WireReply {
    grpc::Status status;
    std::string body;
    std::string error;

    Json body_json() const { return body.empty() ? Json::object() : Json::parse(body); }
    Json error_json() const { return error.empty() ? Json::object() : Json::parse(error); }
    // The first error entry's message ("" when there is none).
    std::string message() const;
    bool is_warning() const;
    bool is_error() const;  // an error document with a non-warning entry
};

class WireClient {
public:
    explicit WireClient(const std::string& address);

    // One raw call: any command number, any body text, any header values.
    WireReply call(int command, const std::string& body, const std::string& session_id, int version = 2025,
                   int version_minor = 10, double timeout_s = 10.0);
    // Registers and keeps the session id for send().
    std::string register_connection();
    WireReply send(int command, const Json& body = Json::object(), double timeout_s = 10.0);
    const std::string& session_id() const { return session_id_; }

private:
    std::shared_ptr<grpc::Channel> channel_;
    std::unique_ptr<ptsl::PTSL::Stub> stub_;
    std::string session_id_;
};

// A registered client on an in-process stand-in serving a SessionFolder.
class StandinTest : public ::testing::Test {
protected:
    explicit StandinTest(const Json& doc = sample_session_json()) : folder_(doc) {}
    void SetUp() override;
    void TearDown() override { server_.stop(); }

    // For tests that need other faults: call before SetUp runs (from the constructor).
    FaultOptions overrides_;
    SessionFolder folder_;
    StandinServer server_;
    std::unique_ptr<WireClient> client_;
};

std::string read_file(const fs::path& path);

}  // namespace velmor::standin::test
