// The one current PTSLClient of the program, shared between the GUI thread (which replaces it on
// every reconnection attempt) and workers (which read it and keep their copy alive until their
// call returns).
//
// A user action that sends commands holds the link while it does: connection supervision then
// neither sends its liveness request beside the action's calls (Pro Tools answers one request at
// a time, so a liveness request queued behind a two-minute enumeration would miss its deadline
// and mark a working link lost) nor closes the client the action is using.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace velmor {

class PTSLClient;

// Counts itself on its holder's counter for as long as it lives. The counter is shared, so a
// hold kept by a worker that outlives the holder is still safe to release.
class LinkHold {
public:
    explicit LinkHold(std::shared_ptr<std::atomic<int>> count) : count_(std::move(count)) { ++*count_; }
    ~LinkHold() { --*count_; }
    LinkHold(const LinkHold&) = delete;
    LinkHold& operator=(const LinkHold&) = delete;

private:
    std::shared_ptr<std::atomic<int>> count_;
};

class CurrentClient {
public:
    CurrentClient() = default;
    explicit CurrentClient(std::shared_ptr<PTSLClient> client) : client_(std::move(client)) {}

    // The current client, not held: for supervision itself.
    std::shared_ptr<PTSLClient> get() const {
        std::lock_guard lock(mutex_);
        return client_;
    }

    // The current client, held: held() stays true until every copy of the returned pointer is
    // gone. Null when there is no client.
    std::shared_ptr<PTSLClient> get_held() const {
        struct Held {
            Held(std::shared_ptr<PTSLClient> c, std::shared_ptr<std::atomic<int>> count)
                : client(std::move(c)), hold(std::move(count)) {}
            std::shared_ptr<PTSLClient> client;
            LinkHold hold;
        };
        std::shared_ptr<PTSLClient> client = get();
        if (!client) return nullptr;
        PTSLClient* raw = client.get();
        auto held = std::make_shared<Held>(std::move(client), holds_);
        return std::shared_ptr<PTSLClient>(std::move(held), raw);
    }

    // True while a user action holds the link. Any thread.
    bool held() const { return holds_->load() > 0; }

    // Installs `next` and returns the client it replaced.
    std::shared_ptr<PTSLClient> exchange(std::shared_ptr<PTSLClient> next) {
        std::lock_guard lock(mutex_);
        std::swap(client_, next);
        return next;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<PTSLClient> client_;
    std::shared_ptr<std::atomic<int>> holds_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace velmor
