// A named pipe for tests of code that must never block on one. Opening a pipe for reading waits
// for a writer: if the code under test does that, release() plays the writer once, so the stuck
// call returns and the test fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>

namespace velmor::test {

class NamedPipe {
public:
    explicit NamedPipe(std::string path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("cannot make a named pipe " + path_);
    }
    ~NamedPipe() { ::unlink(path_.c_str()); }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    const std::string& path() const { return path_; }

    // Opens and closes the write end, which ends a reader's wait in open (it then reads end of
    // file). Does nothing when no reader is waiting.
    void release() const {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }

private:
    std::string path_;
};

// Runs `f` on its own thread and waits up to `limit`. When it is still running then, `release`
// (which must make it return) is called and the result is false; the thread is always joined.
inline bool finishes_within(std::chrono::milliseconds limit, const std::function<void()>& f,
                            const std::function<void()>& release) {
    std::future<void> done = std::async(std::launch::async, f);
    if (done.wait_for(limit) == std::future_status::ready) {
        done.get();
        return true;
    }
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) release();
    return false;
}

}  // namespace velmor::test
