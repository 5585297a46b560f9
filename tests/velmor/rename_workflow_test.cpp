// The rename workflow as a user drives it: the preview panel and the main window against the
// stand-in Pro Tools service (in-process, on a free loopback port), with real clients, real
// clicks and the real message boxes answered through their buttons. What the stand-in renamed is
// compared with what the undo file records.
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <thread>

#include "accessible_text.h"
#include "diagnostics_log/diagnostics_log.h"
#include "file_bytes.h"
#include "log_lines.h"
#include "main_window_peer.h"
#include "make_demo_session/demo_session.h"
#include "preview_panel_peer.h"
#include "rename_test_support.h"
#include "temp_env.h"
#include "velmor/main_window.h"
#include "velmor/naming/panels/preview_list.h"
#include "velmor/naming/panels/preview_panel.h"
#include "velmor/naming/panels/skip_toggle.h"
#include "velmor/naming/rename_batch.h"
#include "velmor/widgets/auto_width_combo_box.h"
#include "velmor/widgets/colored_name_widget.h"
#include "velmor/widgets/element_colors.h"

using namespace velmor;
using velmor::standin::FaultOptions;
using velmor::test::BoxDriver;
using velmor::test::ClipSpec;
using velmor::test::numbered_inputs;
using velmor::test::TestLink;
using velmor::test::TrackSpec;

namespace {

using velmor::test::log_has;

std::string summary(const UndoEntries& undo) {
    std::string text;
    for (const TrackUndo& track : undo) {
        text += track.track + ":";
        for (const UndoEntry& e : track.entries) text += " " + e.raw_name + ">" + e.new_name;
        text += ";";
    }
    return text;
}

// The widgets of the `flat`-th row of the preview (display order), scrolled into view.
PreviewList::RowView row_view(PreviewPanel& panel, int flat) {
    const RenameRows& rows = peer(panel).rows();
    for (std::size_t t = 0; t < rows.size(); ++t) {
        if (std::size_t(flat) < rows[t].rows.size())
            return peer(panel).preview_scroll->show_row(t, std::size_t(flat));
        flat -= int(rows[t].rows.size());
    }
    return {};
}

int row_count(PreviewPanel& panel) {
    int count = 0;
    for (const TrackRows& track : peer(panel).rows()) count += int(track.rows.size());
    return count;
}

// The old names the rows show, in display order, each read from its widget.
QStringList old_names(PreviewPanel& panel) {
    QStringList names;
    for (int i = 0; i < row_count(panel); ++i) names << row_view(panel, i).old_name->text();
    return names;
}

QStringList titles(PreviewPanel& panel) {
    QStringList texts;
    for (std::size_t t = 0; t < peer(panel).rows().size(); ++t)
        texts << peer(panel).preview_scroll->show_title(t)->text();
    return texts;
}

SkipToggle* toggle_of_row(PreviewPanel& panel, int row) { return row_view(panel, row).skip; }

// What one row's marks show: "<mark text>|<tooltip>|<accessible name>|<accessible description>",
// "" for a hidden or empty mark.
QString shown_mark(QLabel* mark) {
    if (!mark->isVisibleTo(mark->parentWidget()) || mark->text().isEmpty()) return {};
    return QStringList{mark->text(), mark->toolTip(), test::accessible_name(mark),
                       mark->accessibleDescription()}
        .join(QLatin1Char('|'));
}
QString outcome_of_row(PreviewPanel& panel, int row) { return shown_mark(row_view(panel, row).outcome_mark); }
QString clash_of_row(PreviewPanel& panel, int row) {
    return row_view(panel, row).clash_mark->isVisible() ? row_view(panel, row).clash_mark->text() : QString();
}

QString description_of(ColoredNameWidget* name) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(name->display());
    return iface->text(QAccessible::Description);
}
ColoredNameWidget* name_of_row(PreviewPanel& panel, int row) { return row_view(panel, row).name; }

}  // namespace

class RenameWorkflowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void demo_session_preview_apply_and_undo();
    void preview_rows_titles_and_looks();
    void hand_edit_rechecks_and_is_applied();
    void long_list_keeps_marks_and_edits_while_scrolling();
    void stale_preview_holds_apply_until_regenerated();
    void empty_export_applies_nothing();
    void export_goes_to_a_private_folder_removed_after();
    void preview_failures_are_reported_data();
    void preview_failures_are_reported();
    void duplicate_rejected_mid_batch_keeps_earlier_renames_undoable();
    void cancel_stops_after_the_rename_in_flight();
    void cancelled_undo_leaves_the_rest_for_the_next_undo();
    void undo_without_state_and_declined_question();
    void undo_failure_classes_data();
    void undo_failure_classes();
    void window_widens_to_the_longest_row_within_the_screen();
    void window_preview_apply_and_pro_tools_quitting_mid_batch();
    void killed_mid_batch_is_undoable_after_restart();
    void apply_that_renamed_nothing_keeps_the_batch_before_undoable();
    void undo_that_failed_part_way_resumes_where_it_stopped();
    void hand_edit_pro_tools_would_refuse_keeps_the_name_data();
    void hand_edit_pro_tools_would_refuse_keeps_the_name();
    void undo_in_another_session_is_refused_and_sends_nothing();
    void rows_show_what_apply_and_undo_did_also_after_scrolling();
    void editing_keys_behave_like_an_editor();
    void rows_behind_each_duplicate_warning_are_marked();

private:
    // Serves `session` (or the written tracks) on a fresh server with `faults`.
    void serve(const QString& session, const FaultOptions& faults = {});
    void serve(const std::vector<TrackSpec>& tracks, const FaultOptions& faults = {});
    std::unique_ptr<PreviewPanel> make_panel(NamingInputs inputs = numbered_inputs());

    std::unique_ptr<test::StandinHarness> harness_;
    std::unique_ptr<TestLink> link_;
};

void RenameWorkflowTest::init() { harness_ = std::make_unique<test::StandinHarness>(); }

void RenameWorkflowTest::cleanup() {
    link_.reset();
    harness_.reset();
}

void RenameWorkflowTest::serve(const QString& session, const FaultOptions& faults) {
    harness_->serve(session, faults);
    link_ = std::make_unique<TestLink>(harness_->server().address());
}

void RenameWorkflowTest::serve(const std::vector<TrackSpec>& tracks, const FaultOptions& faults) {
    serve(test::write_session(harness_->session_path(), tracks), faults);
}

std::unique_ptr<PreviewPanel> RenameWorkflowTest::make_panel(NamingInputs inputs) {
    return std::make_unique<PreviewPanel>(link_->link(), [inputs] { return inputs; });
}

