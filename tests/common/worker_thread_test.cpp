// The worker-thread helper: the worker runs on its own thread and goes with it; a stop waits a
// bounded time; a thread still busy then is parked, left running, and deletes itself when done.
#include "common/worker_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <atomic>

namespace {

class Worker : public QObject {
    Q_OBJECT
public:
    std::atomic<bool> release{true};
    QThread* ran_on = nullptr;

    void run() {
        ran_on = QThread::currentThread();
        while (!release.load()) QThread::msleep(5);  // busy outside any event loop
        emit done(QThread::currentThread() == thread());
    }

signals:
    void done(bool on_own_thread);
};

}  // namespace

class WorkerThreadTest : public QObject {
    Q_OBJECT
private slots:
    void runs_on_its_own_thread_and_goes_with_it();
    void a_busy_thread_is_parked_and_deletes_itself();
    void destroying_the_helper_stops_the_thread();
};

void WorkerThreadTest::runs_on_its_own_thread_and_goes_with_it() {
    velmor::WorkerThread helper;
    auto* worker = new Worker;
    QPointer<Worker> watch(worker);
    QSignalSpy done(worker, &Worker::done);
    helper.start(worker, &Worker::run);
    QTRY_COMPARE(done.size(), 1);
    QCOMPARE(done.at(0).at(0).toBool(), true);
    QVERIFY(worker->ran_on != QThread::currentThread());
    QVERIFY(helper.running());

    QVERIFY(helper.stop(1000));
    QVERIFY(helper.thread() == nullptr);
    QTRY_VERIFY(watch.isNull());  // deleted on its own thread as that thread ended
    QCOMPARE(velmor::WorkerThread::parked_count(), 0);
}

void WorkerThreadTest::a_busy_thread_is_parked_and_deletes_itself() {
    velmor::WorkerThread helper;
    auto* worker = new Worker;
    worker->release = false;
    QPointer<Worker> watch_worker(worker);
    helper.start(worker, &Worker::run);
    QPointer<QThread> watch_thread(helper.thread());
    QTRY_VERIFY(worker->ran_on != nullptr);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!helper.stop(100));
    QVERIFY2(clock.elapsed() < 2000, QByteArray::number(clock.elapsed()));  // bounded, not the worker's time
    QVERIFY(helper.thread() == nullptr);
    QVERIFY(!watch_thread.isNull() && watch_thread->isRunning());  // left running, never terminated
    QCOMPARE(velmor::WorkerThread::parked_count(), 1);

    worker->release = true;
    QTRY_VERIFY(watch_thread.isNull());  // it ended and deleted itself
    QTRY_VERIFY(watch_worker.isNull());
    QCOMPARE(velmor::WorkerThread::parked_count(), 0);
}

void WorkerThreadTest::destroying_the_helper_stops_the_thread() {
    QPointer<QThread> watch_thread;
    QPointer<Worker> watch_worker;
    {
        velmor::WorkerThread helper;
        auto* worker = new Worker;
        watch_worker = worker;
        helper.start(worker, &Worker::run);
        watch_thread = helper.thread();
    }
    QVERIFY(watch_thread.isNull());
    QTRY_VERIFY(watch_worker.isNull());
}

QTEST_GUILESS_MAIN(WorkerThreadTest)
#include "worker_thread_test.moc"
