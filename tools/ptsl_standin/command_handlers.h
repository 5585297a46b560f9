// The stand-in's behaviour, free of any transport: a request (command number, header fields,
// body text) goes in, a response (body text or error document text) comes out. Holds the open
// session and the registered connections; safe to call from many server threads at once.
#pragma once

#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "session_model.h"

namespace velmor::standin {

inline constexpr int kServiceVersion = 2025;

// One request as it arrived, header fields included, kept for the request log.
struct RequestRecord {
    std::string task_id;
    int command = 0;
    int version = 0;
    std::string session_id;
    int version_minor = 0;
    int version_revision = 0;
    std::string versioned_request_header_json;
    std::string body;
};

// Exactly one of the two is set (an empty body text means the command has no result).
struct Reply {
    std::string body_json;
    std::string error_json;
};

class StandinCore {
public:
    explicit StandinCore(Session session);

    // Never throws: every failure, however malformed the request, becomes an error document.
    Reply handle(const RequestRecord& request);

    // A copy of the open session, or nothing after CId_CloseSession.
    std::optional<Session> session() const;

private:
    std::string dispatch(int command, const RequestRecord& request);
    std::string fresh_session_id();

    mutable std::mutex mutex_;
    std::optional<Session> session_;
    std::set<std::string> registered_;
    std::mt19937_64 random_;
};

}  // namespace velmor::standin