// The acceptance run on the demo session: every clip of the selected tracks is listed, the knock
// placed twice raises the original-name warning, skipping one occurrence clears it and enables
// Apply, Apply renames what Pro Tools allows (clips next to a fade are refused and reported),
// the undo file records exactly those renames, and Undo restores clips and files.
void RenameWorkflowTest::demo_session_preview_apply_and_undo() {
    const QString session_file = demo::make_demo_session(harness_->session_path()).session_file;
    serve(session_file);
    const auto original = test::clip_names(harness_->server());
    auto panel = make_panel();
    panel->show();

    panel->generate_preview();
    QVERIFY(panel->isVisible());

    const std::optional<standin::Session> session = harness_->server().session();
    QStringList want_titles, want_rows;
    for (const standin::Track& track : session->tracks) {
        if (!track.selected) continue;
        want_titles << QStringLiteral("── %1 ──").arg(QString::fromStdString(track.name));
        for (const standin::Clip& clip : track.clips) want_rows << QString::fromStdString(clip.name);
    }
    QCOMPARE(titles(*panel), want_titles);
    QCOMPARE(old_names(*panel), want_rows);

    // Door_Knock sits twice on FX: Pro Tools could not tell the two apart.
    QVERIFY(peer(panel).dupe_original_warning_label->isVisible());
    QCOMPARE(
        peer(panel).dupe_original_warning_label->text(),
        QStringLiteral("These clips share the same original name in Pro Tools — renaming can't safely target "
                       "one specific instance:\nDoor_Knock\n\nRename the source clip(s) in Pro Tools first, "
                       "or skip them, then regenerate the preview."));
    QVERIFY(!peer(panel).dupe_warning_label->isVisible());
    QVERIFY(!peer(panel).apply_btn->isEnabled());

    const int second_knock = int(want_rows.lastIndexOf("Door_Knock"));
    QTest::mouseClick(toggle_of_row(*panel, second_knock), Qt::LeftButton);
    QVERIFY(!peer(panel).dupe_original_warning_label->isVisible());
    QVERIFY(peer(panel).apply_btn->isEnabled());

    // Pro Tools refuses a clip next to a fade; the others are renamed with their files.
    std::set<std::string> faded;
    for (const standin::Track& track : session->tracks)
        for (const standin::Clip& clip : track.clips)
            if (clip.fade_in > 0 || clip.fade_out > 0) faded.insert(clip.name);
    std::vector<std::string> refused;
    for (const TrackRows& track : peer(panel).rows())
        for (const RenameRow& row : track.rows)
            if (!row.skipped && faded.contains(row.clip.raw_name)) refused.push_back(row.new_name);
    QVERIFY(!refused.empty());

    {
        BoxDriver boxes;
        QTest::mouseClick(peer(panel).apply_btn, Qt::LeftButton);
        QCOMPARE(boxes.seen().size(), std::size_t(1));
        const auto after = test::clip_names(harness_->server());
        const UndoEntries renamed = test::renames_between(original, after);
        const std::size_t count = undo_entry_count(renamed);
        QVERIFY(count >= 2);  // Dx_Line_03 and the M&E stem have no fades
        QCOMPARE(boxes.seen()[0].title, QStringLiteral("Done!"));
        QCOMPARE(boxes.seen()[0].icon, QMessageBox::Information);
        const QString names = joined_names(refused);
        QCOMPARE(boxes.seen()[0].text,
                 QStringLiteral(
                     "Successfully renamed %1 clip(s)!\n\nWarning: Pro Tools refused to rename %2 clip(s) "
                     "at all (name unchanged in Pro Tools too) — usually because the clip is adjacent to "
                     "a fade: %3")
                     .arg(count)
                     .arg(refused.size())
                     .arg(names));
        QVERIFY(log_has("INFO", QStringLiteral("Renamed %1 clip(s).").arg(count)));
        QVERIFY(log_has("ERROR",
                        QStringLiteral("Pro Tools refused to rename %1 clip(s) entirely (clip name and file "
                                       "both untouched): %2")
                            .arg(refused.size())
                            .arg(names)));

        // The undo file holds exactly what the stand-in renamed, in the file's own form.
        const std::optional<UndoEntries> recorded = peer(panel).undo_store().read();
        QVERIFY(recorded);
        QCOMPARE(summary(*recorded), summary(renamed));
        QCOMPARE(test::read_bytes(peer(panel).undo_store().file_path()),
                 QByteArray::fromStdString(
                     undo_file_text(renamed, BatchSession{"Velmor Demo", session_file.toStdString()})));
        QVERIFY(!QFile::exists(peer(panel).undo_store().journal_path()));
        // Files follow their clips.
        const QDir media(harness_->session_file_path("Audio Files"));
        QVERIFY(!media.exists("Dx_Line_03.wav"));
        QVERIFY(media.exists("Dx_c03.wav"));
        QVERIFY(media.exists("MnE_c01.L.wav") && media.exists("MnE_c01.R.wav"));
        QVERIFY(media.exists("Door_Knock.wav"));  // refused: untouched
    }
    QVERIFY(!peer(panel).apply_btn->isEnabled());
    QVERIFY(peer(panel).undo_btn->isEnabled());
    QVERIFY(peer(panel).undo_btn->styleSheet().contains("#cc7777"));

    {
        BoxDriver boxes({QMessageBox::Yes, QMessageBox::Ok});
        QTest::mouseClick(peer(panel).undo_btn, Qt::LeftButton);
        QCOMPARE(boxes.seen().size(), std::size_t(2));
        QCOMPARE(boxes.seen()[0].title, QStringLiteral("Undo Rename"));
        QCOMPARE(boxes.seen()[0].text,
                 QStringLiteral("Restore all clips to their names before the last Apply?"));
        QCOMPARE(boxes.seen()[1].title, QStringLiteral("Undo Complete"));
        QVERIFY(boxes.seen()[1].text.startsWith("Restored "));
        QVERIFY(boxes.seen()[1].text.endsWith(" clip(s) to their original names."));
    }
    QVERIFY(test::clip_names(harness_->server()) == original);
    const QDir media(harness_->session_file_path("Audio Files"));
    QVERIFY(media.exists("Dx_Line_03.wav") && !media.exists("Dx_c03.wav"));
    QVERIFY(media.exists("MnE_Stem.L.wav") && media.exists("MnE_Stem.R.wav"));
    QVERIFY(!peer(panel).undo_btn->isEnabled());
    QVERIFY(peer(panel).undo_btn->styleSheet().contains("#555"));
}

void RenameWorkflowTest::preview_rows_titles_and_looks() {
    serve({{"Dx", {{"Line_01"}, {"Line_02"}}}, {"Empty", {}}, {"Fx", {{"Door"}}}});
    auto panel = make_panel();
    panel->set_highlighted_element("track");
    panel->generate_preview();

    // A track without clips still shows its title.
    QCOMPARE(titles(*panel), QStringList({"── Dx ──", "── Empty ──", "── Fx ──"}));
    QCOMPARE(old_names(*panel), QStringList({"Line_01", "Line_02", "Door"}));
    QCOMPARE(name_of_row(*panel, 1)->text(), QStringLiteral("Dx_c02"));
    QCOMPARE(name_of_row(*panel, 2)->text(), QStringLiteral("Fx_c01"));
    // New rows take the current highlight.
    QVERIFY(name_of_row(*panel, 0)->display()->text().contains(element_rgba("track", 1)));
    panel->set_highlighted_element(std::nullopt);
    QVERIFY(!name_of_row(*panel, 0)->display()->text().contains(element_rgba("track", 1)));

    QVERIFY(peer(panel).apply_btn->isEnabled());
    QVERIFY(peer(panel).apply_btn->styleSheet().contains("#0066cc"));
    QVERIFY(!peer(panel).warning_label->isVisible());

    SkipToggle* toggle = toggle_of_row(*panel, 0);
    QCOMPARE(toggle->text(), QStringLiteral("→"));
    QCOMPARE(toggle->toolTip(), QStringLiteral("Click to skip this clip"));
    QCOMPARE(toggle->size(), QSize(24, 24));
    toggle->click();
    QVERIFY(toggle->skipped());
    QCOMPARE(toggle->text(), QStringLiteral("✕"));
    QCOMPARE(toggle->toolTip(), QStringLiteral("Click to include this clip"));
    toggle->click();
    QCOMPARE(toggle->text(), QStringLiteral("→"));

    // Skip marks do not carry over into a regenerated preview.
    toggle_of_row(*panel, 1)->click();
    QVERIFY(peer(panel).rows()[0].rows[1].skipped);
    panel->generate_preview();
    QVERIFY(!peer(panel).rows()[0].rows[1].skipped);
    QVERIFY(!toggle_of_row(*panel, 1)->skipped());
}

// Two clips that build to the same name: the red warning; skipping one of them, or editing one
// name by hand, clears it. The name Apply sends is the edited one.
void RenameWorkflowTest::hand_edit_rechecks_and_is_applied() {
    serve({{"Dx", {{"Line_01"}, {"Line_02"}, {"Line_03"}}}});
    NamingInputs inputs;
    inputs.active_elements = {"track"};  // every clip of a track gets the same name
    auto panel = make_panel(inputs);
    panel->show();
    panel->generate_preview();
    QVERIFY(peer(panel).dupe_warning_label->isVisible());
    QCOMPARE(peer(panel).dupe_warning_label->text(),
             QStringLiteral(
                 "Multiple clips share the same name — Pro Tools will reject the rename.\nPlease adjust "
                 "your settings or add a custom iterator."));
    QVERIFY(!peer(panel).apply_btn->isEnabled());

    toggle_of_row(*panel, 2)->click();  // two left that share "Dx"
    QVERIFY(peer(panel).dupe_warning_label->isVisible());
    QVERIFY(!peer(panel).apply_btn->isEnabled());

    ColoredNameWidget* second = name_of_row(*panel, 1);
    QTest::mouseDClick(second->display(), Qt::LeftButton);
    QVERIFY(second->is_editing());
    second->editor()->setText("Dx_Second");
    QTest::keyClick(second->editor(), Qt::Key_Return);
    QVERIFY(!peer(panel).dupe_warning_label->isVisible());
    QVERIFY(peer(panel).apply_btn->isEnabled());

    // Editing it back to the shared name disables Apply again.
    QTest::mouseDClick(second->display(), Qt::LeftButton);
    second->editor()->setText("Dx");
    QTest::keyClick(second->editor(), Qt::Key_Return);
    QVERIFY(!peer(panel).apply_btn->isEnabled());
    QTest::mouseDClick(second->display(), Qt::LeftButton);
    second->editor()->setText("Dx_Second");
    QTest::keyClick(second->editor(), Qt::Key_Return);
    QVERIFY(peer(panel).apply_btn->isEnabled());

    BoxDriver boxes;
    peer(panel).apply_btn->click();
    QCOMPARE(boxes.seen().at(0).text, QStringLiteral("Successfully renamed 2 clip(s)!"));
    QVERIFY((test::clip_names(harness_->server())[0].second ==
             std::vector<std::string>{"Dx", "Dx_Second", "Line_03"}));
    QCOMPARE(summary(*peer(panel).undo_store().read()), std::string("Dx: Line_01>Dx Line_02>Dx_Second;"));
}

