// The rename list as a user meets it, against the stand-in Pro Tools service: "Export Rename
// List…" in the preview panel (the real file dialog and boxes answered through their buttons), and
// the list every Apply leaves beside the undo record, of which the newest twenty are kept.
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QtTest>

#include "file_bytes.h"
#include "log_lines.h"
#include "preview_panel_peer.h"
#include "rename_test_support.h"
#include "reveal_recorder.h"
#include "velmor/naming/panels/preview_list.h"
#include "velmor/naming/panels/preview_panel.h"
#include "velmor/naming/panels/skip_toggle.h"
#include "velmor/naming/rename_list.h"

using namespace velmor;
using velmor::test::BoxDriver;
using velmor::test::file_answer;
using velmor::test::numbered_inputs;
using velmor::test::TestLink;
using velmor::test::TrackSpec;

namespace {

const std::vector<TrackSpec> TWO_TRACKS = {{"Dx", {{"Line_01"}, {"Line, \"2\""}}}, {"Fx", {{"Door"}}}};

}  // namespace

class RenameListWorkflowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void export_button_waits_for_rows();
    void export_writes_the_rows_and_says_where();
    void export_failure_is_shown_and_nothing_is_written();
    void cancelled_export_writes_nothing();
    void apply_keeps_its_list_and_the_newest_twenty();
    void apply_whose_list_cannot_be_kept_still_succeeds();

private:
    void serve(const std::vector<TrackSpec>& tracks);
    std::unique_ptr<PreviewPanel> make_panel();
    QDir kept_lists() const {
        return QDir(QDir(harness_->support().path()).filePath(QString::fromLatin1(RENAME_LISTS_FOLDER)));
    }

    std::unique_ptr<test::StandinHarness> harness_;
    std::unique_ptr<TestLink> link_;
};

void RenameListWorkflowTest::init() { harness_ = std::make_unique<test::StandinHarness>(); }

void RenameListWorkflowTest::cleanup() {
    link_.reset();
    harness_.reset();
}

void RenameListWorkflowTest::serve(const std::vector<TrackSpec>& tracks) {
    harness_->serve(test::write_session(harness_->session_path(), tracks));
    link_ = std::make_unique<TestLink>(harness_->server().address());
}

std::unique_ptr<PreviewPanel> RenameListWorkflowTest::make_panel() {
    return std::make_unique<PreviewPanel>(link_->link(), [] { return numbered_inputs(); });
}

QPushButton* export_button(PreviewPanel& panel) {
    return panel.findChild<QPushButton*>(QStringLiteral("export_rename_list_btn"));
}

// Enabled only while the preview has rows; a preview of tracks without clips has none.
void RenameListWorkflowTest::export_button_waits_for_rows() {
    serve({{"Dx", {}}, {"Fx", {}}});
    auto panel = make_panel();
    QPushButton* button = export_button(*panel);
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Export Rename List…"));
    QCOMPARE(button->accessibleName(), button->text());
    QVERIFY(!button->isEnabled());
    panel->generate_preview();
    QVERIFY(panel->isVisible());
    QVERIFY(!button->isEnabled());

    serve(TWO_TRACKS);
    auto filled = make_panel();
    filled->generate_preview();
    QVERIFY(export_button(*filled)->isEnabled());
}

