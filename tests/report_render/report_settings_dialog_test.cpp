// The report settings window, the logo zone and the save flow of the report dialog, driven as a
// user would: every dialog and message box on the way is answered through the real object.
#include "velmor/report/report_settings_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <deque>
#include <functional>

#include "accessible_text.h"
#include "audio_fixture.h"
#include "diagnostics_log/diagnostics_log.h"
#include "loudness_report_dialog_peer.h"
#include "modal_driver.h"
#include "pdf_probe.h"
#include "report_fixtures.h"
#include "report_settings_dialog_peer.h"
#include "temp_env.h"
#include "velmor/report/logo_drop_zone.h"
#include "velmor/report/loudness_report_dialog.h"
#include "velmor/report/render/report_settings.h"
#include "velmor/report/save_pdf.h"

using namespace velmor;
using test::box_step;
using test::file_step;
using test::ModalDriver;
using test::OpenedUrls;
using test::saved_box_step;
using test::settings_step;

namespace {

// A file that can't be opened reads as empty, the same as an empty file. A check that some text is
// absent would then pass for nothing, so pair it with one that some text is present.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY returns only from the function it stands in. If the file can't be opened, the failure is
// recorded here but the calling test carries on.
void write_all(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Sends a drag-enter event straight to the zone, with no mouse involved. The event starts out
// refused, so a true result can only come from the handling of the event. The event keeps a
// pointer to the mime data, which must therefore outlive it.
bool drag_accepted(LogoDropZone& zone, const QString& path) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    QApplication::sendEvent(&zone, &event);
    return event.isAccepted();
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests that open the settings window or save a report first create a
// TempSupportDir, so that settings are read and written there. Where a modal window is expected,
// the ModalDriver is built with its steps before the call that opens the window, since that call
// returns only once the window is closed.
class ReportSettingsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void first_use_shows_defaults() {
        test::TempSupportDir support;
        ReportSettingsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Report Settings"));
        QCOMPARE(dialog.width(), 460);
        QCOMPARE(peer(dialog).logo_zone->text(), QStringLiteral("Drop logo\nhere"));
        QVERIFY(peer(dialog).logo_zone->path().isEmpty());
        // The overlay box belongs in this list because the graphs box is ticked by default; with
        // graphs off it would be disabled.
        for (QCheckBox* box : {peer(dialog).matrix_cb, peer(dialog).graphs_cb, peer(dialog).st_cb,
                               peer(dialog).peaks_cb, peer(dialog).paths_cb})
            QVERIFY(box->isChecked() && box->isEnabled());
        // Comparing the whole record also covers fields that nothing above looks at, such as the
        // analysis choices, which an untouched window must leave at their defaults.
        QCOMPARE(dialog.get_opts(), ReportOptions{});
        QCOMPARE(peer(dialog).name_edit->placeholderText(), QStringLiteral("Your name"));
        QCOMPARE(peer(dialog).contact_edit->placeholderText(), QStringLiteral("Email / phone"));
    }

    // The tick and the resulting option have separate columns because they can differ: a
    // greyed-out overlay box keeps its tick while get_opts() reports the overlay as off.
    void loads_saved_settings_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("st_enabled");
        QTest::addColumn<bool>("st_checked");
        QTest::addColumn<bool>("want_include_st");
        QTest::newRow("graphs off greys out the overlay")
            << QByteArray(R"({"include_graphs": false, "include_st": true})") << false << true << false;
        // The graphs key is missing here and counts as true, so the overlay box stays enabled and
        // only its tick is gone.
        QTest::newRow("graphs on, overlay off")
            << QByteArray(R"({"include_st": false})") << true << false << false;
        QTest::newRow("broken file keeps the first state") << QByteArray("{nope") << true << true << true;
    }
    void loads_saved_settings() {
        QFETCH(QByteArray, file);
        QFETCH(bool, st_enabled);
        QFETCH(bool, st_checked);
        QFETCH(bool, want_include_st);
        test::TempSupportDir support;
        // The file has to be in place before the window is constructed, because the window takes
        // its first state from it.
        write_all(support.file("report_settings.json"), file);
        ReportSettingsDialog dialog;
        QCOMPARE(peer(dialog).st_cb->isEnabled(), st_enabled);
        QCOMPARE(peer(dialog).st_cb->isChecked(), st_checked);
        QCOMPARE(dialog.get_opts().include_st, want_include_st);
    }

