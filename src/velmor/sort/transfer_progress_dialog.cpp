// A progress window the user cannot close while the transfer runs.
#include "velmor/sort/transfer_progress_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "velmor/widgets/fit_to_screen.h"

namespace velmor {

TransferProgressDialog::TransferProgressDialog(const QString& title, int total, QWidget* parent)
    : QProgressDialog(parent) {
    setWindowTitle(title);
    fit_to_screen(this);
    setLabelText(QStringLiteral("Preparing…"));
    setCancelButton(nullptr);
    setRange(0, total);
    // The bar reaches its end as the last file starts; the window stays until finish().
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    setWindowModality(Qt::WindowModal);
    setAccessibleName(title);
    setValue(0);
}

void TransferProgressDialog::finish() {
    _finished = true;
    setValue(maximum());
    close();
}

void TransferProgressDialog::reject() {
    if (_finished) QProgressDialog::reject();
}

void TransferProgressDialog::closeEvent(QCloseEvent* event) {
    // QProgressDialog would take a close as a cancel.
    if (!_finished) {
        event->ignore();
        return;
    }
    QProgressDialog::closeEvent(event);
}

void TransferProgressDialog::keyPressEvent(QKeyEvent* event) {
    if (!_finished && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QProgressDialog::keyPressEvent(event);
}

}  // namespace velmor
