// The acceptance run of the PDF report: the demo session served by the stand-in Pro Tools, the
// main window's "Loudness Report..." button with a project name in the naming settings, the real
// analysis, then "Save PDF Report…" with a letterhead and a logo, a file name typed without
// ".pdf", and the written file read back.
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "loudness_report_dialog_peer.h"
#include "main_window_peer.h"
#include "make_demo_session/demo_session.h"
#include "modal_driver.h"
#include "pdf_probe.h"
#include "report_settings_dialog_peer.h"
#include "report_test_support.h"
#include "standin_harness.h"
#include "velmor/main_window.h"
#include "velmor/report/logo_drop_zone.h"
#include "velmor/report/loudness_report_dialog.h"

using namespace velmor;

class ReportPdfDemoTest : public QObject {
    Q_OBJECT

private slots:
    void demo_session_report_from_the_window() {
        test::StandinHarness harness;
        QTemporaryDir out_dir;
        harness.serve(demo::make_demo_session(harness.session_path()).session_file);

        const QString logo = out_dir.filePath("logo.png");
        QImage image(400, 100, QImage::Format_RGB32);
        image.fill(qRgb(230, 20, 20));  // a colour nothing else on the page has
        QVERIFY(image.save(logo));

        test::OpenedUrls opened;
        QList<LoudnessResult> results;
        bool saved = false;
        {
            MainWindow window;
            peer(window).connect_timer->stop();
            peer(window).project_name->setText(QStringLiteral(" Harbour Lights "));
            window.show();
            test::FlowDriver flow;
            flow.on_report = [&](LoudnessReportDialog& dialog) {
                if (!peer(dialog).save_btn->isEnabled()) return false;
                results = peer(dialog).results();
                test::ModalDriver save({test::settings_step([&](ReportSettingsDialog* d) {
                                            peer(*d).name_edit->setText("Jane Mix");
                                            peer(*d).company_edit->setText("North Sound");
                                            peer(*d).logo_zone->set_logo(logo);
                                        }),
                                        test::file_step(out_dir.filePath("demo report")),
                                        test::saved_box_step("demo report.pdf")});
                peer(dialog).save_btn->click();
                saved = save.done();
                peer(dialog).close_btn->click();
                return true;
            };
            QTest::mouseClick(peer(window).loudness_btn, Qt::LeftButton);
        }
        harness.stop();
        QVERIFY(saved);
        QVERIFY(!results.isEmpty());

        const QString pdf = out_dir.filePath("demo report.pdf");
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(pdf)});
        const test::QpdfCheck check = test::qpdf_check(pdf);
        QCOMPARE(check.exit_code, 0);
        QVERIFY2(!check.output.contains("WARNING"), qPrintable(check.output));

        const QString first_page = test::pdf_text(pdf, 1).simplified();
        for (const char* want : {"LOUDNESS REPORT", "Project: Harbour Lights Velmor Demo",
                                 "Prepared by: Jane Mix", "North Sound", "SUMMARY", "Page 1 of",
                                 "COMPLIANCE OVERVIEW", "EBU = EBU R128", "Clip EBU NFLX"})
            QVERIFY2(first_page.contains(QString::fromUtf8(want)), want);

        // One link per clip, each to the page that holds that clip's framed section.
        const test::PdfStructure structure = test::pdf_structure(pdf);
        QCOMPARE(structure.links.size(), std::size_t(results.size()));
        for (qsizetype i = 0; i < results.size(); ++i) {
            const test::PdfLink& link = structure.links[std::size_t(i)];
            QCOMPARE(link.dest_name, QStringLiteral("clip_%1").arg(i));
            QVERIFY(link.target_page >= 1);
            const QString page = test::pdf_text(pdf, link.target_page + 1);
            QVERIFY2(page.contains(QString::fromStdString(results[i].name)), results[i].name.c_str());
            QVERIFY(page.contains("INT LUFS"));
        }

        // The logo in the title block: 400 x 100 pixels drawn 50 mm x 12.5 mm.
        const QImage page = test::pdf_page_image(pdf, 1, 144);
        int left = page.width(), right = -1, top = page.height(), bottom = -1;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60)
                    left = qMin(left, x), right = qMax(right, x), top = qMin(top, y),
                    bottom = qMax(bottom, y);
            }
        QVERIFY(right > left);
        QVERIFY(qAbs((right - left + 1) * 25.4 / 144 - 50.0) < 0.6);
        QVERIFY(qAbs((bottom - top + 1) * 25.4 / 144 - 12.5) < 0.6);
    }
};

QTEST_MAIN(ReportPdfDemoTest)
#include "report_pdf_demo_test.moc"
