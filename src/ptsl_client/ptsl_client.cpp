#include "ptsl_client/ptsl_client.h"

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <cmath>
#include <iostream>

#include "ptsl.grpc.pb.h"
#include "ptsl_client/ptsl_address.h"
#include "ptsl_client/ptsl_response.h"

namespace velmor {

namespace {

const char* status_code_name(grpc::StatusCode code) {
    switch (code) {
        case grpc::StatusCode::OK: return "OK";
        case grpc::StatusCode::CANCELLED: return "CANCELLED";
        case grpc::StatusCode::UNKNOWN: return "UNKNOWN";
        case grpc::StatusCode::INVALID_ARGUMENT: return "INVALID_ARGUMENT";
        case grpc::StatusCode::DEADLINE_EXCEEDED: return "DEADLINE_EXCEEDED";
        case grpc::StatusCode::NOT_FOUND: return "NOT_FOUND";
        case grpc::StatusCode::ALREADY_EXISTS: return "ALREADY_EXISTS";
        case grpc::StatusCode::PERMISSION_DENIED: return "PERMISSION_DENIED";
        case grpc::StatusCode::RESOURCE_EXHAUSTED: return "RESOURCE_EXHAUSTED";
        case grpc::StatusCode::FAILED_PRECONDITION: return "FAILED_PRECONDITION";
        case grpc::StatusCode::ABORTED: return "ABORTED";
        case grpc::StatusCode::OUT_OF_RANGE: return "OUT_OF_RANGE";
        case grpc::StatusCode::UNIMPLEMENTED: return "UNIMPLEMENTED";
        case grpc::StatusCode::INTERNAL: return "INTERNAL";
        case grpc::StatusCode::UNAVAILABLE: return "UNAVAILABLE";
        case grpc::StatusCode::DATA_LOSS: return "DATA_LOSS";
        case grpc::StatusCode::UNAUTHENTICATED: return "UNAUTHENTICATED";
        default: return "UNKNOWN";
    }
}

// "UNAVAILABLE: failed to connect to all addresses; ..." — callers classify failures by these
// substrings, so the code name always leads and the transport's own detail follows unchanged.
std::string transport_error_text(const grpc::Status& status) {
    std::string text = status_code_name(status.error_code());
    text += ": ";
    text += status.error_message();
    if (!status.error_details().empty()) {
        text += " (";
        text += status.error_details();
        text += ")";
    }
    return text;
}

// Every client gets a subchannel pool of its own. With gRPC's global pool a new client shares
// the connection of the previous, still-alive one to the same address; while Pro Tools is not
// running that connection sits in reconnect back-off, and the new client's registration then
// waits for the whole deadline instead of being refused at once.
// Replies are allowed far beyond gRPC's default 4 MB: the media answer of a film-size session
// (100,000 file locations) is about 11 MB.
std::shared_ptr<grpc::Channel> make_channel(const std::string& address) {
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    arguments.SetMaxReceiveMessageSize(MAX_REPLY_BYTES);
    return grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), arguments);
}

void set_deadline(grpc::ClientContext& context, std::optional<double> timeout_s) {
    if (!timeout_s) return;
    const double seconds = std::isfinite(*timeout_s) ? std::max(0.0, *timeout_s) : 0.0;
    context.set_deadline(std::chrono::system_clock::now() +
                         std::chrono::microseconds(static_cast<long long>(seconds * 1e6)));
}

}  // namespace

// The channel and stub, plus the contexts of calls in flight so disconnect() can cancel them.
struct PTSLClient::Impl {
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<ptsl::PTSL::Stub> stub;
    std::mutex calls_mutex;
    std::set<grpc::ClientContext*> calls;
    bool closed = false;
};

// The two JSON texts of one answer.
struct PTSLClient::Answer {
    std::string body_json;
    std::string error_json;
};

PTSLClient::PTSLClient(std::string address) : address_(std::move(address)) {}

PTSLClient::~PTSLClient() { disconnect(); }

void PTSLClient::connect(double timeout_s) {
    if (!is_loopback_address(address_))
        throw Error("UNAVAILABLE: the Pro Tools scripting service address must be on this computer "
                    "(127.0.0.1, localhost or [::1] with a port), not \"" + address_ + "\"");
    auto impl = std::make_shared<Impl>();
    impl->channel = make_channel(address_);
    impl->stub = ptsl::PTSL::NewStub(impl->channel);
    {
        std::lock_guard lock(mutex_);
        impl_ = impl;
        register_timeout_s_ = timeout_s;
    }
    std::lock_guard registering(register_mutex_);
    register_connection(timeout_s);
}

