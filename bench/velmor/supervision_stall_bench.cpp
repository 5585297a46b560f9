// The longest stall of the main window's event loop while Pro Tools is not running: the window
// supervises a loopback port nothing listens on (a new client every 4 s) and a 5 ms timer
// records every gap between its ticks. The goal is under 100 ms throughout; the ratio printed
// is the longest gap against that goal.
//
//   supervision_stall_bench [SECONDS]   (default 60)
#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "velmor/main_window.h"

namespace {

// A loopback port that nothing listens on: bound once to find it free, then released.
QByteArray closed_address() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return "127.0.0.1:" + QByteArray::number(probe.serverPort());
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir support;
    qputenv("VELMOR_SUPPORT_DIR", support.path().toUtf8());
    qputenv("VELMOR_PTSL_ADDRESS", closed_address());
    qputenv("VELMOR_UPDATE_HOST", closed_address());  // the update check fails at once, offline
    QApplication app(argc, argv);

    QElapsedTimer construct;
    construct.start();
    velmor::MainWindow window;
    window.show();
    const qint64 construct_ms = construct.elapsed();

    QElapsedTimer clock, since_tick;
    clock.start();
    since_tick.start();
    qint64 longest_ms = 0, longest_at_ms = 0;
    int ticks = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 gap = since_tick.restart();
        ++ticks;
        if (gap > longest_ms) {
            longest_ms = gap;
            longest_at_ms = clock.elapsed();
        }
        if (clock.elapsed() >= seconds * 1000) app.quit();
    });
    tick.start(5);
    app.exec();

    std::printf("window construction with nothing listening: %lld ms\n",
                static_cast<long long>(construct_ms));
    std::printf("%d ticks over %d s; longest gap between 5 ms ticks: %lld ms (at %.1f s)\n", ticks, seconds,
                static_cast<long long>(longest_ms), longest_at_ms / 1000.0);
    std::printf("ratio against the 100 ms goal: %.3f\n", longest_ms / 100.0);
    return 0;
}
