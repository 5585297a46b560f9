// gRPC service and server lifetime, fault injection and the request log.
#include "standin_server.h"

#include <grpcpp/alarm.h>
#include <grpcpp/grpcpp.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

#include "command_failure.h"
#include "common/error.h"
#include "listen_address.h"
#include "ptsl.grpc.pb.h"

namespace velmor::standin {

namespace {

RequestRecord record_of(const ptsl::Request& request) {
    const ptsl::RequestHeader& h = request.header();
    RequestRecord r;
    r.task_id = h.task_id();
    r.command = static_cast<int>(h.command());
    r.version = h.version();
    r.session_id = h.session_id();
    r.version_minor = h.version_minor();
    r.version_revision = h.version_revision();
    r.versioned_request_header_json = h.versioned_request_header_json();
    r.body = request.request_body_json();
    return r;
}

}  // namespace

// Callback service: an answer counts as given when gRPC reports the call done (OnDone), which is
// what "quit right after the Nth answer has gone out" needs. Injected delays are gRPC alarms, so
// the answer is sent from gRPC's own threads and nothing blocks while a call waits. A serial
// service gives one call at a time its turn: the others wait in arrival order until the call
// before them is done, its delay included.
struct StandinServer::Impl final : public ptsl::PTSL::CallbackService {
    // One call in flight; deletes itself when gRPC is done with it.
    class Call final : public grpc::ServerUnaryReactor {
    public:
        Call(Impl& impl, bool last, RequestRecord record, ptsl::Response* response,
             std::chrono::milliseconds delay)
            : impl_(impl), last_(last), record_(std::move(record)), response_(response), delay_(delay) {
            std::lock_guard lock(impl_.stop_mutex);
            ++impl_.calls_in_flight;
        }

        // Answers now, or after the injected delay.
        void start() {
            if (delay_.count() > 0) return answer_later();
            impl_.answer(record_, response_);
            Finish(grpc::Status::OK);
        }

        // Called with stop_mutex held, so the alarm's callback cannot delete us meanwhile.
        void cut_short() { alarm_.Cancel(); }

        // Set with stop_mutex held: this call has the serial service's turn.
        void take_turn() { has_turn_ = true; }

        // Ends a call that never started (the service is stopping).
        void refuse() { Finish(stopping_status()); }

        void OnCancel() override {
            if (delayed_) alarm_.Cancel();
        }

        void OnDone() override {
            Call* next = nullptr;
            {
                std::lock_guard lock(impl_.stop_mutex);
                --impl_.calls_in_flight;
                impl_.stop_cv.notify_all();
                if (has_turn_) next = impl_.pass_turn();
            }
            if (last_) impl_.request_stop();
            delete this;
            if (next) next->start();
        }

    private:
        static grpc::Status stopping_status() {
            return grpc::Status(grpc::StatusCode::UNAVAILABLE, "ptsl-standin is stopping");
        }

        // Answers after the delay; stopping the server or the client giving up cuts it short.
        void answer_later() {
            std::unique_lock lock(impl_.stop_mutex);
            if (impl_.stopping) {
                lock.unlock();  // finishing may end the call, and ending it takes the lock
                return refuse();
            }
            impl_.delayed.insert(this);
            delayed_ = true;
            alarm_.Set(std::chrono::system_clock::now() + delay_, [this](bool fired) {
                {
                    std::lock_guard lock(impl_.stop_mutex);
                    impl_.delayed.erase(this);
                }
                if (!fired) return refuse();
                impl_.answer(record_, response_);
                Finish(grpc::Status::OK);
            });
        }

        Impl& impl_;
        const bool last_;  // the exit_after-th answer
        RequestRecord record_;
        ptsl::Response* response_ = nullptr;
        const std::chrono::milliseconds delay_;
        bool delayed_ = false;
        bool has_turn_ = false;
        grpc::Alarm alarm_;
    };

    std::unique_ptr<StandinCore> core;
    FaultOptions faults;
    std::string session_name;
    ListenAddress bound;
    std::unique_ptr<grpc::Server> server;

    mutable std::mutex log_mutex;
    std::deque<RequestRecord> log;

    // Answers begun; with exit_after N the N+1st and later calls are refused as if the
    // process were already gone.
    std::atomic<long long> answers{0};

    std::mutex stop_mutex;
    std::condition_variable stop_cv;
    bool stop_requested = false;
    bool stopping = false;
    std::set<Call*> delayed;  // calls waiting out an injected delay
    int calls_in_flight = 0;  // calls gRPC is not done with yet
    // Serial service: whether a call has the turn, and the calls waiting for it, oldest first.
    bool turn_taken = false;
    std::deque<Call*> waiting;

