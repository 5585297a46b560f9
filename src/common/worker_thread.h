// Running one QObject worker on a thread of its own, for every background job of the program (the
// update check, the loudness analysis, the session scan, the file transfer, velmor-measure).
//
// The worker reports through queued signals. Stopping asks the thread to end and waits a bounded
// time; a thread that is still busy then (a slow server, a file copy on a stalled network volume)
// is parked: it is detached from its owner and deletes itself, and its worker, when it ends.
// A thread is never terminated by force: that could leave a file half written or a lock held.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <utility>

namespace velmor {

class WorkerThread {
public:
    WorkerThread() = default;
    // Stops with the default wait when still running.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Moves `worker` (which must have no parent) to a new thread and calls `run` on that thread
    // when it starts. The worker is deleted on its own thread once the thread has finished.
    // Connect the worker's signals before calling: they arrive queued in the receivers' threads.
    template <typename Worker>
    void start(Worker* worker, void (Worker::*run)()) {
        QThread* thread = prepare(worker);
        QObject::connect(thread, &QThread::started, worker, run);
        thread->start();
    }

    // True from start() until the thread has ended or been parked.
    bool running() const;

    // The thread, or nullptr before start() and after stop().
    QThread* thread() const { return thread_; }

    // Asks the thread's event loop to end and waits at most `wait_ms` milliseconds. A worker busy
    // in a long loop must be told to cancel first. True when the thread ended (or none ran);
    // false when it was parked. Either way this object no longer refers to the thread.
    bool stop(int wait_ms = DEFAULT_STOP_WAIT_MS);

    // Longest wait of the destructor, in milliseconds.
    static constexpr int DEFAULT_STOP_WAIT_MS = 3000;

    // Threads parked and not yet ended, across the process.
    static int parked_count();

private:
    QThread* prepare(QObject* worker);

    QPointer<QThread> thread_;
};

}  // namespace velmor
