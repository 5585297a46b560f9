// PTSLClient: Velmor's only way of talking to Pro Tools. It opens a plaintext gRPC channel to
// the scripting service on this machine, registers, and sends commands whose arguments and
// results are JSON objects. Warning-only answers succeed with "_ptsl_warnings" in the result;
// any real error fails with "PTSL Error: ...". Transport failures fail with a text that starts
// with the gRPC status code in capitals ("UNAVAILABLE: ...").
//
// Safe to use from several threads at once (the GUI thread and the sort scan worker); hold it
// by std::shared_ptr, because the connection supervisor replaces it while a worker may still be
// calling it. Nothing here logs: callers do; connect() only writes its one registration line
// to standard error.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"

namespace velmor {

inline constexpr int PTSL_VERSION = 2025;
inline constexpr int PTSL_VERSION_MINOR = 10;

// Largest reply accepted, in bytes: far above the largest session's media answer.
inline constexpr int MAX_REPLY_BYTES = 512 * 1024 * 1024;

// "host:port" of the scripting service: VELMOR_PTSL_ADDRESS when set, else 127.0.0.1:31416.
std::string default_ptsl_address();

class PTSLClient {
public:
    // No I/O: the channel is opened by connect().
    explicit PTSLClient(std::string address = default_ptsl_address());
    ~PTSLClient();
    PTSLClient(const PTSLClient&) = delete;
    PTSLClient& operator=(const PTSLClient&) = delete;

    // Opens the channel and registers; `timeout_s` is the registration deadline in seconds.
    // Throws velmor::Error with the transport text or "PTSL Error: ...".
    void connect(double timeout_s = 5.0);

    // Sends one command by its schema name ("CId_GetSessionName"). `body` must be a JSON object
    // (an empty object sends no body). `timeout_s` is a deadline in seconds; none when absent.
    // When Pro Tools answers that the session id is not registered (it restarted since connect),
    // the command was not carried out: the client registers again and sends it once more, with
    // the same deadline; a second such answer fails like any other error.
    Json send_command(std::string_view command_name, const Json& body = Json::object(),
                      std::optional<double> timeout_s = std::nullopt);

    // Closes the channel: calls still running on this client fail. Does not tell Pro Tools
    // and keeps session_id(); the object is not used again afterwards.
    void disconnect();

    std::string session_id() const;
    const std::string& address() const { return address_; }

private:
    struct Impl;
    struct Answer;

    // One call with the current session id (returned in `sent_id`); transport failures throw.
    Answer call(int command, const std::string& body_text, std::optional<double> timeout_s,
                std::string* sent_id);
    // Registers and stores the new session id; `timeout_s` is the registration deadline.
    void register_connection(double timeout_s);
    // Registers again unless another thread already did since `stale_id` was sent.
    void register_again(const std::string& stale_id);

    std::string address_;
    mutable std::mutex mutex_;
    std::shared_ptr<Impl> impl_;  // channel and stub; null before connect and after disconnect
    std::string session_id_;
    double register_timeout_s_ = 5.0;  // connect()'s deadline, also for registering again
    std::mutex register_mutex_;        // one registration at a time
};

}  // namespace velmor
