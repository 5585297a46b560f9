// Running one apply or undo batch on a worker thread while a modal progress dialog shows how far
// it has come ("Renaming 120 of 5,000" and the clip's name). Users rename thousands of clips at a
// time; the window keeps painting meanwhile, and Cancel stops the batch after the rename in
// flight (a rename cannot be taken back halfway).
#pragma once

#include <QDialog>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "velmor/naming/rename_batch.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace velmor {

// The line above the bar: apply_progress_text or undo_progress_text.
using ProgressLine = QString (*)(std::size_t index, std::size_t total);

// The dialog itself. Closing it (Escape, the window's close button) asks for a cancel like the
// button does; it closes when the batch has ended, never before.
class BatchProgressDialog : public QDialog {
    Q_OBJECT

public:
    BatchProgressDialog(QWidget* parent, const QString& title, ProgressLine line, std::size_t total);

    QLabel* count_label() const { return _count; }
    QLabel* clip_label() const { return _clip; }
    QPushButton* cancel_button() const { return _cancel; }

    void show_progress(qulonglong index, qulonglong total, const QString& clip_name);

    void reject() override;  // Escape: cancel, stay open

signals:
    void cancel_requested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _request_cancel();

    ProgressLine _line;
    QLabel* _count;
    QLabel* _clip;
    QProgressBar* _bar;
    QPushButton* _cancel;
};

// The batch's side: runs the job on its thread and passes its progress on, at most one report
// per PROGRESS_INTERVAL (plus the first and the last), so a fast batch does not flood the window.
class BatchWorker : public QObject {
    Q_OBJECT

public:
    using Job = std::function<void(const BatchControl&)>;
    static constexpr std::chrono::milliseconds PROGRESS_INTERVAL{40};

    BatchWorker(Job job, std::shared_ptr<std::atomic<bool>> cancel);

    void run();

signals:
    void progress(qulonglong index, qulonglong total, const QString& clip_name);
    // The job returned; `escaped_error` is the text of an exception it let out, empty when none.
    void done(const QString& escaped_error);

private:
    Job _job;
    std::shared_ptr<std::atomic<bool>> _cancel;
};

// Runs `job` on a worker thread, shows the dialog modally over `parent` until the job returns,
// and returns then. `total` is the number of renames the batch will send when nothing stops it.
// The job fills its results in itself; an exception it lets out is returned as its text (empty:
// none).
std::string run_batch_with_progress(QWidget* parent, const QString& title, ProgressLine line,
                                    std::size_t total, BatchWorker::Job job);

}  // namespace velmor
