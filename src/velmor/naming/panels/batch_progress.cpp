// The progress dialog of a rename batch and the worker that runs the batch beside it.
#include "velmor/naming/panels/batch_progress.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "common/worker_thread.h"
#include "velmor/widgets/fit_to_screen.h"

namespace velmor {

namespace {

constexpr int DIALOG_MIN_WIDTH = 380;  // pixels: room for a long clip name before eliding

// QProgressBar counts in int; a batch of more than two billion renames only moves it coarser.
int bar_value(qulonglong n) { return int(std::min<qulonglong>(n, qulonglong(INT_MAX))); }

}  // namespace

BatchProgressDialog::BatchProgressDialog(QWidget* parent, const QString& title, ProgressLine line,
                                         std::size_t total)
    : QDialog(parent),
      _line(line),
      _count(new QLabel(this)),
      _clip(new QLabel(this)),
      _bar(new QProgressBar(this)),
      _cancel(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("rename_progress"));
    setWindowTitle(title);
    fit_to_screen(this);
    setModal(true);
    setMinimumWidth(DIALOG_MIN_WIDTH);

    auto* layout = new QVBoxLayout(this);
    // Both lines are read out as what they say; the descriptions say what they are.
    _count->setAccessibleDescription(QStringLiteral("Progress"));
    layout->addWidget(_count);
    _clip->setStyleSheet(QStringLiteral("color: gray;"));
    _clip->setTextFormat(Qt::PlainText);
    _clip->setAccessibleDescription(QStringLiteral("Clip"));
    layout->addWidget(_clip);
    _bar->setRange(0, bar_value(total));
    _bar->setValue(0);
    _bar->setAccessibleName(title);
    layout->addWidget(_bar);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    _cancel->setAccessibleName(QStringLiteral("Cancel"));
    buttons->addWidget(_cancel);
    layout->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, &BatchProgressDialog::_request_cancel);
}

void BatchProgressDialog::show_progress(qulonglong index, qulonglong total, const QString& clip_name) {
    _count->setText(_line(std::size_t(index), std::size_t(total)));
    _clip->setText(clip_name);
    _bar->setMaximum(bar_value(total));
    // The bar shows renames finished; the line names the one in flight.
    _bar->setValue(bar_value(index > 0 ? index - 1 : 0));
}

void BatchProgressDialog::reject() { _request_cancel(); }

void BatchProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    _request_cancel();
}

void BatchProgressDialog::_request_cancel() {
    if (!_cancel->isEnabled()) return;
    _cancel->setEnabled(false);
    _cancel->setText(QStringLiteral("Stopping…"));
    emit cancel_requested();
}

BatchWorker::BatchWorker(Job job, std::shared_ptr<std::atomic<bool>> cancel)
    : _job(std::move(job)), _cancel(std::move(cancel)) {}

void BatchWorker::run() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point last_report{};
    BatchControl control;
    control.cancel = _cancel.get();
    control.progress = [this, &last_report](std::size_t index, std::size_t total,
                                            const std::string& clip_name) {
        const Clock::time_point now = Clock::now();
        if (index != 1 && index != total && now - last_report < PROGRESS_INTERVAL) return;
        last_report = now;
        emit progress(index, total, QString::fromStdString(clip_name));
    };
    QString escaped;
    try {
        _job(control);
    } catch (const std::exception& e) {
        escaped = QString::fromUtf8(e.what());
    } catch (...) {
        escaped = QStringLiteral("The rename batch stopped with an unknown failure");
    }
    emit done(escaped);
}

std::string run_batch_with_progress(QWidget* parent, const QString& title, ProgressLine line,
                                    std::size_t total, BatchWorker::Job job) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    BatchProgressDialog dialog(parent, title, line, total);
    auto* worker = new BatchWorker(std::move(job), cancel);
    std::string escaped;
    QObject::connect(worker, &BatchWorker::progress, &dialog, &BatchProgressDialog::show_progress);
    QObject::connect(worker, &BatchWorker::done, &dialog, [&dialog, &escaped](const QString& error) {
        escaped = error.toStdString();
        dialog.accept();
    });
    QObject::connect(&dialog, &BatchProgressDialog::cancel_requested, &dialog,
                     [cancel] { cancel->store(true); });
    WorkerThread thread;
    thread.start(worker, &BatchWorker::run);
    // done() arrives queued, so it is handled inside this loop even for a batch that ends at once.
    dialog.exec();
    // The job has returned; the thread only has to leave its event loop.
    thread.stop();
    return escaped;
}

}  // namespace velmor