// The file dialog proposes the session's name and the day; the file holds the rows as they stand
// (a skip mark included); the box names the file and its folder and its "Show in Folder" reveals
// it. A name typed without ".csv" gets it.
void RenameListWorkflowTest::export_writes_the_rows_and_says_where() {
    serve(TWO_TRACKS);
    auto panel = make_panel();
    panel->show();
    panel->generate_preview();
    QTest::mouseClick(peer(panel).preview_scroll->show_row(1, 0).skip, Qt::LeftButton);  // skip Door
    QVERIFY(peer(panel).rows()[1].rows[0].skipped);

    QTemporaryDir dir;
    test::RevealRecorder reveal;
    QString proposed;
    BoxDriver boxes;
    boxes.on_file_dialog = file_answer(dir.filePath("batch 1"), &proposed);
    boxes.on_box = [](QMessageBox& box) {
        for (QAbstractButton* b : box.buttons())
            if (b->text() == QStringLiteral("Show in Folder")) b->click();
    };
    QTest::mouseClick(export_button(*panel), Qt::LeftButton);

    QCOMPARE(QFileInfo(proposed).fileName(),
             QStringLiteral("Rename Test Rename List %1.csv")
                 .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    const QString written = dir.filePath("batch 1.csv");
    QCOMPARE(test::read_bytes(written).toStdString(), rename_list_csv(peer(panel).rows()));
    QVERIFY(test::read_bytes(written).contains("Fx,Door,Fx_c01,yes,no"));
    QVERIFY(test::read_bytes(written).contains("Dx,\"Line, \"\"2\"\"\",Dx_c02,no,no"));
    QCOMPARE(boxes.seen().size(), std::size_t(1));
    QCOMPARE(boxes.seen()[0].title, QStringLiteral("Rename List Saved"));
    QCOMPARE(boxes.seen()[0].icon, QMessageBox::Information);
    QCOMPARE(boxes.seen()[0].text, QStringLiteral("The rename list was saved as \"batch 1.csv\" in:\n") +
                                       QDir::toNativeSeparators(dir.path()));
    QTRY_VERIFY_WITH_TIMEOUT(reveal.asked(), 10000);
    QCOMPARE(reveal.arguments(), dir.path() + "\n");
    QVERIFY(test::log_has("INFO", QStringLiteral("Rename list written: ") + written));
}

// A folder that cannot be made (a file stands where it should be): a critical box with the reason,
// the log line, and no file.
void RenameListWorkflowTest::export_failure_is_shown_and_nothing_is_written() {
    serve(TWO_TRACKS);
    auto panel = make_panel();
    panel->generate_preview();
    QTemporaryDir dir;
    test::write_bytes(dir.filePath("taken"), "a file");

    BoxDriver boxes;
    boxes.on_file_dialog = file_answer(dir.filePath("taken/list.csv"));
    QTest::mouseClick(export_button(*panel), Qt::LeftButton);

    QCOMPARE(boxes.seen().size(), std::size_t(1));
    QCOMPARE(boxes.seen()[0].title, QStringLiteral("Export Rename List"));
    QCOMPARE(boxes.seen()[0].icon, QMessageBox::Critical);
    QVERIFY2(boxes.seen()[0].text.startsWith(QStringLiteral("The rename list could not be saved:\n")),
             qPrintable(boxes.seen()[0].text));
    QVERIFY(boxes.seen()[0].text.size() > QStringLiteral("The rename list could not be saved:\n").size());
    QVERIFY(read_log_text().contains(QStringLiteral("[ERROR] Rename list export failed: ")));
    QVERIFY(!QFileInfo::exists(dir.filePath("taken/list.csv")));
}

// Cancel in the file dialog, or No to replacing the file the suffix leads to: nothing written.
void RenameListWorkflowTest::cancelled_export_writes_nothing() {
    serve(TWO_TRACKS);
    auto panel = make_panel();
    panel->generate_preview();
    QTemporaryDir dir;
    {
        BoxDriver boxes;
        boxes.on_file_dialog = file_answer(QString());
        QTest::mouseClick(export_button(*panel), Qt::LeftButton);
        QVERIFY(boxes.seen().empty());
    }
    test::write_bytes(dir.filePath("old.csv"), "keep me");
    {
        BoxDriver boxes({QMessageBox::No});
        boxes.on_file_dialog = file_answer(dir.filePath("old"));
        QTest::mouseClick(export_button(*panel), Qt::LeftButton);
        QCOMPARE(boxes.seen().size(), std::size_t(1));
        QCOMPARE(boxes.seen()[0].text,
                 QStringLiteral("\"old.csv\" already exists.\nDo you want to replace it?"));
    }
    QCOMPARE(test::read_bytes(dir.filePath("old.csv")), QByteArray("keep me"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.csv"});
}

// Twenty lists of earlier applies are there; one Apply adds its own, written after the batch with
// the rows as they stand then, and the oldest goes.
void RenameListWorkflowTest::apply_keeps_its_list_and_the_newest_twenty() {
    serve(TWO_TRACKS);
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addDays(-2);
    QStringList before;
    for (int i = 0; i < KEPT_RENAME_LISTS; ++i)
        before << QFileInfo(keep_rename_list(harness_->support().path(), {}, earlier.addSecs(i)).path)
                      .fileName();

    auto panel = make_panel();
    panel->generate_preview();
    BoxDriver boxes;
    QTest::mouseClick(peer(panel).apply_btn, Qt::LeftButton);
    QCOMPARE(boxes.seen().at(0).title, QStringLiteral("Done!"));

    const QStringList now = kept_lists().entryList(QDir::Files, QDir::Name);
    QCOMPARE(now.size(), KEPT_RENAME_LISTS);
    QVERIFY(!now.contains(before.first()));
    QCOMPARE(now.mid(0, KEPT_RENAME_LISTS - 1), before.mid(1));
    const QByteArray newest = test::read_bytes(kept_lists().filePath(now.last()));
    QCOMPARE(newest.toStdString(), rename_list_csv(peer(panel).rows()));
    QVERIFY(newest.contains("Dx,Line_01,Dx_c01,no,no"));
}

// Lists cannot be kept (a file where their folder should be): the Apply still renames, reports
// "Done!" and enables Undo; only the log says so.
void RenameListWorkflowTest::apply_whose_list_cannot_be_kept_still_succeeds() {
    serve(TWO_TRACKS);
    test::write_bytes(kept_lists().path(), "not a folder");
    auto panel = make_panel();
    panel->generate_preview();
    BoxDriver boxes;
    QTest::mouseClick(peer(panel).apply_btn, Qt::LeftButton);
    QCOMPARE(boxes.seen().size(), std::size_t(1));
    QCOMPARE(boxes.seen()[0].title, QStringLiteral("Done!"));
    QCOMPARE(boxes.seen()[0].text, QStringLiteral("Successfully renamed 3 clip(s)!"));
    QVERIFY(peer(panel).undo_btn->isEnabled());
    QVERIFY(
        read_log_text().contains(QStringLiteral("[ERROR] Could not keep the rename list of this Apply: ")));
}

QTEST_MAIN(RenameListWorkflowTest)
#include "rename_list_workflow_test.moc"