// Only the rows on screen are widgets: a skip mark, a hand edit and one still open must stay with
// their rows while the widgets move on to other rows, and rows scrolled in take the highlight.
void RenameWorkflowTest::long_list_keeps_marks_and_edits_while_scrolling() {
    std::vector<ClipSpec> clips;
    for (int i = 1; i <= 300; ++i) clips.push_back({"Take_" + std::to_string(i)});
    serve({{"Dx", clips}});
    auto panel = make_panel();
    panel->resize(900, 600);
    panel->show();
    panel->generate_preview();
    QCOMPARE(old_names(*panel).size(), 300);
    QVERIFY(peer(panel).preview_scroll->visible_rows().size() < 40);

    toggle_of_row(*panel, 3)->click();
    ColoredNameWidget* edited = name_of_row(*panel, 5);
    QTest::mouseDClick(edited->display(), Qt::LeftButton);
    edited->editor()->setText("Kept_By_Hand");
    QTest::keyClick(edited->editor(), Qt::Key_Return);
    ColoredNameWidget* open = name_of_row(*panel, 7);
    QTest::mouseDClick(open->display(), Qt::LeftButton);
    open->editor()->setText("Still_Open");

    panel->set_highlighted_element("track");
    SkipToggle* far = toggle_of_row(*panel, 290);  // the top rows' widgets move down here
    QVERIFY(!far->skipped());
    QVERIFY(name_of_row(*panel, 290)->display()->text().contains(element_rgba("track", 1)));
    far->click();

    QVERIFY(toggle_of_row(*panel, 3)->skipped());
    QCOMPARE(name_of_row(*panel, 5)->text(), QStringLiteral("Kept_By_Hand"));
    QVERIFY(!name_of_row(*panel, 5)->display()->text().contains(element_rgba("track", 1)));
    QCOMPARE(name_of_row(*panel, 7)->text(), QStringLiteral("Still_Open"));
    QVERIFY(!toggle_of_row(*panel, 4)->skipped());
    QVERIFY(toggle_of_row(*panel, 290)->skipped());

    const RenameRows& rows = peer(panel).rows();
    QVERIFY(rows[0].rows[3].skipped && rows[0].rows[290].skipped);
    QCOMPARE(rows[0].rows[5].new_name, std::string("Kept_By_Hand"));
    QCOMPARE(rows[0].rows[7].new_name, std::string("Still_Open"));
    QCOMPARE(count_renames(rows), std::size_t(298));

    // A far row edited to a name taken near the top: the check sees it.
    ColoredNameWidget* clash = name_of_row(*panel, 250);
    QTest::mouseDClick(clash->display(), Qt::LeftButton);
    clash->editor()->setText("Kept_By_Hand");
    QTest::keyClick(clash->editor(), Qt::Key_Return);
    QVERIFY(peer(panel).dupe_warning_label->isVisible());
    QVERIFY(!peer(panel).apply_btn->isEnabled());
}

void RenameWorkflowTest::stale_preview_holds_apply_until_regenerated() {
    serve({{"Dx", {{"Line_01"}, {"Line_02"}}}});
    NamingInputs inputs = numbered_inputs();
    auto panel = std::make_unique<PreviewPanel>(link_->link(), [&inputs] { return inputs; });
    panel->on_settings_changed();  // nothing shown yet: nothing to mark
    QVERIFY(!peer(panel).warning_label->isVisibleTo(panel.get()));

    panel->generate_preview();
    QVERIFY(peer(panel).apply_btn->isEnabled());
    inputs.iterator_fields["iter_1"].prefix = "n";
    panel->on_settings_changed();
    QVERIFY(peer(panel).warning_label->isVisibleTo(panel.get()));
    QCOMPARE(peer(panel).warning_label->text(),
             QStringLiteral("Settings changed — click Generate Preview to update"));
    QVERIFY(!peer(panel).apply_btn->isEnabled());
    QVERIFY(peer(panel).apply_btn->styleSheet().contains("#333"));

    // A re-check passes, but the stale preview still holds Apply off.
    toggle_of_row(*panel, 0)->click();
    toggle_of_row(*panel, 0)->click();
    QVERIFY(!peer(panel).apply_btn->isEnabled());

    panel->generate_preview();
    QVERIFY(!peer(panel).warning_label->isVisibleTo(panel.get()));
    QVERIFY(peer(panel).apply_btn->isEnabled());
    QCOMPARE(name_of_row(*panel, 0)->text(), QStringLiteral("Dx_n01"));

    // A lost link does the same until the next preview.
    panel->on_connection_lost();
    toggle_of_row(*panel, 0)->click();
    toggle_of_row(*panel, 0)->click();
    QVERIFY(!peer(panel).apply_btn->isEnabled());
}

void RenameWorkflowTest::empty_export_applies_nothing() {
    serve({{"Dx", {{"Line_01"}}, false}});  // nothing selected in Pro Tools
    auto panel = make_panel();
    panel->generate_preview();
    QVERIFY(old_names(*panel).isEmpty());
    QVERIFY(!peer(panel).dupe_warning_label->isVisibleTo(panel.get()));
    QVERIFY(!peer(panel).dupe_original_warning_label->isVisibleTo(panel.get()));
    QVERIFY(peer(panel).apply_btn->isEnabled());

    BoxDriver boxes;
    peer(panel).apply_btn->click();
    QCOMPARE(boxes.seen().at(0).text, QStringLiteral("Successfully renamed 0 clip(s)!"));
    QCOMPARE(test::read_bytes(peer(panel).undo_store().file_path()), QByteArray("{}"));
}

