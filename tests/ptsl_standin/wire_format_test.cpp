// An independent client: requests encoded byte by byte from the wire table (field numbers and
// types), sent through a generic stub, responses decoded by hand. If the schema subset ever
// drifts from what travels on the wire, this test fails where the generated code would not.
#include <grpcpp/generic/generic_stub.h>
#include <gtest/gtest.h>

#include <future>

#include "standin_test_support.h"

namespace velmor::standin::test {
namespace {

// Wire types of the protobuf encoding.
constexpr int kVarint = 0;
// The two fixed-width types matter for decoding alone, where their bytes are stepped over.
constexpr int kFixed64 = 1;
constexpr int kLengthDelimited = 2;
constexpr int kFixed32 = 5;

// Writes seven bits per byte, lowest first, with the top bit set while more follow. 2025 gives
// 0xE9 0x0F: 2025 & 0x7f is 0x69, plus 0x80, and 2025 >> 7 is 15. Zero skips the loop and takes
// one byte.
void put_varint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// The low three bits hold the wire type and the rest the field number: field 4 with type 2 gives 4
// * 8 + 2 = 34.
void put_key(std::string& out, int field, int wire_type) {
    put_varint(out, (std::uint64_t(field) << 3) | wire_type);
}

// Takes 64 bits so that a negative number keeps its sign when widened: -1 becomes nine 0xff bytes
// and a final 0x01. Zero is written too, so leaving out zero fields is up to the caller.
void put_int(std::string& out, int field, std::int64_t value) {
    put_key(out, field, kVarint);
    put_varint(out, static_cast<std::uint64_t>(value));  // negative int32 travel sign-extended, 10 bytes
}

// Strings and nested messages share this form, a byte count and then the bytes. A nested message
// must therefore be complete before it is wrapped.
void put_bytes(std::string& out, int field, const std::string& bytes) {
    put_key(out, field, kLengthDelimited);
    put_varint(out, bytes.size());
    out += bytes;
}

// Request{1: RequestHeader, 2: request_body_json}; RequestHeader{2: command, 3: version,
// 4: session_id, 5: version_minor}. Empty and zero fields are left out, as proto3 does.
std::string encode_request(int command, const std::string& session_id, const std::string& body) {
    std::string header;
    put_int(header, 2, command);
    put_int(header, 3, 2025);
    if (!session_id.empty()) put_bytes(header, 4, session_id);
    put_int(header, 5, 10);
    std::string request;
    put_bytes(request, 1, header);
    if (!body.empty()) put_bytes(request, 2, body);
    return request;
}

// A field missing from the response stays "", in line with proto3, which does not send empty
// strings.
struct Decoded {
    std::string body;   // Response field 2
    std::string error;  // Response field 3
};

// Reads one varint at pos and leaves pos on the byte after it. 0xE9 0x0F gives 0x69 + 15 * 128 =
// 105 + 1920 = 2025.
std::uint64_t get_varint(const std::string& in, size_t& pos) {
    std::uint64_t value = 0;
    for (int shift = 0; pos < in.size() && shift < 64; shift += 7) {
        const auto byte = static_cast<unsigned char>(in[pos++]);
        value |= std::uint64_t(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return value;
    }
    // Reached when the input ends before a byte with a clear top bit, or when ten bytes have gone
    // by without one.
    throw std::runtime_error("truncated varint");
}

// Walks the message field by field and keeps the two text fields. Others are stepped over, which
// still means reading their size, since the next key starts right behind them. If a field occurs
// twice, the last one wins.
Decoded decode_response(const std::string& in) {
    Decoded out;
    size_t pos = 0;
    while (pos < in.size()) {
        const std::uint64_t key = get_varint(in, pos);
        const int field = static_cast<int>(key >> 3);
        switch (key & 7) {
            case kVarint:
                // The value is not used, but reading it is the way to find where it ends.
                get_varint(in, pos);
                break;
            case kFixed64:
                pos += 8;
                break;
            case kFixed32:
                pos += 4;
                break;
            case kLengthDelimited: {
                const size_t length = get_varint(in, pos);
                // substr would quietly return fewer bytes for a field that is cut short, so the
                // length is compared with the input first.
                if (pos + length > in.size()) throw std::runtime_error("truncated field");
                const std::string bytes = in.substr(pos, length);
                pos += length;
                if (field == 2) out.body = bytes;
                if (field == 3) out.error = bytes;
                break;
            }
            default:
                throw std::runtime_error("unknown wire type");
        }
    }
    return out;
}

// Talks to the service in bytes, without the generated message classes. call_raw sends whatever it
// is given and hands back the gRPC status; send builds a proper request on top of it and expects
// success. The tests store the id from registration in session_id_, and send puts it into later
// requests.
class HandEncodedClient {
public:
    explicit HandEncodedClient(const std::string& address)
        : stub_(grpc::CreateChannel(address, grpc::InsecureChannelCredentials())) {}

    // Fills reply only when the call succeeds; on a failed status it is left as the caller passed
    // it.
    grpc::Status call_raw(const std::string& request_bytes, Decoded& reply) {
        grpc::Slice slice(request_bytes);
        const grpc::ByteBuffer request(&slice, 1);
        grpc::ByteBuffer response;
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
        // UnaryCall returns at once and reports through the callback. Waiting on the future keeps
        // context, request, response and the promise alive until then; they are locals that the
        // call still uses.
        std::promise<grpc::Status> done;
        // The path is package, service and method name, and the server finds the handler by it.
        stub_.UnaryCall(&context, "/ptsl.PTSL/SendGrpcRequest", grpc::StubOptions(), &request, &response,
                        [&](grpc::Status status) { done.set_value(std::move(status)); });
        const grpc::Status status = done.get_future().get();
        if (status.ok()) {
            // A response may arrive in several slices, and a field can straddle two of them, so
            // they are joined before decoding.
            std::vector<grpc::Slice> slices;
            EXPECT_TRUE(response.Dump(&slices).ok());
            std::string bytes;
            for (const grpc::Slice& s : slices)
                bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
            reply = decode_response(bytes);
        }
        return status;
    }

    // Sends a command and returns the body as JSON; fails the test on any error document.
    Json send(int command, const Json& body = Json::object()) {
        Decoded reply;
        const grpc::Status status =
            call_raw(encode_request(command, session_id_, body.empty() ? "" : body.dump()), reply);
        // ASSERT cannot be used in a function that returns a value, so after a failed call the
        // test goes on with an empty object.
        EXPECT_TRUE(status.ok()) << status.error_message();
        EXPECT_EQ(reply.error, "") << "command " << command;
        return reply.body.empty() ? Json::object() : Json::parse(reply.body);
    }

    std::string session_id_;

private:
    grpc::GenericStub stub_;
};

// Commands are sent as plain numbers instead of the generated enum, so a renumbered schema shows
// up here. The order matters: registration supplies the session id, and the rename must come
// before the save, close and reopen that prove it was stored.
TEST(WireFormatTest, EveryCommandWorksFromHandEncodedBytes) {
    SessionFolder folder;
    StandinServer server;
    HandEncodedClient client("127.0.0.1:" + std::to_string(server.start(folder.session_path().string())));

    // CId_RegisterConnection = 70
    const Json registered = client.send(70, {{"company_name", "Zanthral"}, {"application_name", "Velmor"}});
    client.session_id_ = registered.at("session_id").get<std::string>();
    ASSERT_FALSE(client.session_id_.empty());
    // The last request the server recorded is the registration. Its values show that header fields
    // 2, 3 and 5 arrive where the hand-made encoding puts them.
    const RequestRecord seen = server.recent_requests().back();
    EXPECT_EQ(seen.command, 70);
    EXPECT_EQ(seen.version, 2025);
    EXPECT_EQ(seen.version_minor, 10);

    EXPECT_EQ(client.send(55), (Json{{"version", 2025}}));                     // CId_GetPTSLVersion
    EXPECT_EQ(client.send(42), (Json{{"session_name", "Velmor Test"}}));       // CId_GetSessionName
    // Kept for reopening the session at the end, when the server has none open to ask about.
    const std::string session_path = client.send(43)["session_path"]["path"];  // CId_GetSessionPath
    EXPECT_EQ(session_path, folder.session_path().string());
    const Json files = client.send(16, {{"file_filters", {"OnTimeline_Files"}},  // CId_GetFileLocation
                                        {"pagination_request", {{"limit", 0}, {"offset", 0}}}});
    // The session lists six files and Unused.wav is on no clip, which leaves five. Offline.wav
    // counts although it is not on disk.
    EXPECT_EQ(files["file_locations"].size(), 5u);
    const Json clips =
        client.send(125, {{"pagination_request", {{"limit", 0}, {"offset", 0}}}});  // CId_GetClipList
    EXPECT_EQ(clips["clips"][0]["clip_full_name"], "Dx_Line_01");
    const fs::path export_path = folder.root() / "session_info_velmor.txt";
    EXPECT_EQ(client.send(30, {{"track_list_type", "SelectedTracksOnly"},  // CId_ExportSessionInfoAsText
                               {"include_track_edls", true},
                               {"location_type", "TLType_Samples"},
                               {"output_type", "ESI_File"},
                               {"output_path", export_path.string()}}),
              Json::object());
    // The newline straight after Dx keeps "Dx Alt" from matching.
    EXPECT_NE(read_file(export_path).find("TRACK NAME:\tDx\n"), std::string::npos);
    EXPECT_EQ(
        client.send(63, {{"clip_name", "Dx_Line_02"}, {"new_name", "D2"}, {"rename_file", true}}),  // Rename
        Json::object());
    // rename_file was true, so the media file must have been renamed along with the clip.
    EXPECT_TRUE(fs::exists(folder.media("D2.wav")));
    // The close that follows does not save, so the name found after reopening must have been
    // written by this command.
    EXPECT_EQ(client.send(18), Json::object());                              // CId_SaveSession
    EXPECT_EQ(client.send(17, {{"save_on_close", false}}), Json::object());  // CId_CloseSession
    EXPECT_FALSE(server.session());
    EXPECT_EQ(client.send(1, {{"session_path", session_path}}), Json::object());  // CId_OpenSession
    // Dx_Line_02 was the second clip of the first track, hence these indexes.
    EXPECT_EQ(server.session()->tracks[0].clips[1].name, "D2");
}

// Sends odd requests one after another to one server, with a normal command after each to show
// that it still answers.
TEST(WireFormatTest, OddBytesOnTheWireDoNotStopTheService) {
    SessionFolder folder;
    StandinServer server;
    HandEncodedClient client("127.0.0.1:" + std::to_string(server.start(folder.session_path().string())));
    client.session_id_ = client.send(70, {{"company_name", "Z"}, {"application_name", "V"}})["session_id"];

    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string unknown_field = encode_request(42, client.session_id_, "");
    // Appended behind a complete request. A protobuf parser steps over fields it does not know, so
    // the message itself is still well formed.
    put_int(unknown_field, 9, 7);  // a field this schema does not have
    std::string negative_command;
    {
        // Built by hand with just a command and a session id, leaving the version fields out.
        std::string header;
        put_int(header, 2, -1);
        put_bytes(header, 4, client.session_id_);
        put_bytes(negative_command, 1, header);
    }
    // The truncated row stops inside the header, whose length prefix promises more bytes than
    // follow. The garbage row is a varint that has not ended after ten bytes, the longest one
    // allowed.
    const Case cases[] = {
        {"empty message", ""},
        {"unknown field", unknown_field},
        {"negative command", negative_command},
        {"body not UTF-8", encode_request(125, client.session_id_, "{\"x\": \"\xff\xfe\"}")},
        {"truncated", encode_request(42, client.session_id_, "").substr(0, 5)},
        {"garbage", std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded reply;
        const grpc::Status status = client.call_raw(c.bytes, reply);
        // Either gRPC rejects bytes that are no Request at all, or the service answers.
        if (status.ok()) {
            // Two emptiness flags that differ mean exactly one of body and error is filled: an
            // answer has to be a result or an error, not both and not neither.
            EXPECT_NE(reply.body.empty(), reply.error.empty());
        }
        // Uses the same session id as before, so this also shows that the registration and the
        // open session outlived the odd request.
        EXPECT_EQ(client.send(42)["session_name"], "Velmor Test");
    }
}

}  // namespace
}  // namespace velmor::standin::test
