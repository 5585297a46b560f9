// Starting, stopping and parking worker threads.
#include "common/worker_thread.h"

#include <QDeadlineTimer>
#include <atomic>

namespace velmor {

namespace {

std::atomic<int> parked_threads{0};

}  // namespace

WorkerThread::~WorkerThread() { stop(); }

QThread* WorkerThread::prepare(QObject* worker) {
    stop();
    auto* thread = new QThread();
    worker->moveToThread(thread);
    // The worker's last deferred delete runs on its own thread just before the thread ends.
    QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    thread_ = thread;
    return thread;
}

bool WorkerThread::running() const { return thread_ && thread_->isRunning(); }

bool WorkerThread::stop(int wait_ms) {
    QThread* thread = thread_.data();
    thread_ = nullptr;
    if (!thread) return true;
    thread->quit();
    if (thread->wait(QDeadlineTimer(wait_ms))) {
        delete thread;
        return true;
    }
    // Parked: the thread object must outlive the running thread. It is deleted from the event
    // loop of the thread that owns it once the worker thread has finished.
    ++parked_threads;
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        --parked_threads;
        thread->deleteLater();
    });
    if (thread->isFinished() && !thread->isRunning()) {
        // Finished between the wait and the connection: nothing will emit any more.
        --parked_threads;
        QObject::disconnect(thread, &QThread::finished, thread, nullptr);
        delete thread;
        return true;
    }
    return false;
}

int WorkerThread::parked_count() { return parked_threads.load(); }

}  // namespace velmor