// The export lands in a folder only this user can enter, and neither survives the preview.
void RenameWorkflowTest::export_goes_to_a_private_folder_removed_after() {
    FaultOptions faults;
    faults.delay_ms[standin::Command::ExportSessionInfoAsText] = 300;
    serve({{"Dx", {{"Line_01"}}}}, faults);
    auto panel = make_panel();
    std::atomic<int> mode{-1};
    std::string output_path;
    std::thread watcher([&] {
        // The request is logged when it arrives, before its delay: the folder exists then.
        for (int i = 0; i < 200 && mode < 0; ++i) {
            for (const standin::RequestRecord& record : harness_->server().recent_requests()) {
                if (record.body.find("output_path") == std::string::npos) continue;
                output_path = Json::parse(record.body).at("output_path").get<std::string>();
                struct stat info {};
                const std::string folder =
                    QFileInfo(QString::fromStdString(output_path)).path().toStdString();
                mode = ::stat(folder.c_str(), &info) == 0 ? int(info.st_mode & 0777) : 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    panel->generate_preview();
    watcher.join();
    QCOMPARE(mode.load(), 0700);
    const QFileInfo file(QString::fromStdString(output_path));
    QCOMPARE(file.fileName(), QStringLiteral("session_info_velmor.txt"));
    QVERIFY(QDir::cleanPath(file.path()) != QDir::cleanPath(QDir::tempPath()));
    QVERIFY(!file.exists());
    QVERIFY(!QFileInfo::exists(file.path()));
    QCOMPARE(old_names(*panel), QStringList({"Line_01"}));
}

void RenameWorkflowTest::preview_failures_are_reported_data() {
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("log_line");
    QTest::addColumn<bool>("marked_down");
    QTest::newRow("nothing listens") << false << "Pro Tools Not Connected"
                                     << "WARNING"
                                     << "Preview generation failed: Pro Tools not connected." << true;
    QTest::newRow("export refused") << true << "Error"
                                    << "ERROR"
                                    << "Preview generation failed: PTSL Error: " << false;
}

void RenameWorkflowTest::preview_failures_are_reported() {
    QFETCH(bool, listening);
    QFETCH(QString, title);
    QFETCH(QString, level);
    QFETCH(QString, log_line);
    QFETCH(bool, marked_down);
    FaultOptions faults;
    faults.error[standin::Command::ExportSessionInfoAsText] = "Disk is full";
    serve({{"Dx", {{"Line_01"}}}}, faults);
    if (!listening) {
        link_ = std::make_unique<TestLink>("127.0.0.1:" + std::to_string(test::free_port()));
    }
    auto panel = make_panel();
    BoxDriver boxes;
    panel->generate_preview();
    QCOMPARE(boxes.seen().size(), std::size_t(1));
    QCOMPARE(boxes.seen()[0].title, title);
    QCOMPARE(boxes.seen()[0].icon, QMessageBox::Critical);
    if (marked_down) {
        QCOMPARE(
            boxes.seen()[0].text,
            QStringLiteral("Pro Tools is not connected.\n\nPlease open a Pro Tools session and try again."));
        QCOMPARE(link_->states, std::vector<bool>{false});
        QVERIFY(log_has(level, log_line));
    } else {
        QVERIFY(boxes.seen()[0].text.startsWith("PTSL Error: "));
        QVERIFY(boxes.seen()[0].text.contains("Disk is full"));
        QVERIFY(link_->states.empty());
        QVERIFY(log_has(level, log_line + boxes.seen()[0].text.mid(12)));
    }
    QVERIFY(panel->isHidden());  // the first preview never came
}

// Pro Tools rejects a name that is taken: the batch stops at that row with "Duplicate Clip Name",
// and the renames made before it stay undoable.
void RenameWorkflowTest::duplicate_rejected_mid_batch_keeps_earlier_renames_undoable() {
    serve({{"Dx", {{"Line_01"}, {"Line_02"}, {"Line_03"}}}, {"Other", {{"Dx_c02"}}, false}});
    auto panel = make_panel();
    panel->generate_preview();
    QVERIFY(peer(panel).apply_btn->isEnabled());
    BoxDriver boxes;
    peer(panel).apply_btn->click();
    QCOMPARE(boxes.seen().size(), std::size_t(1));
    QCOMPARE(boxes.seen()[0].title, QStringLiteral("Duplicate Clip Name"));
    QCOMPARE(boxes.seen()[0].text,
             QStringLiteral(
                 "Pro Tools rejected the rename because a clip with that name already exists.\n\nPlease add "
                 "a custom iterator or adjust your settings so each clip gets a unique name, then click "
                 "Generate Preview and try again."));
    QVERIFY(log_has("WARNING", "Rename apply failed: duplicate clip name rejected by Pro Tools."));
    QVERIFY((test::clip_names(harness_->server())[0].second ==
             std::vector<std::string>{"Dx_c01", "Line_02", "Line_03"}));
    QCOMPARE(summary(*peer(panel).undo_store().read()), std::string("Dx: Line_01>Dx_c01;"));
    QVERIFY(link_->states.empty());
    QVERIFY(!peer(panel).apply_btn->isEnabled());
    QVERIFY(peer(panel).undo_btn->isEnabled());
}

// Cancel in the progress dialog: the rename in flight completes, nothing after it is sent, and
// the message counts what was done.
void RenameWorkflowTest::cancel_stops_after_the_rename_in_flight() {
    FaultOptions faults;
    faults.delay_ms[standin::Command::RenameTargetClip] = 150;
    std::vector<ClipSpec> clips;
    for (int i = 1; i <= 8; ++i) clips.push_back({"Line_0" + std::to_string(i)});
    serve({{"Dx", clips}}, faults);
    auto panel = make_panel();
    panel->generate_preview();

    BoxDriver boxes;
    bool cancelled = false;
    boxes.on_progress = [&](BatchProgressDialog& dialog) {
        QVERIFY(dialog.isModal());
        if (!cancelled && dialog.count_label()->text() == QStringLiteral("Renaming 3 of 8")) {
            QCOMPARE(dialog.clip_label()->text(), QStringLiteral("Line_03"));
            cancelled = true;
            dialog.cancel_button()->click();
        }
    };
    peer(panel).apply_btn->click();
    QVERIFY(cancelled);
    QCOMPARE(boxes.seen().at(0).text, QStringLiteral("Successfully renamed 3 clip(s)!"));
    QVERIFY((test::clip_names(harness_->server())[0].second ==
             std::vector<std::string>{"Dx_c01", "Dx_c02", "Dx_c03", "Line_04", "Line_05", "Line_06",
                                      "Line_07", "Line_08"}));
    QCOMPARE(summary(*peer(panel).undo_store().read()),
             std::string("Dx: Line_01>Dx_c01 Line_02>Dx_c02 Line_03>Dx_c03;"));
    QVERIFY(peer(panel).undo_btn->isEnabled());
    // The rows say which clips were renamed and which were never sent.
    QCOMPARE(outcome_of_row(*panel, 2),
             QStringLiteral("✓ renamed|Pro Tools renamed this clip and its file.|✓ renamed|"));
    for (int row = 3; row < 8; ++row)
        QCOMPARE(
            outcome_of_row(*panel, row),
            QStringLiteral("– not sent|Cancelled before this clip was sent.|– not sent|Cancelled before this "
                           "clip was sent."));
}

void RenameWorkflowTest::cancelled_undo_leaves_the_rest_for_the_next_undo() {
    FaultOptions faults;
    faults.delay_ms[standin::Command::RenameTargetClip] = 100;
    serve({{"Dx", {{"Line_01"}, {"Line_02"}, {"Line_03"}, {"Line_04"}}}}, faults);
    const auto original = test::clip_names(harness_->server());
    auto panel = make_panel();
    panel->generate_preview();
    {
        BoxDriver boxes;
        peer(panel).apply_btn->click();
    }
    {
        BoxDriver boxes({QMessageBox::Yes, QMessageBox::Ok});
        boxes.on_progress = [](BatchProgressDialog& dialog) {
            if (dialog.count_label()->text() == QStringLiteral("Restoring 2 of 4") &&
                dialog.cancel_button()->isEnabled())
                dialog.cancel_button()->click();
        };
        peer(panel).undo_btn->click();
        QCOMPARE(boxes.seen().at(1).text, QStringLiteral("Restored 2 clip(s) to their original names."));
    }
    QVERIFY(peer(panel).undo_btn->isEnabled());
    QCOMPARE(summary(*peer(panel).undo_store().read()), std::string("Dx: Line_03>Dx_c03 Line_04>Dx_c04;"));
    {
        BoxDriver boxes({QMessageBox::Yes, QMessageBox::Ok});
        peer(panel).undo_btn->click();
        QCOMPARE(boxes.seen().at(1).text, QStringLiteral("Restored 2 clip(s) to their original names."));
    }
    QVERIFY(test::clip_names(harness_->server()) == original);
    QVERIFY(!peer(panel).undo_btn->isEnabled());
}

void RenameWorkflowTest::undo_without_state_and_declined_question() {
    serve({{"Dx", {{"Line_01"}}}});
    auto panel = make_panel();
    {
        BoxDriver boxes;
        peer(panel).undo_renaming();
        QCOMPARE(boxes.seen().size(), std::size_t(1));
        QCOMPARE(boxes.seen()[0].title, QStringLiteral("Undo"));
        QCOMPARE(boxes.seen()[0].text, QStringLiteral("No undo state found."));
        QCOMPARE(boxes.seen()[0].icon, QMessageBox::Warning);
    }
    panel->generate_preview();
    {
        BoxDriver boxes;
        peer(panel).apply_btn->click();
    }
    {
        BoxDriver boxes({QMessageBox::Cancel});
        peer(panel).undo_btn->click();
        QCOMPARE(boxes.seen().size(), std::size_t(1));
    }
    QCOMPARE(test::clip_names(harness_->server())[0].second, std::vector<std::string>{"Dx_c01"});
    QVERIFY(peer(panel).undo_btn->isEnabled());
}

void RenameWorkflowTest::undo_failure_classes_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("marked_down");
    // Undo's own test: only the exact-case patterns count as Pro Tools gone.
    QTest::newRow("failed to connect, other case") << "Failed To Connect to the session"
                                                   << "Undo Error" << false;
    QTest::newRow("Connection refused") << "Connection refused by Pro Tools"
                                        << "Pro Tools Not Connected" << true;
}

void RenameWorkflowTest::undo_failure_classes() {
    QFETCH(QString, error);
    QFETCH(QString, title);
    QFETCH(bool, marked_down);
    // Apply against one server; then the same session answers undo's renames with the error.
    const QString session =
        test::write_session(harness_->session_path(), {{"Dx", {{"Line_01"}, {"Line_02"}}}});
    serve(session);
    auto panel = make_panel();
    panel->generate_preview();
    {
        BoxDriver boxes;
        peer(panel).apply_btn->click();
    }
    FaultOptions faults;
    faults.error[standin::Command::RenameTargetClip] = error.toStdString();
    harness_->serve(session, faults, link_->address);
    link_->connected = false;

    BoxDriver boxes({QMessageBox::Yes, QMessageBox::Ok});
    peer(panel).undo_btn->click();
    QCOMPARE(boxes.seen().size(), std::size_t(2));
    QCOMPARE(boxes.seen()[1].title, title);
    QCOMPARE(link_->states == std::vector<bool>{false}, marked_down);
    if (!marked_down) {
        QVERIFY(boxes.seen()[1].text.contains(error));
        QVERIFY(log_has("ERROR", "Undo failed: " + boxes.seen()[1].text));
    } else {
        QVERIFY(log_has("WARNING", "Undo failed: Pro Tools not connected."));
    }
    QVERIFY(peer(panel).undo_btn->isEnabled());
    QCOMPARE(summary(*peer(panel).undo_store().read()), std::string("Dx: Line_01>Dx_c01 Line_02>Dx_c02;"));
}

void RenameWorkflowTest::window_widens_to_the_longest_row_within_the_screen() {
    // ctest runs this on a 1920 px wide offscreen screen, where a short preview fits whole.
    const int screen_w = QGuiApplication::primaryScreen()->availableGeometry().width();
    const int widest_window = screen_w - PreviewPanel::SCREEN_EDGE_GAP_W;

    serve({{"Dx", {{"Line_01"}, {"A_longer_clip_name"}}}});
    auto panel = make_panel();
    panel->show();
    panel->generate_preview();
    const QFontMetrics metrics = panel->fontMetrics();
    const int row = std::max(150, metrics.horizontalAdvance("A_longer_clip_name")) + 24 +
                    metrics.horizontalAdvance("Dx_c02") + 32;
    const int panel_w = row + 10 + 20 + 24;
    const int window_w = std::min(PreviewPanel::LEFT_COLUMN_WITH_DIVIDER_W + panel_w, widest_window);
    QCOMPARE(panel->width(), window_w);
    QCOMPARE(panel->minimumWidth(), window_w - PreviewPanel::LEFT_COLUMN_WITH_DIVIDER_W);
    if (screen_w >= 1920) QCOMPARE(panel->minimumWidth(), panel_w);

    // Forty long names: as wide as the screen allows, and no wider.
    std::vector<ClipSpec> clips;
    for (int i = 0; i < 40; ++i) clips.push_back({std::string(200, char('a' + i % 26)) + std::to_string(i)});
    serve({{"Dx", clips}});
    auto wide = make_panel();
    wide->show();
    wide->generate_preview();
    QCOMPARE(wide->width(), widest_window);
    QVERIFY(wide->minimumWidth() + PreviewPanel::LEFT_COLUMN_WITH_DIVIDER_W <= widest_window);
}

// The main window as a whole: the button wiring, the stale half of the settings changes, and Pro
// Tools quitting in the middle of Apply (the stand-in exits after N answers).
void RenameWorkflowTest::window_preview_apply_and_pro_tools_quitting_mid_batch() {
    std::vector<TrackSpec> tracks;
    for (int t = 1; t <= 6; ++t) tracks.push_back({"T" + std::to_string(t), {{"Clip_" + std::to_string(t)}}});
    FaultOptions faults;
    faults.exit_after = 8;  // registration, two exports, the session's name and path, three renames
    serve(tracks, faults);
    const auto original = test::clip_names(harness_->server());

    MainWindow window;
    peer(window).connect_timer->stop();  // its liveness requests would count as answers
    window.show();
    QVERIFY(peer(window).pt_connected());
    QVERIFY(!peer(window).divider->isVisible());

    QTest::mouseClick(peer(window).preview_btn, Qt::LeftButton);
    PreviewPanel* panel = peer(window).preview_panel;
    QVERIFY(panel->isVisible());
    QVERIFY(peer(window).divider->isVisible());
    QCOMPARE(old_names(*panel).size(), 6);
    QVERIFY(peer(panel).apply_btn->isEnabled());
    QCOMPARE(harness_->server().recent_requests().size(), std::size_t(2));

    // A settings change marks the preview stale; the date format alone does not.
    peer(window).date_format_combo->setCurrentText("DDMMYY");
    QVERIFY(!peer(panel).warning_label->isVisible());
    QVERIFY(peer(panel).apply_btn->isEnabled());
    peer(window).project_name->setText("Fjord");
    QVERIFY(peer(panel).warning_label->isVisible());
    QVERIFY(!peer(panel).apply_btn->isEnabled());
    peer(window).project_name->setText("");
    QVERIFY(!peer(panel).apply_btn->isEnabled());

    // The highlight reaches the preview's names.
    peer(window).on_chip_clicked("track");
    QVERIFY(name_of_row(*panel, 0)->display()->text().contains(element_rgba("track", 1)));
    peer(window).on_chip_clicked("track");

    // A new preview clears the stale mark (its export is the third answer).
    QTest::mouseClick(peer(window).preview_btn, Qt::LeftButton);
    QVERIFY(!peer(panel).warning_label->isVisible());
    QVERIFY(peer(panel).apply_btn->isEnabled());

    QString status_while_box;
    BoxDriver boxes;
    boxes.on_box = [&](QMessageBox&) { status_while_box = peer(window)._pt_status_lbl->text(); };
    QTest::mouseClick(peer(panel).apply_btn, Qt::LeftButton);
    QCOMPARE(boxes.seen().size(), std::size_t(1));
    QCOMPARE(boxes.seen()[0].title, QStringLiteral("Pro Tools Not Connected"));
    QCOMPARE(boxes.seen()[0].text,
             QStringLiteral("Pro Tools is not connected.\n\nPlease open a Pro Tools session and try again."));
    QCOMPARE(status_while_box, QStringLiteral("Waiting for Pro Tools..."));
    QVERIFY(log_has("WARNING", "Rename apply failed: Pro Tools not connected."));

    const UndoEntries renamed = test::renames_between(original, test::clip_names(harness_->server()));
    QCOMPARE(undo_entry_count(renamed), std::size_t(3));
    QCOMPARE(summary(*peer(panel).undo_store().read()), summary(renamed));
    QVERIFY(!peer(panel).apply_btn->isEnabled());
    QVERIFY(peer(panel).undo_btn->isEnabled());
}

// Velmor killed (SIGKILL) while a slow batch runs: the renames Pro Tools confirmed are on disk,
// the next start turns them into the undo file and enables Undo, and Undo restores exactly them.
void RenameWorkflowTest::killed_mid_batch_is_undoable_after_restart() {
    std::vector<TrackSpec> tracks;
    for (int t = 1; t <= 8; ++t) tracks.push_back({"T" + std::to_string(t), {{"Clip_" + std::to_string(t)}}});
    FaultOptions faults;
    faults.delay_ms[standin::Command::RenameTargetClip] = 200;
    serve(tracks, faults);
    const auto original = test::clip_names(harness_->server());
    const QString journal = harness_->support().file("undo_state.journal");

    QProcess probe;
    probe.setProgram(RENAME_PROBE);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(env);
    probe.start();
    QVERIFY(probe.waitForStarted(5000));
    // The session line, then two renames confirmed and recorded; the third is then waiting out its
    // 200 ms delay.
    QElapsedTimer waited;
    waited.start();
    while (test::read_bytes(journal).count('\n') < 3 && waited.elapsed() < 20000) QTest::qWait(5);
    ::kill(pid_t(probe.processId()), SIGKILL);
    QVERIFY(probe.waitForFinished(5000));
    QTest::qWait(600);  // past the delay: a rename still under way would have landed by now

    const UndoEntries renamed = test::renames_between(original, test::clip_names(harness_->server()));
    QCOMPARE(undo_entry_count(renamed), std::size_t(test::read_bytes(journal).count('\n') - 1));

    MainWindow window;
    peer(window).connect_timer->stop();
    PreviewPanel* panel = peer(window).preview_panel;
    QVERIFY(!QFile::exists(journal));
    QCOMPARE(summary(*peer(panel).undo_store().read()), summary(renamed));
    // The recovered record knows its session, as Pro Tools reported it.
    QCOMPARE(peer(panel).undo_store().read_record()->session,
             (BatchSession{"Rename Test", harness_->session_file_path("Session.json").toStdString()}));
    QVERIFY(log_has("WARNING", recovered_batch_log({renamed, undo_entry_count(renamed)})));
    QVERIFY(peer(panel).undo_btn->isEnabled());

    BoxDriver boxes({QMessageBox::Yes, QMessageBox::Ok});
    peer(panel).undo_btn->click();
    QCOMPARE(boxes.seen().at(1).text,
             QStringLiteral("Restored %1 clip(s) to their original names.").arg(undo_entry_count(renamed)));
    QVERIFY(test::clip_names(harness_->server()) == original);
}

// The second Apply fails at its first rename (Pro Tools rejects a name that is taken): nothing was
// renamed, so the first batch's record stays, and Undo still restores the first batch.
void RenameWorkflowTest::apply_that_renamed_nothing_keeps_the_batch_before_undoable() {
    serve({{"Dx", {{"Line_01"}, {"Line_02"}}}, {"Other", {{"Taken"}}, false}});
    const auto original = test::clip_names(harness_->server());
    auto panel = make_panel();
    panel->show();
    panel->generate_preview();
    {
        BoxDriver boxes;
        peer(panel).apply_btn->click();
        QCOMPARE(boxes.seen().at(0).title, QStringLiteral("Done!"));
    }
    const QByteArray first_record = test::read_bytes(peer(panel).undo_store().file_path());
    QCOMPARE(summary(*peer(panel).undo_store().read()), std::string("Dx: Line_01>Dx_c01 Line_02>Dx_c02;"));

    panel->generate_preview();
    ColoredNameWidget* first = name_of_row(*panel, 0);
    QTest::mouseDClick(first->display(), Qt::LeftButton);
    first->editor()->setText("Taken");
    QTest::keyClick(first->editor(), Qt::Key_Return);
    {
        BoxDriver boxes;
        peer(panel).apply_btn->click();
        QCOMPARE(boxes.seen().size(), std::size_t(1));
        QCOMPARE(boxes.seen()[0].title, QStringLiteral("Duplicate Clip Name"));
    }
    QCOMPARE(test::read_bytes(peer(panel).undo_store().file_path()), first_record);
    QVERIFY(!QFile::exists(peer(panel).undo_store().journal_path()));
    QVERIFY(peer(panel).undo_btn->isEnabled());
    {
        BoxDriver boxes({QMessageBox::Yes, QMessageBox::Ok});
        peer(panel).undo_btn->click();
        QCOMPARE(boxes.seen().at(1).text, QStringLiteral("Restored 2 clip(s) to their original names."));
    }
    QVERIFY(test::clip_names(harness_->server()) == original);
}

// Pro Tools refuses the third entry of an undo (that clip was renamed by hand meanwhile): the
// first two are restored and the record keeps only the rest, so once the clip has its name back
// the next Undo resumes with it instead of failing at the first clip.
void RenameWorkflowTest::undo_that_failed_part_way_resumes_where_it_stopped() {
    serve({{"Dx", {{"Line_01"}, {"Line_02"}, {"Line_03"}, {"Line_04"}}}});
    const auto original = test::clip_names(harness_->server());
    auto panel = make_panel();
    panel->generate_preview();
    {
        BoxDriver boxes;
        peer(panel).apply_btn->click();
    }
    PTSLClient by_hand(harness_->server().address());
    by_hand.connect(5.0);
    by_hand.send_command(RENAME_COMMAND, rename_command_body("Dx_c03", "Hand_03"));
    {
        BoxDriver boxes({QMessageBox::Yes, QMessageBox::Ok});
        peer(panel).undo_btn->click();
        QCOMPARE(boxes.seen().size(), std::size_t(2));
        QCOMPARE(boxes.seen()[1].title, QStringLiteral("Undo Error"));
        QVERIFY(boxes.seen()[1].text.contains("Dx_c03"));
    }
    QVERIFY((test::clip_names(harness_->server())[0].second ==
             std::vector<std::string>{"Line_01", "Line_02", "Hand_03", "Dx_c04"}));
    QCOMPARE(summary(*peer(panel).undo_store().read()), std::string("Dx: Line_03>Dx_c03 Line_04>Dx_c04;"));
    QVERIFY(peer(panel).undo_btn->isEnabled());

    by_hand.send_command(RENAME_COMMAND, rename_command_body("Hand_03", "Dx_c03"));
    {
        BoxDriver boxes({QMessageBox::Yes, QMessageBox::Ok});
        peer(panel).undo_btn->click();
        QCOMPARE(boxes.seen().at(1).title, QStringLiteral("Undo Complete"));
        QCOMPARE(boxes.seen().at(1).text, QStringLiteral("Restored 2 clip(s) to their original names."));
    }
    QVERIFY(test::clip_names(harness_->server()) == original);
    QVERIFY(!peer(panel).undo_btn->isEnabled());
}

void RenameWorkflowTest::hand_edit_pro_tools_would_refuse_keeps_the_name_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("press_return");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("blanks") << "   " << true;
    QTest::newRow("slash") << "Dx/c01" << true;
    QTest::newRow("colon") << "Dx:c01" << true;
    QTest::newRow("tab") << "Dx\tc01" << true;
    QTest::newRow("delete") << QString("Dx") + QChar(0x7f) << true;
    QTest::newRow("left open, then Apply") << "Dx/open" << false;
}

// The editor refuses a name Pro Tools would refuse mid-batch: the row keeps its name and the line
// under the rows says why (its text is what a screen reader reads). A good edit clears it.
void RenameWorkflowTest::hand_edit_pro_tools_would_refuse_keeps_the_name() {
    QFETCH(QString, typed);
    QFETCH(bool, press_return);
    serve({{"Dx", {{"Line_01"}, {"Line_02"}}}});
    auto panel = make_panel();
    panel->show();
    panel->generate_preview();
    auto* refused = panel->findChild<QLabel*>("edit_refused_label");
    QVERIFY(refused);
    QVERIFY(!refused->isVisible());

    ColoredNameWidget* name = name_of_row(*panel, 0);
    QTest::mouseDClick(name->display(), Qt::LeftButton);
    name->editor()->setText(typed);
    if (!press_return) {
        // A hand edit still open when Apply is pressed counts, and is checked the same way.
        BoxDriver boxes;
        peer(panel).apply_btn->click();
        QCOMPARE(boxes.seen().at(0).text, QStringLiteral("Successfully renamed 2 clip(s)!"));
        QVERIFY(
            (test::clip_names(harness_->server())[0].second == std::vector<std::string>{"Dx_c01", "Dx_c02"}));
        QCOMPARE(refused->text(), hand_edit_refusal(typed));
        return;
    }
    QTest::keyClick(name->editor(), Qt::Key_Return);
    QVERIFY(!name->is_editing());
    QCOMPARE(name->text(), QStringLiteral("Dx_c01"));
    QCOMPARE(peer(panel).rows()[0].rows[0].new_name, std::string("Dx_c01"));
    QVERIFY(refused->isVisible());
    QVERIFY(!hand_edit_refusal(typed).isEmpty());
    QCOMPARE(refused->text(), hand_edit_refusal(typed));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(refused);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), refused->text());
    QVERIFY(peer(panel).apply_btn->isEnabled());

    QTest::mouseDClick(name->display(), Qt::LeftButton);
    name->editor()->setText("Dx_Good");
    QTest::keyClick(name->editor(), Qt::Key_Return);
    QVERIFY(!refused->isVisible());
    QCOMPARE(peer(panel).rows()[0].rows[0].new_name, std::string("Dx_Good"));
}