    void fields_logo_and_overlay_rule() {
        test::TempSupportDir support;
        QTemporaryDir dir;
        const QString logo = dir.filePath("logo.png");
        // The pixels are left uninitialised, since only the size matters: 300 by 100 is larger
        // than the zone's picture limits in both directions.
        QImage(300, 100, QImage::Format_RGB32).save(logo);
        const QString gone = dir.filePath("gone.png");
        ReportOptions saved;
        saved.author_name = "Jane";
        saved.logo_path = gone.toStdString();
        // The saved logo path names a file that was never created, which to the window looks the
        // same as a logo deleted after saving.
        QVERIFY(save_report_settings(saved));
        ReportSettingsDialog dialog;
        QCOMPARE(peer(dialog).name_edit->text(), QStringLiteral("Jane"));
        QVERIFY(peer(dialog).logo_zone->path().isEmpty());  // the saved logo has been removed since
        QCOMPARE(peer(dialog).logo_zone->text(), QStringLiteral("Drop logo\nhere"));
        // The dead path is dropped from the options as well as from the display, so accepting the
        // window would not carry it on.
        QCOMPARE(dialog.get_opts().logo_path, std::string());

        // The padding mixes spaces and a tab, at the front, at the back or both. get_opts() strips
        // it from the ends only: "  Jane Mix " becomes "Jane Mix" with its inner space kept.
        peer(dialog).name_edit->setText("  Jane Mix ");
        peer(dialog).company_edit->setText("\tNorth Sound  ");
        peer(dialog).address_edit->setText(" 1 Quay Street");
        peer(dialog).contact_edit->setText("jane@example.com ");
        const ReportOptions opts = dialog.get_opts();
        QCOMPARE(opts.author_name, std::string("Jane Mix"));
        QCOMPARE(opts.company, std::string("North Sound"));
        QCOMPARE(opts.address, std::string("1 Quay Street"));
        QCOMPARE(opts.contact, std::string("jane@example.com"));

        // Switching graphs off disables the overlay box without clearing it, and get_opts()
        // reports the overlay only when both are on. That is why ticking graphs again brings the
        // user's earlier overlay choice back.
        peer(dialog).graphs_cb->setChecked(false);
        QVERIFY(!peer(dialog).st_cb->isEnabled());
        QVERIFY(peer(dialog).st_cb->isChecked());
        QVERIFY(!dialog.get_opts().include_st);
        peer(dialog).graphs_cb->setChecked(true);
        QVERIFY(peer(dialog).st_cb->isEnabled());
        QVERIFY(dialog.get_opts().include_st);

        // Browse… through the real file dialog, then Clear.
        QSignalSpy changed(peer(dialog).logo_zone, &LogoDropZone::logo_changed);
        // The driver must exist before the click, because click() does not return until the file
        // dialog has been closed.
        ModalDriver driver({file_step(logo, QStringLiteral("Select Logo"))});
        peer(dialog).browse_btn->click();
        QVERIFY(driver.done());
        QCOMPARE(peer(dialog).logo_zone->path(), logo);
        QVERIFY(peer(dialog).logo_zone->text().isEmpty());
        QVERIFY(!peer(dialog).logo_zone->pixmap().isNull());
        // The 300 by 100 source exceeds both limits, so the picture shown must have been scaled
        // down. The check sets upper bounds only, not an exact size.
        QVERIFY(peer(dialog).logo_zone->pixmap().width() <= 136 &&
                peer(dialog).logo_zone->pixmap().height() <= 86);
        QCOMPARE(dialog.get_opts().logo_path, logo.toStdString());
        peer(dialog).clear_btn->click();
        QVERIFY(peer(dialog).logo_zone->path().isEmpty());
        // One signal for the browsed logo and one for Clear; the second carries an empty path. A
        // duplicate signal from either action would break the count.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toString(), QString());
    }

    // A field holds at most what the settings file keeps: a longer saved text is shown cut, and
    // typing into a full field adds nothing.
    void texts_are_capped_in_the_fields() {
        test::TempSupportDir support;
        // The over-long texts are put into the JSON by hand and written directly, so nothing on
        // the saving side can shorten them before the window loads them.
        Json file = report_settings_json(ReportOptions{});
        file["author_name"] = std::string(5000, 'n');
        file["address"] = std::string(1000, 'a');
        write_all(support.file("report_settings.json"), QByteArray::fromStdString(file.dump()));
        ReportSettingsDialog dialog;
        for (QLineEdit* edit : {peer(dialog).name_edit, peer(dialog).company_edit, peer(dialog).address_edit,
                                peer(dialog).contact_edit})
            QCOMPARE(edit->maxLength(), REPORT_TEXT_MAX_CHARS);
        // The cap is 1000 characters: of the 5000 saved, the first 1000 are shown.
        QCOMPARE(peer(dialog).name_edit->text(), QString(1000, 'n'));
        peer(dialog).address_edit->setFocus();
        // Moves the cursor to the end with nothing selected. Typing over a selection would replace
        // it and make room, so the full field would not be put to the test.
        peer(dialog).address_edit->end(false);
        QTest::keyClicks(peer(dialog).address_edit, "more");
        QCOMPARE(peer(dialog).address_edit->text(), QString(1000, 'a'));
        // The limit also holds for text set by code: 1500 characters go in and get_opts() returns
        // 1000.
        peer(dialog).company_edit->setText(QString(1500, 'c'));
        QCOMPARE(dialog.get_opts().company, std::string(1000, 'c'));
        QCOMPARE(dialog.get_opts().author_name, std::string(1000, 'n'));
    }

