// The stand-in scripting service as a gRPC server: the unary "/ptsl.PTSL/SendGrpcRequest" on a
// loopback port, answering from a StandinCore, with fault injection (delays, forced errors and
// warnings, quitting after N answers) and a log of recent requests for tests to inspect.
// The executable ptsl-standin wraps it; tests run it in-process on port 0.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_handlers.h"
#include "fault_options.h"

namespace velmor::standin {

class StandinServer {
public:
    static constexpr size_t kRequestLogSize = 64;

    StandinServer();
    ~StandinServer();  // stops
    StandinServer(const StandinServer&) = delete;
    StandinServer& operator=(const StandinServer&) = delete;

    // Loads the session file and serves it on `address` ("HOST:PORT", loopback only, port 0 for
    // any free port). `overrides` win over the session file's faults. Returns the bound port.
    // Throws velmor::Error (unreadable session, non-loopback address, port taken, started before:
    // a server serves once).
    int start(const std::string& session_path, const std::string& address = "127.0.0.1:0",
              const FaultOptions& overrides = {});

    // Stops listening and waits for calls in flight; injected delays are cut short. Idempotent.
    void stop();

    // Marks the server as asked to stop (by a signal, or by reaching exit_after) and wakes
    // wait_for_stop_request(). Does not stop it: the owner calls stop().
    void request_stop();
    // True once request_stop() was called; waits up to `timeout` for it.
    bool wait_for_stop_request(std::chrono::milliseconds timeout);

    // "host:port" with the bound port.
    std::string address() const;
    int port() const;
    // The name of the session served at start.
    std::string session_name() const;
    // The effective fault options (session file merged with the overrides).
    FaultOptions faults() const;
    // A copy of the session as it stands now, or nothing while it is closed.
    std::optional<Session> session() const;
    // The last kRequestLogSize requests, oldest first.
    std::vector<RequestRecord> recent_requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmor::standin
