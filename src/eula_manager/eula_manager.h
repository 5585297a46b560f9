// EulaManager keeps the record that the user accepted the licence agreement and privacy
// policy: eula.json in the application-support folder, one compact JSON object such as
// {"accepted": true, "eula_version": "1.0", "accepted_at": "2026-01-05T09:30:12.123456+00:00",
// "fingerprint": "<sha-256 hex>"}. A record counts only for the current EULA_VERSION, so new
// texts shipped under a new version are asked for again.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <string>

namespace velmor {

inline constexpr char EULA_VERSION[] = "1.0";

class EulaManager {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `clock` gives the moment of acceptance (system_clock::now when empty); tests pass a fixed one.
    explicit EulaManager(Clock clock = {});

    // True exactly when eula.json can be read and parsed, is a JSON object, its "accepted" is
    // the literal true (not 1, not "true") and its "eula_version" equals EULA_VERSION. Never
    // throws: anything else means not accepted.
    bool is_accepted() const;

    // Writes the record (creating the folder when needed) and replaces any earlier one; a record
    // that could not be parsed is kept beside it first. Throws velmor::Error when it cannot be
    // written; the caller decides how far that matters (start-up goes on regardless).
    void accept() const;

    // Full path of eula.json.
    static QString record_path();

    // "2026-01-05T09:30:12.123456+00:00" for a moment in UTC; the fraction (microseconds,
    // truncated) is left out when it is zero.
    static std::string format_accepted_at(std::chrono::system_clock::time_point moment);

private:
    Clock clock_;
};

}  // namespace velmor
