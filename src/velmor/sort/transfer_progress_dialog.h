// The progress window of a running transfer. It has no cancel button, and neither Escape nor the
// window's close button closes it while files are moving: a copy or move stopped half-way would
// leave the session closed in Pro Tools with nobody to reopen it. The sort dialog closes it with
// finish() once the worker has ended.
#pragma once

#include <QProgressDialog>

namespace velmor {

class TransferProgressDialog : public QProgressDialog {
    Q_OBJECT
public:
    TransferProgressDialog(const QString& title, int total, QWidget* parent);

    // Sets the bar to its end and closes the window.
    void finish();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool _finished = false;
};

}  // namespace velmor
