// The one current PTSLClient of the program, shared between the GUI thread (which replaces it on
// every reconnection attempt) and workers (which read it and keep their copy alive until their
// call returns).
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace velmor {

class PTSLClient;

class CurrentClient {
public:
    std::shared_ptr<PTSLClient> get() const {
        std::lock_guard lock(mutex_);
        return client_;
    }

    // Installs `next` and returns the client it replaced.
    std::shared_ptr<PTSLClient> exchange(std::shared_ptr<PTSLClient> next) {
        std::lock_guard lock(mutex_);
        std::swap(client_, next);
        return next;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<PTSLClient> client_;
};

}  // namespace velmor
