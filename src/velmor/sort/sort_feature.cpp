// Opening the sort dialog, and what the sort asks of the window's close and of the program's quit.
#include "velmor/sort/sort_feature.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QWidget>

#include "velmor/sort/file_transfer.h"

namespace velmor {

namespace {

// Longest wait at quit, in milliseconds, for the scans closed dialogs left running, all together.
// A scan still in a Pro Tools call after that holds its own client, not the window, and ends
// with the process.
constexpr int LEFT_SCAN_QUIT_WAIT_MS = 3000;

}  // namespace

SortFeature::SortFeature(ProToolsLink link, SortToFoldersDialog::InputsSource inputs, QWidget* window)
    : QObject(window), _link(std::move(link)), _inputs(std::move(inputs)), _window(window) {
    _window->installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SortFeature::_wait_for_left_scans);
}

void SortFeature::open_dialog() {
    SortToFoldersDialog dialog(_link, _inputs, _window);
    connect(&dialog, &SortToFoldersDialog::scan_left_running, this, [this](QThread* thread) {
        std::erase_if(_left_scans, [](const QPointer<QThread>& left) { return left.isNull(); });
        _left_scans.emplace_back(thread);
    });
    dialog.exec();
}

bool SortFeature::eventFilter(QObject* watched, QEvent* event) {
    // Files are being copied or moved: the window stays, and so a quit is refused too.
    if (watched == _window && event->type() == QEvent::Close && FileTransferWorker::running_count() > 0) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void SortFeature::_wait_for_left_scans() {
    const QDeadlineTimer deadline(LEFT_SCAN_QUIT_WAIT_MS);
    for (const QPointer<QThread>& thread : _left_scans)
        if (thread) thread->wait(deadline);
}

}  // namespace velmor
