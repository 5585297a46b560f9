// A scripting service written only from the wire tables: it decodes and encodes the bytes by
// hand (no generated code), so a client that talks to it has its field numbers, command
// numbers, header versions and session-id flow right.
#pragma once

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velmor::test {

class IndependentPtslServer {
public:
    struct Seen {
        uint64_t command = 0;
        uint64_t version = 0;
        uint64_t version_minor = 0;
        std::string session_id;
        std::string body;
    };
    struct Answer {
        std::string body;
        std::string error = {};
        int delay_ms = 0;
    };

    IndependentPtslServer();
    ~IndependentPtslServer();

    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<Seen> seen() const;
    // Answer for a command number; registration (70) answers {"session_id": "indep-7"}.
    void set_answer(uint64_t command, Answer answer);

    // Internal: builds the response bytes for one request's bytes.
    std::string handle(const std::string& request_bytes, int* delay_ms);
    const std::string& method_path() const { return method_; }

private:
    class Service;
    std::unique_ptr<Service> service_;
    std::unique_ptr<grpc::Server> server_;
    int port_ = 0;
    std::string method_ = "/ptsl.PTSL/SendGrpcRequest";
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
    std::map<uint64_t, Answer> answers_;
};

}  // namespace velmor::test
