// A child process for the shell's process-level tests. Modes:
//   crash-event     an exception thrown from a Qt event handler inside VelmorApplication's loop
//   crash-main      an exception escaping main()
//   crash-segv      an invalid memory write
//   startup-decline run_velmor, pressing "Decline" in the agreement dialog
//   startup-accept  run_velmor, scrolling to the end and pressing "I Agree" if the dialog
//                   appears; prints "MAIN WINDOW SHOWN" and the gRPC variables when the main
//                   window is up, then closes it.
// A message box shown during start-up (another Velmor running) is printed after "MESSAGE BOX: "
// (title, text, informative text, one a line) and answered with its OK button.
// Both start-up modes print "MAIN WINDOW SHOWN" whenever a main window becomes visible.
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "diagnostics_log/crash_handler.h"
#include "velmor/eula_dialog.h"
#include "velmor/startup.h"
#include "velmor/velmor_application.h"

namespace {

bool g_accept = false;

void drive_startup() {
    static bool dialog_handled = false;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        // Another Velmor holds the lock: report the box, then press its button.
        std::printf("MESSAGE BOX: %s\n%s\n%s\n", qPrintable(box->windowTitle()), qPrintable(box->text()),
                    qPrintable(box->informativeText()));
        std::fflush(stdout);
        box->button(QMessageBox::Ok)->click();
        return;
    }
    if (auto* dialog = dynamic_cast<velmor::EulaDialog*>(QApplication::activeModalWidget())) {
        if (dialog_handled) return;
        if (!g_accept) {
            dialog_handled = true;
            dialog->findChild<QPushButton*>("decline_btn")->click();
            return;
        }
        auto* text = dialog->findChild<QTextBrowser*>("agreement_text");
        text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
        auto* agree = dialog->findChild<QPushButton*>("agree_btn");
        if (agree->isEnabled()) {
            dialog_handled = true;
            agree->click();
        }
        return;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) {
            std::printf("MAIN WINDOW SHOWN\nGRPC_VERBOSITY=%s\nGRPC_TRACE=%s\nGRPC_ENABLE_FORK_SUPPORT=%s\n",
                        qgetenv("GRPC_VERBOSITY").constData(), qgetenv("GRPC_TRACE").constData(),
                        qgetenv("GRPC_ENABLE_FORK_SUPPORT").constData());
            std::fflush(stdout);
            widget->close();
        }
    }
}

// Runs inside the QApplication constructor, so the driver exists before run_velmor shows anything.
void install_startup_driver() {
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, &drive_startup);
    poll->start(20);
    // A dialog that never closes would hang the test; end with a code the test reports.
    QTimer::singleShot(30000, [] { std::_Exit(3); });
}

// A deliberate segmentation fault. Left out of the undefined-behaviour sanitizer (scripts/ubsan.sh),
// which would stop the process with its own report before the signal reaches the crash handler.
[[noreturn]] __attribute__((no_sanitize("undefined"))) void invalid_write() {
    volatile int* volatile target = nullptr;
    *target = 42;
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MODE\n", argv[0]);
        return 2;
    }
    const char* mode = argv[1];

    if (std::strcmp(mode, "crash-event") == 0) {
        velmor::install_crash_handler();
        velmor::VelmorApplication app(argc, argv);
        QTimer::singleShot(0, [] { throw std::runtime_error("probe: failure in an event handler"); });
        return app.exec();
    }
    if (std::strcmp(mode, "crash-main") == 0) {
        velmor::install_crash_handler();
        throw std::runtime_error("probe: failure in main");
    }
    if (std::strcmp(mode, "crash-segv") == 0) {
        velmor::install_crash_handler();
        invalid_write();
    }
    if (std::strcmp(mode, "startup-decline") == 0 || std::strcmp(mode, "startup-accept") == 0) {
        g_accept = std::strcmp(mode, "startup-accept") == 0;
        qAddPreRoutine(&install_startup_driver);
        return velmor::run_velmor(argc, argv);
    }
    std::fprintf(stderr, "unknown mode %s\n", mode);
    return 2;
}