    grpc::ServerUnaryReactor* SendGrpcRequest(grpc::CallbackServerContext*, const ptsl::Request* request,
                                              ptsl::Response* response) override {
        RequestRecord record = record_of(*request);
        {
            std::lock_guard lock(log_mutex);
            log.push_back(record);
            if (log.size() > kRequestLogSize) log.pop_front();
        }
        const int exit_after = faults.exit_after_count();
        const long long n = ++answers;
        const auto command = command_from_number(record.command);
        const auto delay = command ? faults.delay_ms.find(*command) : faults.delay_ms.end();
        auto* call = new Call(*this, exit_after > 0 && n == exit_after, std::move(record), response,
                              std::chrono::milliseconds(delay != faults.delay_ms.end() ? delay->second : 0));
        if (exit_after > 0 && n > exit_after) {
            call->Finish(grpc::Status(
                grpc::StatusCode::UNAVAILABLE,
                "ptsl-standin has quit (exit after " + std::to_string(exit_after) + " answers)"));
            return call;
        }
        if (faults.is_serial()) {
            std::lock_guard lock(stop_mutex);
            if (turn_taken) {
                waiting.push_back(call);
                return call;
            }
            turn_taken = true;
            call->take_turn();
        }
        call->start();
        return call;
    }

    // With stop_mutex held, by the call whose turn ends: the next waiting call, now with the
    // turn (its owner starts it once the lock is released), or nothing.
    Call* pass_turn() {
        if (waiting.empty()) {
            turn_taken = false;
            return nullptr;
        }
        Call* next = waiting.front();
        waiting.pop_front();
        next->take_turn();
        return next;
    }

    // A forced error, warning or "not registered" replaces the command; otherwise the core
    // carries it out.
    void answer(const RequestRecord& record, ptsl::Response* response) {
        const auto command = command_from_number(record.command);
        Reply reply;
        if (command && faults.error.contains(*command))
            reply.error_json = error_document(error_type::kInjected, faults.error.at(*command), false);
        else if (command && faults.not_registered.contains(*command))
            reply.error_json = error_document(not_registered_failure(record.session_id));
        else if (command && faults.warning.contains(*command))
            reply.error_json = error_document(error_type::kInjected, faults.warning.at(*command), true);
        else
            reply = core->handle(record);
        response->set_response_body_json(std::move(reply.body_json));
        response->set_response_error_json(std::move(reply.error_json));
    }

    void request_stop() {
        std::lock_guard lock(stop_mutex);
        stop_requested = true;
        stop_cv.notify_all();
    }
};

StandinServer::StandinServer() : impl_(std::make_unique<Impl>()) {}

StandinServer::~StandinServer() { stop(); }

int StandinServer::start(const std::string& session_path, const std::string& address,
                         const FaultOptions& overrides) {
    // gRPC lets a service belong to one server only, so each StandinServer serves once.
    if (impl_->core) throw Error("This stand-in server was started before; make a new one to serve again");
    const ListenAddress wanted = parse_listen_address(address);
    Session session = load_session(session_path);
    impl_->faults = session.faults;
    impl_->faults.merge(overrides);
    impl_->session_name = session.session_name;
    impl_->core = std::make_unique<StandinCore>(std::move(session));

    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort(wanted.text(), grpc::InsecureServerCredentials(), &port);
    // gRPC shares ports by default; a second service on a taken port must fail, not half-work.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    builder.RegisterService(impl_.get());
    impl_->server = builder.BuildAndStart();
    if (!impl_->server || port == 0) {
        impl_->server.reset();
        throw Error("Cannot listen on " + wanted.text() +
                    ": the port is in use or the address is not available");
    }
    impl_->bound = {wanted.host, port};
    return port;
}

void StandinServer::stop() {
    if (!impl_->server) return;
    {
        std::unique_lock lock(impl_->stop_mutex);
        impl_->stopping = true;
        for (Impl::Call* call : impl_->delayed) call->cut_short();
        // Calls still waiting for their turn are refused; finishing them takes the lock.
        std::deque<Impl::Call*> waiting;
        waiting.swap(impl_->waiting);
        lock.unlock();
        for (Impl::Call* call : waiting) call->refuse();
        lock.lock();
        // Answers being worked out get up to two seconds to go out.
        impl_->stop_cv.wait_for(lock, std::chrono::seconds(2),
                                [this] { return impl_->calls_in_flight == 0; });
    }
    // Then at once: a polite shutdown would also wait for idle clients in other processes to
    // acknowledge the goodbye, which they only do when they next poll their connection.
    impl_->server->Shutdown(std::chrono::system_clock::now());
    impl_->server->Wait();
    impl_->server.reset();
}

void StandinServer::request_stop() { impl_->request_stop(); }

bool StandinServer::wait_for_stop_request(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->stop_mutex);
    return impl_->stop_cv.wait_for(lock, timeout, [this] { return impl_->stop_requested; });
}

std::string StandinServer::address() const { return impl_->bound.text(); }

int StandinServer::port() const { return impl_->bound.port; }

std::string StandinServer::session_name() const { return impl_->session_name; }

FaultOptions StandinServer::faults() const { return impl_->faults; }

std::optional<Session> StandinServer::session() const {
    return impl_->core ? impl_->core->session() : std::nullopt;
}

std::vector<RequestRecord> StandinServer::recent_requests() const {
    std::lock_guard lock(impl_->log_mutex);
    return {impl_->log.begin(), impl_->log.end()};
}

}  // namespace velmor::standin
