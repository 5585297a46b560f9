// Starting and stopping the update thread.
#include "velmor/update/update_thread.h"

namespace velmor {

// Runs the checker on its own thread and later ends that thread within a bounded wait. Both
// connections precede start(), so neither signal is missed.
void start_update_check(QThread* thread, UpdateChecker* checker) {
    checker->moveToThread(thread);
    QObject::connect(thread, &QThread::started, checker, &UpdateChecker::check);
    QObject::connect(thread, &QThread::finished, checker, &QObject::deleteLater);
    thread->start();
}

bool stop_update_check(QThread* thread, int wait_ms) {
    thread->quit();
    if (thread->wait(QDeadlineTimer(wait_ms))) return true;
    // Reached only on time-out; a parent would delete the QThread while it still runs.
    thread->setParent(nullptr);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    return false;
}

}  // namespace velmor