    // A screen reader reads each label as it shows (the logo zone's placeholder too), and the
    // graphs box's toggle action greys out the overlay as a click does.
    void labels_read_out_as_shown_and_toggles_act_as_clicks() {
        test::TempSupportDir support;
        QTemporaryDir dir;
        const QString logo = dir.filePath("north.png");
        QImage(30, 10, QImage::Format_RGB32).save(logo);
        ReportSettingsDialog dialog;
        // Guards the next check: if the helper found no labels, its list of mismatches would be
        // empty and prove nothing.
        QVERIFY(test::text_label_count(&dialog) >= 8);
        QCOMPARE(test::labels_named_otherwise(&dialog), QStringList());
        QCOMPARE(test::accessible_name(peer(dialog).logo_zone), QStringLiteral("Drop logo\nhere"));
        // With a logo set, the zone shows a picture and no text, so its accessible name is made
        // from the file name without the folder. Clearing the logo has to bring the placeholder
        // back as the name.
        peer(dialog).logo_zone->set_logo(logo);
        QCOMPARE(test::accessible_name(peer(dialog).logo_zone), QStringLiteral("Company logo north.png"));
        peer(dialog).logo_zone->set_logo(QString());
        QCOMPARE(test::accessible_name(peer(dialog).logo_zone), QStringLiteral("Drop logo\nhere"));

        QCOMPARE(test::toggles_unlike_clicks(&dialog), QStringList());
        // Relies on the graphs box being ticked at this point: the first toggle switches it off
        // and greys out the overlay, the second undoes both.
        QVERIFY(test::toggle_by_accessibility(peer(dialog).graphs_cb));
        QVERIFY(!peer(dialog).st_cb->isEnabled());
        QVERIFY(!dialog.get_opts().include_st);
        QVERIFY(test::toggle_by_accessibility(peer(dialog).graphs_cb));
        QVERIFY(peer(dialog).st_cb->isEnabled());
    }