void PTSLClient::register_connection(double timeout_s) {
    Json body = Json::object();
    body["company_name"] = "Zanthral";
    body["application_name"] = "Velmor";
    const Answer answer = call(ptsl::CId_RegisterConnection, body.dump(), timeout_s, nullptr);
    const Json result = interpret_ptsl_response(answer.body_json, answer.error_json);
    std::string id;
    const auto it = result.find("session_id");
    if (it != result.end() && it->is_string()) id = it->get<std::string>();
    {
        std::lock_guard lock(mutex_);
        session_id_ = id;
    }
    // On standard error, so a tool's standard output carries only its own result.
    std::cerr << "✅ Connected! Session ID: " << id << std::endl;
}

void PTSLClient::register_again(const std::string& stale_id) {
    std::lock_guard registering(register_mutex_);
    double timeout_s = 0;
    {
        std::lock_guard lock(mutex_);
        if (session_id_ != stale_id) return;  // another call registered meanwhile
        timeout_s = register_timeout_s_;
    }
    register_connection(timeout_s);
}

Json PTSLClient::send_command(std::string_view command_name, const Json& body, std::optional<double> timeout_s) {
    ptsl::CommandId command{};
    if (!ptsl::CommandId_Parse(std::string(command_name), &command))
        throw Error("Unknown PTSL command: " + std::string(command_name));
    if (!body.is_object() && !body.is_null())
        throw Error("The body of " + std::string(command_name) + " must be a JSON object");
    const std::string body_text = body.is_object() && !body.empty()
                                      ? body.dump(-1, ' ', false, Json::error_handler_t::replace)
                                      : std::string();

    std::string sent_id;
    Answer answer = call(command, body_text, timeout_s, &sent_id);
    if (command != ptsl::CId_RegisterConnection && is_not_registered_answer(answer.error_json)) {
        // Pro Tools restarted since we registered and did nothing with the command: register
        // with the new instance and send it once more.
        register_again(sent_id);
        answer = call(command, body_text, timeout_s, nullptr);
    }
    return interpret_ptsl_response(answer.body_json, answer.error_json);
}

PTSLClient::Answer PTSLClient::call(int command, const std::string& body_text,
                                    std::optional<double> timeout_s, std::string* sent_id) {
    std::shared_ptr<Impl> impl;
    std::string session_id;
    {
        std::lock_guard lock(mutex_);
        impl = impl_;
        session_id = session_id_;
    }
    if (!impl) throw Error("UNAVAILABLE: not connected to the Pro Tools scripting service");
    // The registration goes out without one: it is what hands one out.
    if (command == ptsl::CId_RegisterConnection) session_id.clear();
    if (sent_id) *sent_id = session_id;

    ptsl::Request request;
    ptsl::RequestHeader* header = request.mutable_header();
    header->set_command(static_cast<ptsl::CommandId>(command));
    header->set_version(PTSL_VERSION);
    header->set_version_minor(PTSL_VERSION_MINOR);
    header->set_session_id(session_id);
    if (!body_text.empty()) request.set_request_body_json(body_text);

    grpc::ClientContext context;
    set_deadline(context, timeout_s);
    {
        std::lock_guard lock(impl->calls_mutex);
        if (impl->closed) throw Error("CANCELLED: the connection to Pro Tools was closed");
        impl->calls.insert(&context);
    }
    ptsl::Response response;
    const grpc::Status status = impl->stub->SendGrpcRequest(&context, request, &response);
    {
        std::lock_guard lock(impl->calls_mutex);
        impl->calls.erase(&context);
    }
    if (!status.ok()) throw Error(transport_error_text(status));
    return {std::move(*response.mutable_response_body_json()),
            std::move(*response.mutable_response_error_json())};
}

void PTSLClient::disconnect() {
    std::shared_ptr<Impl> impl;
    {
        std::lock_guard lock(mutex_);
        impl.swap(impl_);
    }
    if (!impl) return;
    // Calls still running on another thread hold `impl`; cancel them so they fail now instead
    // of waiting on a channel nobody supervises any more.
    std::lock_guard lock(impl->calls_mutex);
    impl->closed = true;
    for (grpc::ClientContext* context : impl->calls) context->TryCancel();
}

std::string PTSLClient::session_id() const {
    std::lock_guard lock(mutex_);
    return session_id_;
}

}  // namespace velmor
