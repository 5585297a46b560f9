// "Sort Files to Folders...": the sort dialog does the work; the window opens it.
#include <QCoreApplication>

#include "velmor/main_window.h"
#include "velmor/sort/session_scan_worker.h"
#include "velmor/sort/sort_dialog.h"

namespace velmor {

namespace {

// Longest wait at quit, in milliseconds, for a scan left running by a closed sort dialog. A scan
// still in a Pro Tools call after that can no longer reach the window (its client accessor is
// cut) and ends with the process.
constexpr int PARKED_SCAN_QUIT_WAIT_MS = 3000;

}  // namespace

void MainWindow::open_sort_dialog() {
    static bool quit_wait_installed = false;
    if (!quit_wait_installed) {
        quit_wait_installed = true;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
            SessionScanWorker::wait_for_running_scans(PARKED_SCAN_QUIT_WAIT_MS);
            ClientAccess::cut_all();
        });
    }
    SortToFoldersDialog dialog(
        pro_tools_link(), [this] { return naming_inputs(); }, this);
    dialog.exec();
}

}  // namespace velmor
