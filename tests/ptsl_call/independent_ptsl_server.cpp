/*
 * Answers one gRPC method through the generic callback API, so requests and responses pass through
 * here as raw bytes. For each incoming call the service creates a reactor, which reads one
 * message, hands its bytes to handle() and writes back the bytes that it returns. handle() first
 * records what it decoded, then picks an answer from the command number and the session id. One
 * mutex guards the record and the scripted answers, because a test sets and reads them on its own
 * thread while gRPC threads serve calls.
 */
#include "independent_ptsl_server.h"

#include <chrono>
#include <thread>

#include "raw_protobuf.h"

namespace velmor::test {

namespace {

// A ByteBuffer may hold one message in several slices, so they are joined in order. A failed Dump
// yields an empty string, not an error.
std::string to_string(const grpc::ByteBuffer& buffer) {
    std::vector<grpc::Slice> slices;
    std::string out;
    if (!buffer.Dump(&slices).ok()) return out;
    for (const auto& s : slices) out.append(reinterpret_cast<const char*>(s.begin()), s.size());
    return out;
}

// The message is pasted in without JSON escaping, so it must hold no quotes, backslashes or
// control characters.
std::string error_document(const std::string& message) {
    return R"({"errors":[{"command_error_type":"Refused","command_error_message":")" + message +
           R"(","is_warning":false}]})";
}

}  // namespace

class IndependentPtslServer::Service : public grpc::CallbackGenericService {
public:
    explicit Service(IndependentPtslServer* owner) : owner_(owner) {}

    grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* context) override {
        class Reactor : public grpc::ServerGenericBidiReactor {
        public:
            Reactor(IndependentPtslServer* owner, bool known) : owner_(owner) {
                if (!known) {
                    // Finishing without a read means OnReadDone does not run for this call; OnDone
                    // still follows and frees the reactor.
                    Finish(grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "unknown method"));
                    return;
                }
                StartRead(&request_);
            }
            void OnReadDone(bool ok) override {
                if (!ok) {
                    Finish(grpc::Status(grpc::StatusCode::INTERNAL, "no request"));
                    return;
                }
                int delay_ms = 0;
                std::string bytes;
                try {
                    bytes = owner_->handle(to_string(request_), &delay_ms);
                } catch (const std::exception& e) {
                    // An exception must not escape into gRPC's callback thread, so it ends the
                    // call with its text as the status message.
                    Finish(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, e.what()));
                    return;
                }
                // By now handle() has released the mutex, so a delayed answer does not block
                // seen(), set_answer() or the handling of another call.
                if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
                grpc::Slice slice(bytes);
                response_ = grpc::ByteBuffer(&slice, 1);
                // The write is asynchronous and takes a pointer, so the buffer is a member that
                // lives until OnDone.
                StartWriteAndFinish(&response_, grpc::WriteOptions(), grpc::Status::OK);
            }
            // gRPC calls this last for a reactor, so the object created with new in CreateReactor
            // can delete itself here.
            void OnDone() override { delete this; }

        private:
            IndependentPtslServer* owner_;
            grpc::ByteBuffer request_;
            grpc::ByteBuffer response_;
        };
        return new Reactor(owner_, context->method() == owner_->method_path());
    }

private:
    IndependentPtslServer* owner_;
};

IndependentPtslServer::IndependentPtslServer() : service_(std::make_unique<Service>(this)) {
    grpc::ServerBuilder builder;
    // Port 0 lets the system pick a free port; BuildAndStart stores it in port_, which address()
    // reads.
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.RegisterCallbackGenericService(service_.get());
    server_ = builder.BuildAndStart();
}

IndependentPtslServer::~IndependentPtslServer() {
    // Runs while the mutex and the containers used by handle() still exist, since members are
    // destroyed only after this body. Calls still open after one second are cancelled.
    server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
}

std::vector<IndependentPtslServer::Seen> IndependentPtslServer::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

void IndependentPtslServer::set_answer(uint64_t command, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[command] = std::move(answer);
}

std::string IndependentPtslServer::handle(const std::string& request_bytes, int* delay_ms) {
    // Request: 1 header (message), 2 request_body_json (string).
    // RequestHeader: 2 command (enum), 3 version, 4 session_id, 5 version_minor.
    const auto request = raw::decode(request_bytes);
    Seen seen;
    if (const auto* header = raw::find(request, 1)) {
        const auto fields = raw::decode(header->bytes);
        if (const auto* f = raw::find(fields, 2)) seen.command = f->varint;
        if (const auto* f = raw::find(fields, 3)) seen.version = f->varint;
        if (const auto* f = raw::find(fields, 4)) seen.session_id = f->bytes;
        if (const auto* f = raw::find(fields, 5)) seen.version_minor = f->varint;
    }
    if (const auto* body = raw::find(request, 2)) seen.body = body->bytes;

    Answer answer;
    {
        std::lock_guard lock(mutex_);
        // Recorded before an answer is chosen, so refused calls appear in seen() too.
        seen_.push_back(seen);
        // Checked before the session id, which a client does not have until this answer. It also
        // means an answer set for 70 has no effect.
        if (seen.command == 70) {
            answer.body = R"({"session_id":"indep-7"})";
        } else if (seen.session_id != "indep-7") {
            answer.error = error_document("not registered");
        } else if (auto it = answers_.find(seen.command); it != answers_.end()) {
            answer = it->second;
        } else {
            // An unscripted command gets its own number back: 55 is answered with {"command":55},
            // which lets a test check the number that arrived.
            answer.body = "{\"command\":" + std::to_string(seen.command) + "}";
        }
    }
    *delay_ms = answer.delay_ms;
    // Response: 1 header (left out), 2 response_body_json, 3 response_error_json.
    std::string out;
    // An empty text is left out of the message, so an answer with only an error carries field 3
    // alone.
    if (!answer.body.empty()) raw::put_bytes(out, 2, answer.body);
    if (!answer.error.empty()) raw::put_bytes(out, 3, answer.error);
    return out;
}

}  // namespace velmor::test