// The batch was renamed in one session; Pro Tools now has another open whose clips carry the same
// names. Undo refuses with the batch's session named and sends no rename; back in the batch's
// session it restores the clips.
void RenameWorkflowTest::undo_in_another_session_is_refused_and_sends_nothing() {
    serve({{"T1", {{"Clip_1"}}}, {"T2", {{"Clip_2"}}}});  // unique names with the window's settings
    const auto original = test::clip_names(harness_->server());
    const QString first_session = harness_->session_file_path("Session.json");

    MainWindow window;
    peer(window).connect_timer->stop();
    window.show();
    QVERIFY(peer(window).pt_connected());
    QTest::mouseClick(peer(window).preview_btn, Qt::LeftButton);
    PreviewPanel* panel = peer(window).preview_panel;
    QVERIFY(peer(panel).apply_btn->isEnabled());
    {
        BoxDriver boxes;
        QTest::mouseClick(peer(panel).apply_btn, Qt::LeftButton);
        QCOMPARE(boxes.seen().size(), std::size_t(1));
        QCOMPARE(boxes.seen()[0].title, QStringLiteral("Done!"));
    }
    const BatchSession batch_session{"Rename Test", first_session.toStdString()};
    QCOMPARE(peer(panel).undo_store().read_record()->session, batch_session);

    // Another session, of the same name, whose clips carry the names the batch gave.
    std::vector<TrackSpec> same_names;
    for (const auto& [track, clips] : test::clip_names(harness_->server())) {
        QVERIFY(std::find(clips.begin(), clips.end(), original[same_names.size()].second[0]) == clips.end());
        same_names.push_back({track, {{clips.at(0)}}});
    }
    QTemporaryDir other_dir;
    const QString other_session = test::write_session(other_dir.path(), same_names);

    // The user saves, and opens the other session in Pro Tools.
    PTSLClient pro_tools_user(harness_->server().address());
    pro_tools_user.connect(5.0);
    pro_tools_user.send_command("CId_SaveSession");
    pro_tools_user.send_command("CId_OpenSession", {{"session_path", other_session.toStdString()}});
    const auto other_names = test::clip_names(harness_->server());
    const std::size_t requests_before = harness_->server().recent_requests().size();
    {
        BoxDriver boxes({QMessageBox::Yes, QMessageBox::Ok});
        QTest::mouseClick(peer(panel).undo_btn, Qt::LeftButton);
        QCOMPARE(boxes.seen().size(), std::size_t(2));
        QCOMPARE(boxes.seen()[1].title, QStringLiteral("Undo"));
        QCOMPARE(boxes.seen()[1].icon, QMessageBox::Warning);
        QCOMPARE(boxes.seen()[1].text,
                 QStringLiteral("The last batch was renamed in session “Rename Test” (%1). Open that session "
                                "in Pro Tools to undo it.")
                     .arg(first_session));
    }
    QVERIFY(test::clip_names(harness_->server()) == other_names);
    const std::vector<standin::RequestRecord> requests = harness_->server().recent_requests();
    for (std::size_t i = requests_before; i < requests.size(); ++i)
        QVERIFY2(requests[i].body.find("clip_name") == std::string::npos, requests[i].body.c_str());
    QVERIFY(
        log_has("WARNING", other_session_log(batch_session, {"Rename Test", other_session.toStdString()})));
    QVERIFY(peer(panel).undo_btn->isEnabled());

    pro_tools_user.send_command("CId_OpenSession", {{"session_path", first_session.toStdString()}});
    {
        BoxDriver boxes({QMessageBox::Yes, QMessageBox::Ok});
        QTest::mouseClick(peer(panel).undo_btn, Qt::LeftButton);
        QCOMPARE(boxes.seen().at(1).text, QStringLiteral("Restored 2 clip(s) to their original names."));
    }
    QVERIFY(test::clip_names(harness_->server()) == original);
}

