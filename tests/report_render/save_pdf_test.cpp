// The PDF save flow around the document itself: the proposed file name, the writing on a worker
// thread behind a progress dialog (and its cancel), and the box after saving, whose "Show in
// Finder" goes through the platform's reveal. Every dialog is answered through its real object.
#include "reveal_recorder.h"
#include "velmor/report/save_pdf.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <atomic>

#include "common/worker_thread.h"
#include "diagnostics_log/diagnostics_log.h"
#include "modal_driver.h"
#include "pdf_probe.h"
#include "report_fixtures.h"
#include "temp_env.h"
#include "velmor/report/pdf_write_worker.h"

using namespace velmor;
using test::file_step;
using test::ModalDriver;
using test::OpenedUrls;
using test::saved_box_step;
using test::settings_step;

namespace {

// `n` measured clips with graphs, every tenth one failed: enough sections for the writing to
// take a while.
std::vector<LoudnessResult> clips(int n) {
    std::vector<LoudnessResult> results;
    for (int i = 0; i < n; ++i) {
        const std::string name = "Reel1_Dialog_" + std::to_string(i);
        results.push_back(i % 10 == 9 ? test::failed_clip(name, "ffmpeg could not decode the file")
                                      : test::measured_clip(name, 120.0));
    }
    return results;
}

}  // namespace

class SavePdfTest : public QObject {
    Q_OBJECT

private slots:
    void proposed_file_name_data() {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("want");
        const QString tail = QStringLiteral("Loudness Report 2026-03-04.pdf");
        QTest::newRow("plain") << "Reel 1 Mix"
                               << "Reel 1 Mix " + tail;
        QTest::newRow("slash and colon become dashes") << "Ep 1/2: Final"
                                                       << "Ep 1-2- Final " + tail;
        QTest::newRow("double quotes become single") << "Ep \"Pilot\""
                                                     << "Ep 'Pilot' " + tail;
        QTest::newRow("control characters dropped") << QStringLiteral("Reel\t1\n") << "Reel1 " + tail;
        QTest::newRow("blanks and leading dots removed") << "  ..Reel 1  "
                                                         << "Reel 1 " + tail;
        QTest::newRow("no session name") << "" << tail;
        QTest::newRow("only dots") << "..." << tail;
        QTest::newRow("accents and emoji kept")
            << QStringLiteral("Scène 🎬") << QStringLiteral("Scène 🎬 ") + tail;
        // 300 "é" (2 bytes each): cut whole characters so the name is at most 255 bytes.
        QTest::newRow("long name cut to 255 bytes")
            << QString(300, QChar(0xe9)) << QString((255 - 1 - tail.size()) / 2, QChar(0xe9)) + " " + tail;
    }
    void proposed_file_name() {
        QFETCH(QString, session);
        QFETCH(QString, want);
        const QString name = proposed_report_file_name(session, QDate(2026, 3, 4));
        QCOMPARE(name, want);
        QVERIFY(name.toUtf8().size() <= 255);
    }

    // The file dialog opens with the proposed name, the date from the flow's clock.
    void save_dialog_proposes_session_and_date() {
        test::TempSupportDir support;
        QTemporaryDir dir;
        OpenedUrls opened;
        QString proposed;
        ModalDriver driver({settings_step({}),
                            [&](QWidget* w) {
                                auto* dialog = qobject_cast<QFileDialog*>(w);
                                QVERIFY(dialog);
                                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                QVERIFY(name);
                                proposed = name->text();
                                // Accepted as proposed, in the test's folder.
                                dialog->setDirectory(dir.path());
                                static_cast<QDialog*>(dialog)->accept();
                            },
                            saved_box_step("Ep 1-2 'Pilot' Loudness Report 2026-03-04.pdf")});
        const QString written = save_pdf_report(nullptr, {test::measured_clip("A", 10)}, "Ep 1/2 \"Pilot\"",
                                                AnalysisOptions{}, [] { return QDate(2026, 3, 4); });
        QVERIFY(driver.done());
        QCOMPARE(proposed, QStringLiteral("Ep 1-2 'Pilot' Loudness Report 2026-03-04.pdf"));
        QCOMPARE(written, dir.filePath(proposed));
        QVERIFY(QFile::exists(written));
    }

#if defined(__linux__)
    // "Show in Folder" in the box after saving: the platform's reveal is started for the written
    // file (on Linux a stand-in xdg-open on PATH records that it was asked for the file's folder).
    void saved_box_reveals_the_file() {
        test::TempSupportDir support;
        QTemporaryDir dir;
        OpenedUrls opened;
        test::RevealRecorder reveal;
        const QString folder = dir.filePath("Client's Reports");
        QVERIFY(QDir().mkpath(folder));
        ModalDriver driver({settings_step({}), file_step(folder + "/reel 1"),
                            saved_box_step("reel 1.pdf", /*reveal=*/true)});
        const QString written =
            save_pdf_report(nullptr, {test::measured_clip("A", 10)}, "S", AnalysisOptions{});
        QVERIFY(driver.done());
        QCOMPARE(written, folder + "/reel 1.pdf");
        QTRY_VERIFY_WITH_TIMEOUT(reveal.asked(), 10000);
        QCOMPARE(reveal.arguments(), folder + "\n");
        // The viewer was asked to open it too, as before.
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(written)});
    }
