// Answering the modal windows of the report's save flow through their real objects: the report
// settings, the file dialog (typed into its name field), message boxes; and catching the request
// to open the written file in the system viewer.
#pragma once

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <deque>
#include <functional>

#include "report_settings_dialog_peer.h"
#include "velmor/report/report_settings_dialog.h"

namespace velmor::test {

// Answers the modal windows that open one after another, each with the next step; a step that
// meets a window of another kind fails the test. Progress dialogs close by themselves: they are
// not steps, but each one seen is handed to `on_progress` (when set) and its label recorded.
class ModalDriver : public QObject {
public:
    using Step = std::function<void(QWidget*)>;
    std::function<void(QProgressDialog*)> on_progress;
    QStringList progress_labels;
    // A modal window already up when the driver starts (the report dialog) is not one of its steps,
    // nor is a window answered before when it is on top again for a moment (the report dialog
    // between the settings and the file dialog on a loaded machine).
    explicit ModalDriver(std::deque<Step> steps) : steps_(std::move(steps)) {
        if (QWidget* up = QApplication::activeModalWidget()) seen_ << up;
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || seen_.contains(modal)) return;
            seen_ << modal;
            if (auto* progress = qobject_cast<QProgressDialog*>(modal)) {
                progress_labels << progress->labelText();
                if (on_progress) on_progress(progress);
                return;
            }
            if (steps_.empty()) {
                // Nothing more was expected: report the window and close it, so the test ends.
                if (auto* box = qobject_cast<QMessageBox*>(modal))
                    qWarning() << "unexpected box:" << box->text();
                QTest::qFail(
                    qPrintable(QStringLiteral("unexpected window ") + modal->metaObject()->className()),
                    __FILE__, __LINE__);
                QTimer::singleShot(0, modal, [modal] { modal->close(); });
                return;
            }
            Step step = std::move(steps_.front());
            steps_.pop_front();
            // Run outside this handler: a step may open the next modal window itself.
            QTimer::singleShot(0, modal, [step = std::move(step), modal] { step(modal); });
        });
        timer_.start();
    }
    bool done() const { return steps_.empty(); }

private:
    std::deque<Step> steps_;
    QTimer timer_;
    QList<QPointer<QWidget>> seen_;
};

inline ModalDriver::Step settings_step(std::function<void(ReportSettingsDialog*)> fill, bool accept = true) {
    return [fill, accept](QWidget* w) {
        auto* dialog = qobject_cast<ReportSettingsDialog*>(w);
        QVERIFY2(dialog, qPrintable(QStringLiteral("expected the report settings, got ") +
                                    w->metaObject()->className()));
        if (fill) fill(dialog);
        (accept ? peer(*dialog).save_btn : peer(*dialog).cancel_btn)->click();
    };
}

inline ModalDriver::Step file_step(const QString& path, const QString& want_title = {}) {
    return [path, want_title](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY2(dialog,
                 qPrintable(QStringLiteral("expected a file dialog, got ") + w->metaObject()->className()));
        if (!want_title.isEmpty()) QCOMPARE(dialog->windowTitle(), want_title);
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed into the file name field, as a user does.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(path);
        static_cast<QDialog*>(dialog)->accept();  // as the Save / Open button does
    };
}

inline ModalDriver::Step box_step(QMessageBox::StandardButton press, QString* title = nullptr,
                                  QString* text = nullptr) {
    return [press, title, text](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY2(box,
                 qPrintable(QStringLiteral("expected a message box, got ") + w->metaObject()->className()));
        if (title) *title = box->windowTitle();
        if (text) *text = box->text();
        box->button(press)->click();
    };
}

// The box that ends a successful save: checks its title and text, then presses "Show in Folder"
// when `reveal` is set, else OK.
inline ModalDriver::Step saved_box_step(const QString& file_name, bool reveal = false) {
    return [file_name, reveal](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY2(box,
                 qPrintable(QStringLiteral("expected the saved box, got ") + w->metaObject()->className()));
        QCOMPARE(box->windowTitle(), QStringLiteral("PDF Saved"));
        QCOMPARE(box->text(), QStringLiteral("The loudness report was saved as \"%1\".").arg(file_name));
        QAbstractButton* show = nullptr;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("Show in Folder")) show = b;
        QVERIFY2(show, "the saved box has no Show in Folder button");
        (reveal ? show : box->button(QMessageBox::Ok))->click();
    };
}

// Where the system viewer would have been asked to open a file.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

}  // namespace velmor::test