// After Apply every row says what became of its clip, with Pro Tools' reason as tooltip and
// description; the marks follow the rows through the recycled widgets; a new preview clears them;
// Undo marks the rows listing a clip it restored, in whichever preview shows them, or none.
void RenameWorkflowTest::rows_show_what_apply_and_undo_did_also_after_scrolling() {
    std::vector<ClipSpec> clips;
    for (int i = 1; i <= 80; ++i)
        clips.push_back({QStringLiteral("Line_%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()});
    clips[1].fade_in = 480;    // Line_02: Pro Tools refuses it
    clips[70].fade_out = 480;  // Line_71, far down the list
    serve({{"Dx", clips}});
    auto panel = make_panel();
    panel->resize(900, 500);
    panel->show();
    panel->generate_preview();
    toggle_of_row(*panel, 2)->click();
    QCOMPARE(outcome_of_row(*panel, 0), QString());
    {
        BoxDriver boxes;
        peer(panel).apply_btn->click();
        QCOMPARE(boxes.seen().at(0).title, QStringLiteral("Done!"));
    }
    const QString renamed = QStringLiteral("✓ renamed|Pro Tools renamed this clip and its file.|✓ renamed|");
    const auto refused = [](const char* clip) {
        const QString why = QStringLiteral("Cannot rename clip adjacent to a fade: ") + clip;
        return QStringLiteral("✕ refused|%1|✕ refused|%1").arg(why);
    };
    const struct {
        int row;
        QString shown;
    } after_apply[] = {{0, renamed},  {1, refused("Line_02")}, {2, QString()}, {70, refused("Line_71")},
                       {79, renamed}, {1, refused("Line_02")}, {3, renamed}};
    for (const auto& want : after_apply) {  // down, up and down again: the widgets move on
        QCOMPARE(outcome_of_row(*panel, want.row), want.shown);
    }
    // The marks stand in a column of their own, so the old names still line up.
    const PreviewList::RowView top = row_view(*panel, 0);
    for (int row : {1, 2, 3}) {
        const PreviewList::RowView view = row_view(*panel, row);
        QCOMPARE(view.outcome_mark->geometry(), top.outcome_mark->geometry());
        QCOMPARE(view.old_name->x(), top.old_name->x());
    }
    QVERIFY(top.old_name->x() >= top.outcome_mark->geometry().right());
    const RenameRow& first = peer(panel).rows()[0].rows[0];
    QCOMPARE(first.outcome, RowOutcome::Renamed);
    QCOMPARE(peer(panel).rows()[0].rows[1].outcome_reason,
             std::string("Cannot rename clip adjacent to a fade: Line_02"));

    // The marks stay until the next preview; that one lists the clips under their new names.
    panel->generate_preview();
    QCOMPARE(row_view(*panel, 0).old_name->text(), QStringLiteral("Dx_c01"));
    for (int row : {0, 1, 79}) QCOMPARE(outcome_of_row(*panel, row), QString());
    {
        BoxDriver boxes({QMessageBox::Yes, QMessageBox::Ok});
        peer(panel).undo_btn->click();
        QCOMPARE(boxes.seen().at(1).title, QStringLiteral("Undo Complete"));
    }
    const QString undone =
        QStringLiteral("↩ undone|Pro Tools gave this clip its earlier name back.|↩ undone|");
    const struct {
        int row;
        QString shown;
    } after_undo[] = {{0, undone},  {1, QString()},  {2, QString()},
                      {78, undone}, {70, QString()}, {3, undone}};
    for (const auto& want : after_undo) QCOMPARE(outcome_of_row(*panel, want.row), want.shown);

    // An undo with no preview at all marks nothing and reports as always.
    panel->generate_preview();
    {
        BoxDriver boxes;
        peer(panel).apply_btn->click();
    }
    auto fresh = make_panel();
    {
        BoxDriver boxes({QMessageBox::Yes, QMessageBox::Ok});
        peer(fresh).undo_btn->setEnabled(true);
        peer(fresh).undo_btn->click();
        QCOMPARE(boxes.seen().at(1).title, QStringLiteral("Undo Complete"));
    }
    QVERIFY(peer(fresh).rows().empty());
}

// Names are keyboard stops that edit like an editor: F2 or Return opens, Escape drops, Return or a
// click elsewhere keeps, Tab goes on to the next row's name (opening it when an edit was open),
// Space skips. Edited and skipped rows look and read differently; an edit back to the built name
// is no edit.
void RenameWorkflowTest::editing_keys_behave_like_an_editor() {
    std::vector<ClipSpec> clips;
    for (int i = 1; i <= 60; ++i) clips.push_back({"Take_" + std::to_string(i)});
    serve({{"Dx", clips}});
    auto panel = make_panel();
    panel->resize(900, 500);
    panel->show();
    panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(panel.get()));
    panel->generate_preview();
    // The row's widgets without ending an open edit (rows() would end it).
    const auto name_at = [&](int row) {
        return peer(panel).preview_scroll->show_row(0, std::size_t(row)).name;
    };
    const auto row_data = [&](int row) { return peer(panel).rows()[0].rows[std::size_t(row)]; };

    ColoredNameWidget* first = name_at(0);
    first->setFocus(Qt::TabFocusReason);
    QVERIFY(first->hasFocus());
    const QString built = first->text();

    // Escape drops the edit; the row keeps its name and the keyboard.
    QTest::keyClick(first, Qt::Key_F2);
    QVERIFY(first->is_editing());
    QTest::keyClicks(first->editor(), "Dropped");
    QTest::keyClick(first->editor(), Qt::Key_Escape);
    QVERIFY(!first->is_editing());
    QCOMPARE(first->text(), built);
    QVERIFY(first->hasFocus());
    QVERIFY(!row_data(0).edited);

    // Return opens, Return keeps: the row reads as edited.
    QTest::keyClick(first, Qt::Key_Return);
    QVERIFY(first->is_editing());
    QTest::keyClicks(first->editor(), "Kept");
    QTest::keyClick(first->editor(), Qt::Key_Return);
    QVERIFY(!first->is_editing());
    QVERIFY(first->hasFocus());
    QCOMPARE(row_data(0).new_name, std::string("Kept"));
    QVERIFY(row_data(0).edited);
    QVERIFY(first->display()->text().startsWith("<i>"));
    QCOMPARE(shown_mark(peer(panel).preview_scroll->show_row(0, 0).edited_mark),
             QStringLiteral("edited|The name was edited by hand.|edited|"));
    QCOMPARE(description_of(first), QStringLiteral("Clip name, edited"));
    // Right beside the name, not at the far end of the row.
    const QLabel* edited_mark = peer(panel).preview_scroll->show_row(0, 0).edited_mark;
    QVERIFY(edited_mark->x() - first->geometry().right() <= 12);
    QCOMPARE(test::labels_named_otherwise(peer(panel).preview_container), QStringList());

    // Tab on a focused name goes to the next row's name; with an edit open it opens the next one.
    QTest::keyClick(first, Qt::Key_Tab);
    QVERIFY(name_at(1)->hasFocus());
    QVERIFY(!name_at(1)->is_editing());
    QTest::keyClick(name_at(1), Qt::Key_Return);
    QTest::keyClicks(name_at(1)->editor(), "Second");
    QTest::keyClick(name_at(1)->editor(), Qt::Key_Tab);
    QVERIFY(name_at(2)->is_editing());
    QVERIFY(name_at(2)->editor()->hasFocus());
    QTest::keyClick(name_at(2)->editor(), Qt::Key_Escape);
    QCOMPARE(row_data(1).new_name, std::string("Second"));
    QVERIFY(!row_data(2).edited);

    // Tabbing on past the rows on screen scrolls the next one in (a recycled widget); Shift+Tab
    // comes back.
    const int shown = int(peer(panel).preview_scroll->visible_rows().size());
    QWidget* focused = name_at(2);
    for (int i = 2; i < shown + 5; ++i) {
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = QApplication::focusWidget();
        QVERIFY(focused);
    }
    QCOMPARE(focused, static_cast<QWidget*>(name_at(shown + 5)));
    QTest::keyClick(focused, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(name_at(shown + 4)));

    // Past the first or the last row the focus leaves the list for the window's other stops.
    const auto outside_list = [&] {
        QWidget* now = QApplication::focusWidget();
        return now && now != peer(panel).preview_scroll && !peer(panel).preview_scroll->isAncestorOf(now);
    };
    name_at(59)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(name_at(59), Qt::Key_Tab);
    QVERIFY(outside_list());
    name_at(0)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(name_at(0), Qt::Key_Backtab);
    QVERIFY(outside_list());

    // Space skips the focused row: dimmed, struck, and read as skipped.
    ColoredNameWidget* skipped = name_at(shown + 4);
    QTest::keyClick(skipped, Qt::Key_Space);
    QVERIFY(row_data(shown + 4).skipped);
    QVERIFY(skipped->display()->text().startsWith("<s>"));
    QVERIFY(skipped->display()->text().contains("color:#8a8a8a"));
    QCOMPARE(description_of(skipped), QStringLiteral("Clip name, skipped"));
    QVERIFY(peer(panel).preview_scroll->show_row(0, std::size_t(shown + 4)).skip->skipped());

    // A click elsewhere keeps the edit, as Return does.
    ColoredNameWidget* clicked = name_at(shown + 3);
    QTest::mouseDClick(clicked->display(), Qt::LeftButton);
    QTest::keyClicks(clicked->editor(), "By_Click");
    QTest::mouseClick(peer(panel).preview_scroll->show_row(0, std::size_t(shown + 2)).old_name,
                      Qt::LeftButton);
    QVERIFY(!clicked->is_editing());
    QCOMPARE(row_data(shown + 3).new_name, std::string("By_Click"));

    // Edited back to the builder's name: no longer an edit, coloured again.
    first = name_at(0);
    first->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(first, Qt::Key_F2);
    first->editor()->setText(built);
    QTest::keyClick(first->editor(), Qt::Key_Return);
    QVERIFY(!row_data(0).edited);
    QVERIFY(!peer(panel).preview_scroll->show_row(0, 0).edited_mark->isVisibleTo(panel.get()));
    QVERIFY(!first->display()->text().startsWith("<i>"));
    QCOMPARE(description_of(first), QStringLiteral("Clip name"));
}

// The rows behind each warning carry a mark, the warnings' tooltips list who clashes, and both
// follow the checks as rows are skipped or edited, also on rows scrolled in later.
void RenameWorkflowTest::rows_behind_each_duplicate_warning_are_marked() {
    std::vector<ClipSpec> dx;
    for (int i = 1; i <= 40; ++i) dx.push_back({"Line_" + std::to_string(i)});
    dx.push_back({"Line_1"});  // the first clip placed again, at the bottom
    serve({{"Dx", dx}, {"Fx", {{"Door"}}}});
    NamingInputs inputs = numbered_inputs();
    inputs.iterator_fields["iter_1"].per_track = false;  // Dx_c01 … Dx_c41, Fx_c42
    auto panel = make_panel(inputs);
    panel->resize(900, 500);
    panel->show();
    panel->generate_preview();
    QCOMPARE(clash_of_row(*panel, 0), QStringLiteral("shares its original name"));
    QCOMPARE(clash_of_row(*panel, 40), QStringLiteral("shares its original name"));
    QCOMPARE(clash_of_row(*panel, 1), QString());
    QCOMPARE(peer(panel).dupe_original_warning_label->toolTip(),
             QStringLiteral("Names more than one clip carries in Pro Tools:\nLine_1 ← Dx, Dx"));
    QVERIFY(!peer(panel).dupe_warning_label->isVisible());

    // Skipping the second placement clears the warning and both marks.
    toggle_of_row(*panel, 40)->click();
    QVERIFY(!peer(panel).dupe_original_warning_label->isVisible());
    QCOMPARE(clash_of_row(*panel, 0), QString());
    QCOMPARE(clash_of_row(*panel, 40), QString());

    // A far row edited to the first row's name: both rows marked, the tooltip names them.
    ColoredNameWidget* far = name_of_row(*panel, 35);
    QTest::mouseDClick(far->display(), Qt::LeftButton);
    far->editor()->setText("Dx_c01");
    QTest::keyClick(far->editor(), Qt::Key_Return);
    QVERIFY(peer(panel).dupe_warning_label->isVisible());
    QCOMPARE(peer(panel).dupe_warning_label->toolTip(),
             QStringLiteral("New names given to more than one clip:\nDx_c01 ← Line_1, Line_36"));
    const struct {
        int row;
        const char* shown;
    } marks[] = {
        {35, "duplicate new name"}, {0, "duplicate new name"}, {1, ""}, {41, ""}, {35, "duplicate new name"}};
    for (const auto& want : marks) QCOMPARE(clash_of_row(*panel, want.row), QString::fromUtf8(want.shown));
    QCOMPARE(test::accessible_name(row_view(*panel, 0).clash_mark), QStringLiteral("duplicate new name"));
    QCOMPARE(row_view(*panel, 0).clash_mark->toolTip(), QStringLiteral("Another clip gets this new name."));
    QVERIFY(!peer(panel).apply_btn->isEnabled());

    // Skipping the first row leaves the edited one alone: no clash, Apply back.
    toggle_of_row(*panel, 0)->click();
    QVERIFY(!peer(panel).dupe_warning_label->isVisible());
    QCOMPARE(clash_of_row(*panel, 35), QString());
    QVERIFY(peer(panel).apply_btn->isEnabled());
}

QTEST_MAIN(RenameWorkflowTest)
#include "rename_workflow_test.moc"