#endif

    // The worker writes on its own thread and reports every section placed, in order, from there.
    void worker_writes_on_its_own_thread() {
        QTemporaryDir dir;
        const QString path = dir.filePath("report.pdf");
        auto* worker = new PdfWriteWorker(clips(12), path, "S", ReportOptions{});
        std::atomic<QThread*> progress_thread{nullptr}, finish_thread{nullptr};
        QList<int> placed;
        QString error;
        bool cancelled = true, finished = false;
        // Direct connections: the lambdas run where the signals are emitted.
        connect(
            worker, &PdfWriteWorker::progress, worker,
            [&](int done, int total) {
                progress_thread = QThread::currentThread();
                QCOMPARE(total, 12);
                placed << done;
            },
            Qt::DirectConnection);
        connect(
            worker, &PdfWriteWorker::finished, worker,
            [&](const QString& e, bool c) {
                finish_thread = QThread::currentThread();
                error = e;
                cancelled = c;
                finished = true;
            },
            Qt::DirectConnection);
        WorkerThread thread;
        thread.start(worker, &PdfWriteWorker::run);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
        QVERIFY(thread.stop());
        QVERIFY(error.isEmpty());
        QVERIFY(!cancelled);
        QVERIFY(progress_thread.load() && progress_thread.load() != QThread::currentThread());
        QCOMPARE(finish_thread.load(), progress_thread.load());
        QVERIFY(!placed.isEmpty());
        QCOMPARE(placed.back(), 12);
        QVERIFY(std::is_sorted(placed.begin(), placed.end()));
        QVERIFY(test::pdf_text(path).contains("Reel1_Dialog_11"));
    }

    // Through the real flow: the progress dialog is up while the PDF is written, counts the clip
    // sections, and the GUI thread's event loop keeps running (a timer keeps firing) meanwhile.
    void progress_dialog_while_writing() {
        test::TempSupportDir support;
        QTemporaryDir dir;
        OpenedUrls opened;
        const std::vector<LoudnessResult> results = clips(60);
        int maximum = -1, ticks_while_up = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            if (qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) ++ticks_while_up;
        });
        tick.start(5);
        ModalDriver driver({settings_step({}), file_step(dir.filePath("big")), saved_box_step("big.pdf")});
        driver.on_progress = [&](QProgressDialog* progress) {
            maximum = progress->maximum();
            QCOMPARE(progress->windowModality(), Qt::WindowModal);
        };
        QVERIFY(!save_pdf_report(nullptr, results, "S", AnalysisOptions{}).isEmpty());
        QVERIFY(driver.done());
        QCOMPARE(driver.progress_labels, QStringList{QStringLiteral("Writing the PDF report…")});
        QCOMPARE(maximum, 60);
        QVERIFY(ticks_while_up > 0);
        QVERIFY(test::pdf_text(dir.filePath("big.pdf")).contains("Reel1_Dialog_59"));
    }

    // Cancel in the progress dialog: the writing stops, no file (nor a temporary one) is left, no
    // box is shown and the log says so.
    void cancelling_the_write_leaves_no_file() {
        test::TempSupportDir support;
        QTemporaryDir dir;
        OpenedUrls opened;
        const std::vector<LoudnessResult> results = clips(200);
        ModalDriver driver({settings_step({}), file_step(dir.filePath("big"))});
        driver.on_progress = [](QProgressDialog* progress) {
            QPushButton* cancel = nullptr;
            for (QPushButton* b : progress->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Cancel")) cancel = b;
            QVERIFY(cancel);
            cancel->click();
        };
        QVERIFY(save_pdf_report(nullptr, results, "S", AnalysisOptions{}).isEmpty());
        QVERIFY(driver.done());
        QCOMPARE(driver.progress_labels.size(), 1);
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
        QVERIFY(opened.urls.isEmpty());
        QVERIFY(read_log_text().contains(QStringLiteral("[INFO] PDF export cancelled: ") +
                                         dir.filePath("big.pdf")));
    }

    // A worker cancelled before it starts writes nothing and says it was cancelled.
    void worker_cancelled_before_start_writes_nothing() {
        QTemporaryDir dir;
        auto* worker = new PdfWriteWorker(clips(3), dir.filePath("r.pdf"), "S", ReportOptions{});
        bool cancelled = false, finished = false;
        connect(worker, &PdfWriteWorker::finished, this, [&](const QString& error, bool c) {
            QVERIFY(error.isEmpty());
            cancelled = c;
            finished = true;
        });
        worker->cancel();
        WorkerThread thread;
        thread.start(worker, &PdfWriteWorker::run);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
        QVERIFY(cancelled);
        QVERIFY(!QFile::exists(dir.filePath("r.pdf")));
    }
};

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    SavePdfTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "save_pdf_test.moc"