    void drops_take_image_files_only_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("png") << "logo.png" << true;
        QTest::newRow("upper-case PNG") << "LOGO.PNG" << true;
        QTest::newRow("jpeg") << "logo.jpeg" << true;
        QTest::newRow("webp") << "logo.webp" << true;
        QTest::newRow("gif") << "logo.gif" << false;
        // The whole file name is "png", with no dot, so it must not be taken for an extension.
        QTest::newRow("no extension") << "png" << false;
    }
    void drops_take_image_files_only() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // Every row writes real PNG data, whatever the name says, so only the name can decide the
        // result. The format is passed explicitly because a name like "png" has no extension to
        // derive it from.
        QImage(40, 20, QImage::Format_RGB32).save(path, "PNG");
        LogoDropZone zone;
        QCOMPARE(drag_accepted(zone, path), accepted);
        QSignalSpy changed(&zone, &LogoDropZone::logo_changed);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        // The drop is sent even when the drag was refused. In that case the zone must keep its
        // empty path and emit no signal.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&zone, &drop);
        QCOMPARE(zone.path(), accepted ? path : QString());
        QCOMPARE(changed.count(), accepted ? 1 : 0);
    }

    void save_flow_writes_opens_and_remembers() {
        test::TempSupportDir support;
        QTemporaryDir dir;
        OpenedUrls opened;
        const std::vector<LoudnessResult> results = {test::measured_clip("Dialog_A", 20)};
        // Only EBU R128 is enabled and both optional measurements are off, which gives the checks
        // on the PDF text something that must be missing.
        const AnalysisOptions analysis = AnalysisOptions::from_json(
            Json::parse(R"({"enabled_standards": ["EBU R128"], "run_di": false, "run_leqm": false,
                                              "max_workers": 2})"));
        // The steps stand in the order the windows appear: settings, file name, then the box
        // reporting the saved file. The typed name has spaces around it and the file name has no
        // suffix, so trimming and the added ".pdf" are both seen in the results.
        ModalDriver driver(
            {settings_step([](ReportSettingsDialog* d) { peer(*d).name_edit->setText(" Jane "); }),
             file_step(dir.filePath("report"), QStringLiteral("Save Loudness Report")),
             saved_box_step("report.pdf")});
        QWidget parent;
        const QString written = save_pdf_report(&parent, results, QStringLiteral("Reel 1"), analysis);
        QVERIFY(driver.done());
        QCOMPARE(written, dir.filePath("report.pdf"));
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(written)});
        // simplified() turns line breaks and runs of spaces into single spaces, so a phrase is
        // found even if the page layout splits it.
        const QString text = test::pdf_text(written).simplified();
        QVERIFY(text.contains("Prepared by: Jane"));
        QVERIFY(text.contains("Reel 1"));
        QVERIFY(text.contains("EBU = EBU R128"));
        QVERIFY(!text.contains("NFLX"));
        QVERIFY(!text.contains("DG LUFS"));
        // The settings were saved before the file name was asked for, without the analysis keys.
        const QByteArray settings = read_all(support.file("report_settings.json"));
        // This also proves the settings file was read; without it, an empty result would satisfy
        // the two negative checks that follow.
        QVERIFY(settings.contains("\"author_name\": \"Jane\""));
        QVERIFY(!settings.contains("run_di"));
        QVERIFY(!settings.contains("enabled_standards"));
    }

    void save_flow_suffix_and_replacing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("answer");  // to the replace question, or 0 when none is expected
        QTest::addColumn<QString>("want");
        QTest::newRow("report becomes report.pdf") << "report" << false << 0 << "report.pdf";
        // The suffix is recognised in either case, so the name is neither extended to
        // "REPORT.PDF.pdf" nor changed to lower case.
        QTest::newRow("REPORT.PDF stays") << "REPORT.PDF" << false << 0 << "REPORT.PDF";
        // The typed name "report" does not exist on disk, so the file dialog has nothing to ask
        // about. The clash with report.pdf appears only once the suffix is added, and the save
        // flow has to raise the question itself.
        QTest::newRow("report over an existing report.pdf, replaced")
            << "report" << true << int(QMessageBox::Yes) << "report.pdf";
        QTest::newRow("report over an existing report.pdf, kept")
            << "report" << true << int(QMessageBox::No) << "";
    }
    void save_flow_suffix_and_replacing() {
        QFETCH(QString, typed);
        QFETCH(bool, existing);
        QFETCH(int, answer);
        QFETCH(QString, want);
        test::TempSupportDir support;
        QTemporaryDir dir;
        OpenedUrls opened;
        if (existing) write_all(dir.filePath("report.pdf"), "the earlier report");
        // The list follows the row: the replace question is expected only when there is an answer
        // to give, and the saved box only when a file is to be written.
        std::deque<ModalDriver::Step> steps = {settings_step({}), file_step(dir.filePath(typed))};
        // The box step receives the addresses of these strings and fills them when the box
        // appears, so they are declared ahead of the driver.
        QString box_title, box_text;
        if (answer) steps.push_back(box_step(QMessageBox::StandardButton(answer), &box_title, &box_text));
        if (!want.isEmpty()) steps.push_back(saved_box_step(want));
        ModalDriver driver(std::move(steps));
        const QString written =
            save_pdf_report(nullptr, {test::measured_clip("A", 10)}, "S", AnalysisOptions{});
        QVERIFY(driver.done());
        QCOMPARE(written, want.isEmpty() ? QString() : dir.filePath(want));
        if (answer) {
            QCOMPARE(box_text, QStringLiteral("\"report.pdf\" already exists.\nDo you want to replace it?"));
            // Checks both answers at once: the old bytes must survive "No" and must be gone after
            // "Yes".
            QCOMPARE(read_all(dir.filePath("report.pdf")) == "the earlier report", answer == QMessageBox::No);
        }
        QCOMPARE(opened.urls.size(), want.isEmpty() ? 0 : 1);
    }

    void cancelling_writes_nothing_data() {
        QTest::addColumn<bool>("cancel_settings");
        QTest::newRow("settings cancelled") << true;
        QTest::newRow("file dialog cancelled") << false;
    }
    void cancelling_writes_nothing() {
        QFETCH(bool, cancel_settings);
        test::TempSupportDir support;
        OpenedUrls opened;
        std::deque<ModalDriver::Step> steps = {settings_step({}, !cancel_settings)};
        // An empty path makes the step cancel the file dialog. When the settings window itself is
        // cancelled, no file dialog may follow, so no step is queued for it.
        if (!cancel_settings) steps.push_back(file_step({}));
        ModalDriver driver(std::move(steps));
        QVERIFY(save_pdf_report(nullptr, {test::measured_clip("A", 10)}, "S", AnalysisOptions{}).isEmpty());
        QVERIFY(driver.done());
        // Settings are stored as soon as their window is accepted. Cancelling the file dialog
        // afterwards leaves them saved, while cancelling the settings window writes nothing.
        QCOMPARE(QFile::exists(support.file("report_settings.json")), !cancel_settings);
        QVERIFY(opened.urls.isEmpty());
    }

    // The report dialog's own button, after a real analysis of a generated clip.
    void report_dialog_button_saves_the_analysed_clips() {
        test::TempSupportDir support;
        QTemporaryDir dir;
        OpenedUrls opened;
        // Five seconds at 48,000 samples per second, 240,000 samples in all, written below to both
        // channels. The tone is 1 kHz with a peak of 0.1, which is -20 dB relative to full scale.
        std::vector<float> tone(48000 * 5);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(0.1 * std::sin(2 * M_PI * 1000.0 * double(i) / 48000.0));
        const std::string wav = dir.filePath("Dialog_Take1.wav").toStdString();
        test::write_audio(wav, {tone, tone}, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        const Json analysis = Json::parse(R"({"enabled_standards": ["EBU R128", "YouTube"], "run_di": false,
                                              "run_leqm": false, "max_workers": 1})");
        LoudnessReportDialog report({ClipEntry{"Dialog_Take1", "Dialog", {wav}, 0}}, QStringLiteral("Reel 1"),
                                    std::nullopt, analysis);
        report.show();
        // The macro keeps the event loop running while the analysis works and gives up after 30
        // seconds. Waiting is necessary because click() on a disabled button does nothing.
        QTRY_VERIFY_WITH_TIMEOUT(peer(report).save_btn->isEnabled(), 30000);
        ModalDriver driver(
            {settings_step({}), file_step(dir.filePath("reel1")), saved_box_step("reel1.pdf")});
        peer(report).save_btn->click();
        QVERIFY(driver.done());
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(dir.filePath("reel1.pdf"))});
        const QString text = test::pdf_text(dir.filePath("reel1.pdf")).simplified();
        // The extracted text is printed on failure, since the combined condition would not show
        // which phrase was missing or unwanted.
        QVERIFY2(text.contains("Reel 1") && text.contains("Dialog_Take1") && text.contains("EBU R128: ") &&
                     text.contains("YT = YouTube (reference)") && !text.contains("NFLX") &&
                     !text.contains("DG LUFS"),
                 qPrintable(text));
        QCOMPARE(test::pdf_structure(dir.filePath("reel1.pdf")).links.size(), std::size_t(1));
        peer(report).close_btn->click();
    }

    void failed_write_shows_pdf_error_and_logs() {
        test::TempSupportDir support;
        QTemporaryDir dir;
        OpenedUrls opened;
        // A clip name so long its matrix row cannot fit on a page: the document cannot be laid out.
        const std::vector<LoudnessResult> results = {test::measured_clip(std::string(40000, 'x'), 10)};
        QString title, text;
        // The third step expects an error box with an Ok button where a successful save would show
        // the saved box.
        ModalDriver driver({settings_step({}), file_step(dir.filePath("report.pdf")),
                            box_step(QMessageBox::Ok, &title, &text)});
        QVERIFY(save_pdf_report(nullptr, results, "S", AnalysisOptions{}).isEmpty());
        QVERIFY(driver.done());
        QCOMPARE(title, QStringLiteral("PDF Error"));
        QVERIFY(!text.isEmpty());
        // The log entry must carry the same message the user saw, after a fixed prefix.
        QVERIFY(read_log_text().contains(QStringLiteral("[ERROR] PDF export failed: ") + text));
        // A failed export must leave no partial file under the chosen name, and nothing may be
        // opened.
        QVERIFY(!QFile::exists(dir.filePath("report.pdf")));
        QVERIFY(opened.urls.isEmpty());
    }
};

int main(int argc, char** argv) {
    // Has to be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin. The offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own file dialog is made of widgets the driver can find and fill in; a native one would
    // be out of its reach.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    ReportSettingsDialogTest test;
    // qExec() returns the number of failed tests, so the process exits with zero only when all of
    // them passed.
    return QTest::qExec(&test, argc, argv);
}

#include "report_settings_dialog_test.moc"
