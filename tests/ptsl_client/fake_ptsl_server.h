// A scripted scripting service for client tests: records every request and answers with
// whatever the test sets, on a free loopback port.
#pragma once

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ptsl.grpc.pb.h"

namespace velmor::test {

// The test thread scripts and inspects this object while gRPC threads run SendGrpcRequest, so the
// handler, the registration answer and the request list are touched only under mutex_.
class FakePtslServer : public ptsl::PTSL::Service {
public:
    struct Answer {
        std::string body;
        std::string error = {};
        std::chrono::milliseconds delay{0};
    };
    using Handler = std::function<Answer(const ptsl::Request&)>;

    FakePtslServer() {
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
        builder.RegisterService(this);
        server_ = builder.BuildAndStart();
    }
    // Stops the server while the handler, the mutex and the list still exist: they are declared
    // after server_ and so would be destroyed before it.
    ~FakePtslServer() override { server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1)); }

    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Registration answers `registration_answer` ({"session_id": "sess-42"} unless a test
    // changes it); everything else uses the handler.
    void set_registration_answer(Answer answer) {
        std::lock_guard lock(mutex_);
        registration_ = std::move(answer);
    }

    // The handler is called with mutex_ held, so it must not call requests() or a setter of this
    // server: the mutex is not recursive and the call would deadlock.
    void set_handler(Handler handler) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }

    // Returns a copy in order of arrival, registrations included, so a connected client's first
    // command is at index 1.
    std::vector<ptsl::Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    grpc::Status SendGrpcRequest(grpc::ServerContext* context, const ptsl::Request* request,
                                 ptsl::Response* response) override {
        // With no handler set, this stays empty and the client receives an OK status with two
        // empty texts.
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(*request);
            if (request->header().command() == ptsl::CId_RegisterConnection)
                answer = registration_;
            else if (handler_)
                answer = handler_(*request);
        }
        // The wait is outside the lock, so requests() stays usable meanwhile. Checking for
        // cancellation every 5 ms ends the call soon after the client's deadline, so a 3 s delay
        // does not hold up the shutdown.
        const auto until = std::chrono::steady_clock::now() + answer.delay;
        while (std::chrono::steady_clock::now() < until && !context->IsCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        response->set_response_body_json(answer.body);
        response->set_response_error_json(answer.error);
        // A refusal travels in the error text of the response, so the gRPC status stays OK even
        // for a scripted error.
        return grpc::Status::OK;
    }

private:
    int port_ = 0;
    std::unique_ptr<grpc::Server> server_;
    mutable std::mutex mutex_;
    Handler handler_;
    Answer registration_{R"({"session_id": "sess-42"})"};
    std::vector<ptsl::Request> requests_;
};

}  // namespace velmor::test
