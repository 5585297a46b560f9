// Test session folder, raw stub client and the in-process server fixture.
#include "standin_test_support.h"

#include <fstream>
#include <sstream>

namespace velmor::standin::test {

// Supplies what the tests run on: a sample session, a temporary folder with its files, a gRPC
// client and the fixture that joins them. The folder is written while the fixture is constructed;
// SetUp then starts the server on that session file and registers the client. The session id from
// registration is kept and goes out with later send() calls. Replies come back as raw text, which
// the WireReply helpers parse on demand.
Json sample_session_json() {
    return Json::parse(R"({
      "session_name": "Velmor Test",
      "sample_rate": 48000,
      "bit_depth": 24,
      "timecode_format": "24 Frame",
      "start_timecode": "01:00:00:00",
      "line_endings": "LF",
      "files": [
        {"file_id": "f1", "path": "Audio Files/Dx_Line_01.wav"},
        {"file_id": "f2", "path": "Audio Files/Music_A.L.wav"},
        {"file_id": "f3", "path": "Audio Files/Music_A.R.wav"},
        {"file_id": "f4", "path": "Audio Files/Dx_Line_02.wav"},
        {"file_id": "f5", "path": "Audio Files/Unused.wav"},
        {"file_id": "f6", "path": "Audio Files/Offline.wav"}
      ],
      "tracks": [
        {"name": "Dx", "format": "Mono", "selected": true, "clips": [
          {"name": "Dx_Line_01", "start": 48000, "end": 144000, "files": ["f1"]},
          {"name": "Dx_Line_02", "start": 200000, "end": 260000, "files": ["f4"]}
        ]},
        {"name": "Music", "format": "Stereo", "selected": true, "clips": [
          {"name": "Music_A", "start": 0, "end": 480000, "fade_in": 4800, "fade_out": 9600,
           "files": ["f2", "f3"]}
        ]},
        {"name": "Dx Alt", "format": "Mono", "selected": false, "clips": [
          {"name": "Dx_Line_01", "start": 300000, "end": 396000, "files": ["f1"]},
          {"name": "Offline_Take", "start": 400000, "end": 410000, "files": ["f6"]}
        ]}
      ]
    })");
}

SessionFolder::SessionFolder(const Json& doc) {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    // value() falls back to an empty array, so a document without files still gives a usable
    // folder.
    for (const Json& file : doc.value("files", Json::array())) {
        const fs::path p = fs::path(file["path"].get<std::string>());
        const fs::path full = p.is_absolute() ? p : root() / p;
        // The match is on the full path, so a folder with this word in its name leaves out the
        // files below it as well.
        if (full.string().find("Offline") != std::string::npos) continue;
        fs::create_directories(full.parent_path());
        // Not playable audio. The file name is part of the content, so files with different names
        // can be told apart by their bytes.
        std::ofstream(full, std::ios::binary) << "RIFF-test-audio:" << full.filename().string();
    }
    std::ofstream(session_path(), std::ios::binary) << doc.dump(2);
}

Json SessionFolder::read_session() const { return Json::parse(read_file(session_path())); }

std::string WireReply::message() const {
    const Json doc = error_json();
    if (!doc.contains("errors") || doc["errors"].empty()) return "";
    return doc["errors"][0].value("command_error_message", "");
}

bool WireReply::is_warning() const {
    const Json doc = error_json();
    // Without this check an empty list would pass the loop below and be reported as a warning.
    if (!doc.contains("errors") || doc["errors"].empty()) return false;
    for (const Json& e : doc["errors"])
        if (!e.value("is_warning", false)) return false;
    return true;
}

// Any error text that is not made up of warnings counts, so a document without an errors list is
// an error too.
bool WireReply::is_error() const { return !error.empty() && !is_warning(); }

// The stub is created from channel_, and members are initialised in the order the class declares
// them, so channel_ must stay declared before stub_.
WireClient::WireClient(const std::string& address)
    : channel_(grpc::CreateChannel(address, grpc::InsecureChannelCredentials())),
      stub_(ptsl::PTSL::NewStub(channel_)) {}

WireReply WireClient::call(int command, const std::string& body, const std::string& session_id, int version,
                           int version_minor, double timeout_s) {
    ptsl::Request request;
    auto* header = request.mutable_header();
    // The cast lets tests send numbers that the enum does not define.
    header->set_command(static_cast<ptsl::CommandId>(command));
    header->set_version(version);
    header->set_version_minor(version_minor);
    header->set_session_id(session_id);
    request.set_request_body_json(body);
    grpc::ClientContext context;
    // Bounds the wait: 0.25 s becomes 250 ms, and a server that does not answer in time gives a
    // failed status instead of a hanging test.
    context.set_deadline(std::chrono::system_clock::now() +
                         std::chrono::milliseconds(static_cast<long long>(timeout_s * 1000)));
    ptsl::Response response;
    WireReply reply;
    reply.status = stub_->SendGrpcRequest(&context, request, &response);
    reply.body = response.response_body_json();
    reply.error = response.response_error_json();
    return reply;
}

std::string WireClient::register_connection() {
    const WireReply r = call(ptsl::CId_RegisterConnection,
                             R"({"company_name": "Zanthral", "application_name": "Velmor"})", "");
    // Stricter than is_error(): a reply that holds just a warning also counts as a failed
    // registration.
    if (!r.status.ok() || !r.error.empty())
        throw std::runtime_error("registration failed: " + r.status.error_message() + r.error);
    session_id_ = r.body_json().at("session_id").get<std::string>();
    return session_id_;
}

WireReply WireClient::send(int command, const Json& body, double timeout_s) {
    // An empty object is sent as no text at all, not as "{}".
    return call(command, body.empty() ? "" : body.dump(), session_id_, 2025, 10, timeout_s);
}

void StandinTest::SetUp() {
    // Port 0 lets the system pick a free port. start() returns the one in use, which the client
    // needs for its address.
    const int port = server_.start(folder_.session_path().string(), "127.0.0.1:0", overrides_);
    client_ = std::make_unique<WireClient>("127.0.0.1:" + std::to_string(port));
    client_->register_connection();
}

std::string read_file(const fs::path& path) {
    // A file that cannot be opened gives "", the same as an empty one.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace velmor::standin::test
