// One Velmor at a time: a lock on a file in the application-support folder. Two running copies
// would share the rename journal and the undo record, and the second one's start-up recovery
// could take over the first one's running batch.
//
// The lock is flock(2) on an open descriptor, not a lock file that names its owner's process
// (QLockFile): the system releases it when the process ends in any way, SIGKILL and crashes
// included, so no stale lock ever has to be guessed at, and a reused process id can never make
// a dead owner look alive. The descriptor is close-on-exec, so programs Velmor starts (ffmpeg,
// the file manager) do not inherit the lock and keep it after Velmor has gone.
#pragma once

#include <QString>
#include <string>

namespace velmor {

class InstanceLock {
public:
    static constexpr char FILE_NAME[] = "velmor.lock";

    enum class State {
        Held,           // this process holds the lock
        HeldElsewhere,  // another process holds it: Velmor is already running
        Failed          // the lock file could not be opened or locked (error() says why)
    };

    // Creates `folder` when missing, opens FILE_NAME in it and tries once to lock it, without
    // waiting. The lock lasts as long as this object.
    explicit InstanceLock(const QString& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }
    // Why the lock could not be tried (Failed): the path and the system's reason.
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    State state_ = State::Failed;
    std::string error_;
};

}  // namespace velmor
