// The sort dialog as a user drives it, offscreen, against the in-process stand-in service: the
// scan, levels, template mode with auto-assign, the destination overlay, drags between the
// unsorted panel and the tree (synthesised drop events), the folder menu with its prompts, and
// closing during a slow scan. Message boxes, folder choosers, menus and prompts are the real
// objects, answered by the test.
#include "velmor/sort/sort_dialog.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "diagnostics_log/diagnostics_log.h"
#include "log_lines.h"
#include "main_window_peer.h"
#include "make_demo_session/demo_session.h"
#include "rename_test_support.h"
#include "sort_dialog_peer.h"
#include "sort_test_support.h"
#include "temp_env.h"
#include "velmor/app_look.h"
#include "velmor/main_window.h"
#include "velmor/sort/folder_tree.h"
#include "velmor/sort/session_scan_worker.h"
#include "velmor/widgets/flow_layout.h"
#include "velmor/widgets/naming_chip.h"

using namespace velmor;
using velmor::standin::Command;
using velmor::standin::FaultOptions;
using velmor::test::answer_prompt;
using velmor::test::BoxDriver;
using velmor::test::centre_of;
using velmor::test::choose_folder;
using velmor::test::drag_to;
using velmor::test::drop_at;
using velmor::test::file_item;
using velmor::test::fixed_inputs;
using velmor::test::folder_item;
using velmor::test::mouse_drag;
using velmor::test::NextWidget;
using velmor::test::panel_names;
using velmor::test::pick_in_menu;
using velmor::test::TestLink;
using velmor::test::TrackSpec;
using velmor::test::tree_lines;

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

using velmor::test::log_has;

// The level chip in the palette for `id`.
NamingChip* palette_chip(SortToFoldersDialog& dialog, const std::string& id) {
    for (int i = 0; i < peer(dialog)._palette_layout->count(); ++i)
        if (auto* chip = qobject_cast<NamingChip*>(peer(dialog)._palette_layout->itemAt(i)->widget()))
            if (chip->element_id() == id) return chip;
    return nullptr;
}

// The text a screen reader reads for `widget` as its name.
QString accessible_name(QWidget* widget) {
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
    return access ? access->text(QAccessible::Name) : QString();
}

// Adds the levels as a user does, clicking their chips in the palette (an id without a chip, one
// the registry does not know, is added directly).
void add_levels(SortToFoldersDialog& dialog, const QStringList& ids) {
    for (const QString& id : ids) {
        if (NamingChip* chip = palette_chip(dialog, id.toStdString()))
            QTest::mouseClick(chip, Qt::LeftButton);
        else
            peer(dialog)._add_level(id.toStdString());
    }
    QApplication::processEvents();  // the new rows laid out, the old ones deleted
}

// The line below each level row, "" where none shows; each shown line read by its text.
QStringList join_lines(SortToFoldersDialog& dialog) {
    QStringList lines;
    for (const SortToFoldersDialogPeer::LevelRow& level : peer(dialog)._level_rows) {
        QLabel* note = level.join;
        lines << (note->isVisible() ? note->text() : QString());
        if (note->isVisible() && accessible_name(note) != note->text()) lines.last() += " (read otherwise)";
    }
    return lines;
}

}  // namespace

class SortDialogTest : public QObject {
    Q_OBJECT

private slots:
    // The program's own look, so that sizes and the windows saved as pictures are the user's.
    void initTestCase() { apply_velmor_look(*qApp); }
    void init();
    void cleanup();

    void demo_levels_plan_runs_and_unsorted_clips();
    void level_rows_palette_and_moves();
    void level_rows_say_which_levels_join_data();
    void level_rows_say_which_levels_join();
    void every_depth_marker_shows_at_any_depth();
    void levels_say_they_do_not_apply_to_a_template();
    void template_mode_auto_assigns_demo_files();
    void destination_chosen_while_the_template_is_read();
    void existing_destination_is_overlaid_in_blue();
    void not_connected_then_rescan_fills_the_plan();
    void closing_during_a_slow_scan_drops_the_result();
    void hostile_track_names_plan_inside_the_root();
    void drags_between_panel_and_tree_data();
    void drags_between_panel_and_tree();
    void channel_files_travel_together_data();
    void channel_files_travel_together();
    void folder_menu_add_rename_delete();
    void scan_finishing_during_drag_or_menu_waits_for_it();
    void transfer_button_and_status_line();
    void destination_chosen_last_keeps_hand_made_folders();
    void labels_read_what_they_show();
    void mode_follows_accessible_actions_data();
    void mode_follows_accessible_actions();
    void main_window_button_opens_a_fresh_dialog();
    void export_without_tracks_logs_zero_clips();
    void scan_failures_data();
    void scan_failures();
    void quitting_with_a_parked_scan_ends_cleanly();

private:
    void serve(const QString& session, const FaultOptions& faults = {});
    void serve(const std::vector<TrackSpec>& tracks, const FaultOptions& faults = {});
    void serve_demo(const FaultOptions& faults = {});
    std::unique_ptr<SortToFoldersDialog> open_dialog(NamingInputs inputs = fixed_inputs());

    std::unique_ptr<test::StandinHarness> harness_;
    std::unique_ptr<QTemporaryDir> work_dir_;
    std::unique_ptr<TestLink> link_;
    QString demo_session_;
};

void SortDialogTest::init() {
    harness_ = std::make_unique<test::StandinHarness>();
    work_dir_ = std::make_unique<QTemporaryDir>();
}

void SortDialogTest::cleanup() {
    link_.reset();
    if (harness_) harness_->stop();
    QTRY_COMPARE_WITH_TIMEOUT(WorkerThread::parked_count(), 0, 10000);
    work_dir_.reset();
    harness_.reset();
}

void SortDialogTest::serve(const QString& session, const FaultOptions& faults) {
    harness_->serve(session, faults);
    link_ = std::make_unique<TestLink>(harness_->server().address());
}

void SortDialogTest::serve(const std::vector<TrackSpec>& tracks, const FaultOptions& faults) {
    serve(test::write_session(harness_->session_path(), tracks), faults);
}

void SortDialogTest::serve_demo(const FaultOptions& faults) {
    serve(demo::make_demo_session(harness_->session_path()).session_file, faults);
}

std::unique_ptr<SortToFoldersDialog> SortDialogTest::open_dialog(NamingInputs inputs) {
    auto dialog = std::make_unique<SortToFoldersDialog>(link_->link(), [inputs] { return inputs; });
    dialog->show();
    return dialog;
}

// Levels Project and a custom field "Stems/EN" (both the same for every clip), Track (varies)
// and OV/DUB (the same where it has a value): three depths, the custom value adding one more.
// The M&E track has no OV/DUB value, so its stem waits in the unsorted panel.
void SortDialogTest::demo_levels_plan_runs_and_unsorted_clips() {
    serve_demo();
    NamingInputs inputs = fixed_inputs();
    inputs.custom_fields["custom_1"] = {"Stems/EN"};
    ELEMENT_DEFS().add("custom_1", {"Stem", "#336699"});
    auto dialog = open_dialog(inputs);

    // Right after opening the scan runs: the inputs that need its result are off.
    QVERIFY(peer(*dialog)._scanning);
    QVERIFY(!peer(*dialog)._rescan_btn->isEnabled());
    QVERIFY(!peer(*dialog)._levels_scroll->isEnabled());
    QVERIFY(!peer(*dialog)._palette_scroll->isEnabled());
    QVERIFY(!peer(*dialog)._pick_btn->isEnabled());
    QVERIFY(!peer(*dialog)._tmpl_browse_btn->isEnabled());
    QVERIFY(!peer(*dialog)._copy_radio->isEnabled() && !peer(*dialog)._move_radio->isEnabled());
    QCOMPARE(peer(*dialog)._status_lbl->text(), QStringLiteral("Scanning session files…"));
    QVERIFY(!peer(*dialog)._move_btn->isEnabled());
    QCOMPARE(peer(*dialog)._move_btn->text(), QStringLiteral("Choose Copy or Move"));

    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    QVERIFY(peer(*dialog)._rescan_btn->isEnabled());
    bool logged = false;
    for (const QString& line : read_log_text().split('\n'))
        logged |=
            line.contains(QRegularExpression("\\[INFO\\] Sort-to-folders scan: \\d+ timeline files, 11 "
                                             "clips, 10 matched in \\d+\\.\\d\\d?s$"));
    QVERIFY2(logged, qPrintable(read_log_text()));

    // No level: only the root, every file unsorted.
    QCOMPARE(tree_lines(peer(*dialog)._tree), QStringList{".:"});
    QCOMPARE(peer(*dialog)._unassigned->file_count(), 5 + 2 + 2 + 6 + 2);

    for (const char* id : {"project", "custom_1", "track", "ov_dub"})
        QTest::mouseClick(palette_chip(*dialog, id), Qt::LeftButton);
    QCOMPARE(peer(*dialog)._levels, (std::vector<std::string>{"project", "custom_1", "track", "ov_dub"}));
    QTRY_VERIFY(!peer(*dialog).busy());

    const QString base = QStringLiteral("MyFilm_Stems/EN/");
    QCOMPARE(tree_lines(peer(*dialog)._tree),
             (QStringList{
                 ".:", "MyFilm_Stems:", "MyFilm_Stems/EN:", base + "Amb:",
                 base + "Amb/OV: Amb_Rain.C.wav Amb_Rain.L.wav Amb_Rain.LFE.wav Amb_Rain.Ls.wav "
                        "Amb_Rain.R.wav Amb_Rain.Rs.wav",
                 base + "Dx:",
                 base + "Dx/OV: Dx_Line_01.wav Dx_Line_02.wav Dx_Line_03.wav Dx_Line_04.wav Dx_Line_05.wav",
                 base + "FX:", base + "FX/OV: Door_Knock.wav Wind_Gust.wav",
                 base + "Music:", base + "Music/OV: Music_A.L.wav Music_A.R.wav"}));
    QCOMPARE(panel_names(peer(*dialog)._unassigned), (QStringList{"MnE_Stem.L.wav", "MnE_Stem.R.wav"}));
    QCOMPARE(peer(*dialog)._status_lbl->text(),
             QStringLiteral("15 sorted · 2 unsorted — drag them into a folder above"));

    // Removing the last level returns to the root alone with every file unsorted.
    peer(*dialog)._remove_level("ov_dub");
    peer(*dialog)._remove_level("track");
    peer(*dialog)._remove_level("custom_1");
    peer(*dialog)._remove_level("project");
    QCOMPARE(tree_lines(peer(*dialog)._tree), QStringList{".:"});
    QCOMPARE(peer(*dialog)._unassigned->file_count(), 17);
    ELEMENT_DEFS().remove("custom_1");
}

void SortDialogTest::level_rows_palette_and_moves() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}}}, {"Music", {{"b"}}}});
    auto dialog = open_dialog();
    QTRY_VERIFY(!peer(*dialog).busy());
    peer(*dialog)._add_level("track");
    peer(*dialog)._add_level("version");
    peer(*dialog)._add_level("track");  // already a level: ignored
    QCOMPARE(peer(*dialog)._levels, (std::vector<std::string>{"track", "version"}));
    QVERIFY(!palette_chip(*dialog, "track") && !palette_chip(*dialog, "version"));
    QVERIFY(palette_chip(*dialog, "project"));
    QCOMPARE(tree_lines(peer(*dialog)._tree),
             (QStringList{".:", "Dialog:", "Dialog/V1: a.wav", "Music:", "Music/V1: b.wav"}));

    // Rows: depth marker, chip, ↑ ↓ ×; the buttons of the last row.
    QApplication::processEvents();
    QList<QLabel*> markers;
    for (QLabel* label : peer(*dialog)._levels_scroll->widget()->findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("─")) && label->isVisible()) markers << label;
    QCOMPARE(markers.size(), 2);
    QCOMPARE(markers[0]->text(), QStringLiteral("├─"));
    QCOMPARE(markers[1]->text(), QStringLiteral("  └─"));

    auto button = [&](const QString& name) {
        QApplication::processEvents();  // rows made meanwhile are shown, old ones deleted
        for (QPushButton* b : peer(*dialog)._levels_scroll->widget()->findChildren<QPushButton*>())
            if (b->accessibleName() == name && b->isVisible()) return b;
        return static_cast<QPushButton*>(nullptr);
    };
    QTest::mouseClick(button("Move Version up"), Qt::LeftButton);
    QCOMPARE(peer(*dialog)._levels, (std::vector<std::string>{"version", "track"}));
    QCOMPARE(tree_lines(peer(*dialog)._tree),
             (QStringList{".:", "V1:", "V1/Dialog: a.wav", "V1/Music: b.wav"}));
    QTest::mouseClick(button("Move Version up"), Qt::LeftButton);  // first already: order kept
    QCOMPARE(peer(*dialog)._levels, (std::vector<std::string>{"version", "track"}));
    QTest::mouseClick(button("Remove Version"), Qt::LeftButton);
    QCOMPARE(peer(*dialog)._levels, (std::vector<std::string>{"track"}));
    QVERIFY(palette_chip(*dialog, "version"));
    QCOMPARE(tree_lines(peer(*dialog)._tree), (QStringList{".:", "Dialog: a.wav", "Music: b.wav"}));
}

void SortDialogTest::level_rows_say_which_levels_join_data() {
    QTest::addColumn<QStringList>("levels");
    QTest::addColumn<QStringList>("lines");   // below each level row, "" for none
    QTest::addColumn<QString>("first_clip");  // the tree line of the first clip's folder
    QTest::newRow("uniform levels join")
        << QStringList{"project", "date", "track"} << QStringList{"", "Project + Date → one folder", ""}
        << "MyFilm_250101/Dialog: a.wav b.wav";
    QTest::newRow("two varying levels join")
        << QStringList{"track", "iter_1"} << QStringList{"", "Track + Take → one folder"}
        << "Dialog_1: a.wav";
    QTest::newRow("varying, uniform, varying: none join")
        << QStringList{"track", "version", "iter_1"} << QStringList{"", "", ""} << "Dialog/V1/1: a.wav";
    QTest::newRow("every level the same for all clips")
        << QStringList{"ov_dub", "fps"} << QStringList{"", "OV/DUB + FPS → one folder"}
        << "OV_24fps: a.wav b.wav c.wav";
    QTest::newRow("a single level") << QStringList{"track"} << QStringList{""} << "Dialog: a.wav b.wav";
    QTest::newRow("no clip has every value: nothing is planned, nothing joins")
        << QStringList{"custom_9", "project", "date"} << QStringList{"", "", ""} << "";
}

// The level rows say which neighbouring levels make one folder name together, in the words a
// screen reader reads too, and the tree shows the folders they make.
void SortDialogTest::level_rows_say_which_levels_join() {
    QFETCH(QStringList, levels);
    QFETCH(QStringList, lines);
    QFETCH(QString, first_clip);
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}, {"b"}}}, {"Music", {{"c"}}}});
    NamingInputs inputs = fixed_inputs();
    inputs.export_version = "V1";
    inputs.iterator_fields["iter_1"] = {};
    ELEMENT_DEFS().add("iter_1", {"Take", "#553366"});
    const auto unregister = qScopeGuard([] { ELEMENT_DEFS().remove("iter_1"); });
    auto dialog = open_dialog(inputs);
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);

    add_levels(*dialog, levels);
    QCOMPARE(join_lines(*dialog), lines);
    if (!first_clip.isEmpty())
        QVERIFY2(tree_lines(peer(*dialog)._tree).contains(first_clip), qPrintable(first_clip));

    // Taking the levels away again leaves no line behind.
    while (!peer(*dialog)._levels.empty()) peer(*dialog)._remove_level(peer(*dialog)._levels.back());
    QApplication::processEvents();
    QVERIFY(peer(*dialog)._level_rows.empty());
}

// Eleven levels: every row shows its whole depth marker (two spaces per level, then the branch),
// with its chip after it, and the rows can be scrolled to; on a 1440 x 900 screen as on a large one.
void SortDialogTest::every_depth_marker_shows_at_any_depth() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}, {"b"}}}, {"Music", {{"c"}}}});
    NamingInputs inputs = fixed_inputs();
    inputs.export_version = "V1";
    inputs.language_input = "EN";
    auto dialog = open_dialog(inputs);
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    QStringList all;
    for (const std::string_view id : BUILTIN_ELEMENT_IDS)
        all << QString::fromUtf8(id.data(), qsizetype(id.size()));
    add_levels(*dialog, all);
    QCOMPARE(peer(*dialog)._level_rows.size(), std::size_t(11));

    for (const QSize screen : {QSize(1440, 900), QSize(1920, 1080)}) {
        dialog->resize(std::min(960, screen.width()), screen.height() - 60);
        QApplication::processEvents();
        for (std::size_t i = 0; i < peer(*dialog)._level_rows.size(); ++i) {
            QWidget* row = peer(*dialog)._level_rows[i].row;
            QLabel* marker = peer(*dialog)._level_rows[i].marker;
            QVERIFY(marker->isVisible());
            const QString expected =
                i == 0 ? QStringLiteral("├─") : QString(int(i) * 2, ' ') + QStringLiteral("└─");
            QCOMPARE(marker->text(), expected);
            QCOMPARE(accessible_name(marker), expected);
            const int needed = marker->fontMetrics().horizontalAdvance(expected);
            QVERIFY2(marker->contentsRect().width() >= needed,
                     qPrintable(QStringLiteral("level %1: %2 px for %3 px of marker")
                                    .arg(i + 1)
                                    .arg(marker->contentsRect().width())
                                    .arg(needed)));
            auto* chip = row->findChild<NamingChip*>();
            QVERIFY(chip->isVisible() && chip->x() >= marker->x() + needed);
            // Scrolled to (the box scrolls sideways when the deepest rows are wider than it),
            // the marker and the row's buttons lie inside the levels box.
            QWidget* viewport = peer(*dialog)._levels_scroll->viewport();
            QList<QWidget*> parts = {marker};
            for (QPushButton* button : row->findChildren<QPushButton*>()) parts << button;
            for (QWidget* part : parts) {
                peer(*dialog)._levels_scroll->ensureWidgetVisible(part, 0, 0);
                QApplication::processEvents();
                const QRect in_view(part->mapTo(viewport, QPoint(0, 0)), part->size());
                QVERIFY2(
                    viewport->rect().contains(in_view),
                    qPrintable(
                        QStringLiteral("level %1: %2 out of view").arg(i + 1).arg(part->accessibleName())));
            }
        }
        peer(*dialog)._levels_scroll->horizontalScrollBar()->setValue(0);
        peer(*dialog)._levels_scroll->verticalScrollBar()->setValue(0);
        dialog->grab().save(
            QStringLiteral("sort_dialog_levels_%1x%2.png").arg(screen.width()).arg(screen.height()));
    }
}

// A loaded template makes the levels area say that levels do not apply and turns its rows and
// the palette off; clearing the template brings them back with their lines.
void SortDialogTest::levels_say_they_do_not_apply_to_a_template() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}, {"b"}}}, {"Music", {{"c"}}}});
    const QString tmpl = work_dir_->filePath("Delivery");
    QDir().mkpath(tmpl + "/Dialog");
    auto dialog = open_dialog();
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    QVERIFY(!peer(*dialog)._levels_note->isVisible());
    add_levels(*dialog, {"project", "date", "track"});
    QCOMPARE(join_lines(*dialog), (QStringList{"", "Project + Date → one folder", ""}));

    auto row_buttons_enabled = [&] {
        QStringList states;
        for (const SortToFoldersDialogPeer::LevelRow& level : peer(*dialog)._level_rows)
            for (QPushButton* button : level.row->findChildren<QPushButton*>())
                states << button->accessibleName() + (button->isEnabled() ? " on" : " off");
        return states;
    };
    auto chooser = choose_folder(tmpl);
    QTest::mouseClick(peer(*dialog)._tmpl_browse_btn, Qt::LeftButton);
    QVERIFY(chooser->done());
    QTRY_VERIFY(!peer(*dialog).busy());
    QApplication::processEvents();
    QVERIFY(peer(*dialog)._levels_note->isVisible());
    QCOMPARE(peer(*dialog)._levels_note->text(),
             QStringLiteral("Levels do not apply while a template is loaded"));
    QCOMPARE(accessible_name(peer(*dialog)._levels_note), peer(*dialog)._levels_note->text());
    QCOMPARE(join_lines(*dialog), (QStringList{"", "", ""}));
    for (const QString& state : row_buttons_enabled()) QVERIFY2(state.endsWith(" off"), qPrintable(state));
    QVERIFY(!peer(*dialog)._palette_scroll->isEnabled());
    dialog->grab().save(QStringLiteral("sort_dialog_template_levels.png"));

    // A rescan in template mode does not turn the palette back on.
    QTest::mouseClick(peer(*dialog)._rescan_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    QVERIFY(!peer(*dialog)._palette_scroll->isEnabled());
    QVERIFY(peer(*dialog)._levels_note->isVisible());

    QTest::mouseClick(peer(*dialog)._tmpl_clear_btn, Qt::LeftButton);
    QTRY_VERIFY(!peer(*dialog).busy());
    QApplication::processEvents();
    QVERIFY(!peer(*dialog)._levels_note->isVisible());
    QVERIFY(peer(*dialog)._palette_scroll->isEnabled());
    for (const QString& state : row_buttons_enabled()) QVERIFY2(state.endsWith(" on"), qPrintable(state));
    QCOMPARE(join_lines(*dialog), (QStringList{"", "Project + Date → one folder", ""}));
}

// Template folders Dx, Music and SFX (and a hidden one): the dialogue files land in Dx, the
// music files in Music; the rest waits unsorted. The destination becomes the template folder.
void SortDialogTest::template_mode_auto_assigns_demo_files() {
    serve_demo();
    const QString tmpl = work_dir_->filePath("Delivery");
    for (const char* folder : {"Dx", "Music", "SFX/Hits", ".cache"}) QDir().mkpath(tmpl + "/" + folder);
    touch(tmpl + "/Music/Score_v1.wav");  // the template is also the destination: shown as existing
    auto dialog = open_dialog();
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);

    QString title;
    auto chooser = choose_folder(tmpl, &title);
    QTest::mouseClick(peer(*dialog)._tmpl_browse_btn, Qt::LeftButton);
    QVERIFY(chooser->done());
    QCOMPARE(title, QStringLiteral("Select Template Folder"));
    QTRY_VERIFY(!peer(*dialog).busy());

    QCOMPARE(peer(*dialog)._template_root, tmpl);
    QCOMPARE(peer(*dialog)._dest_root, tmpl);
    QCOMPARE(peer(*dialog)._tmpl_display->text(), QStringLiteral("Delivery"));
    QCOMPARE(peer(*dialog)._dest_display->text(), tmpl);
    QVERIFY(peer(*dialog)._tmpl_clear_btn->isEnabled());
    QCOMPARE(tree_lines(peer(*dialog)._tree),
             (QStringList{"Dx: Dx_Line_01.wav Dx_Line_02.wav Dx_Line_03.wav Dx_Line_04.wav Dx_Line_05.wav",
                          "Music: +Score_v1.wav Music_A.L.wav Music_A.R.wav", "SFX:", "SFX/Hits:"}));
    for (const char* folder : {"Dx", "Music", "SFX", "SFX/Hits"})
        QCOMPARE(folder_item(peer(*dialog)._tree, folder)->foreground(0).color(),
                 QColor(QStringLiteral("#5588bb")));
    QCOMPARE(peer(*dialog)._unassigned->file_count(), 2 + 6 + 2);

    // Levels do not touch the template's tree.
    peer(*dialog)._add_level("track");
    QCOMPARE(tree_lines(peer(*dialog)._tree).size(), 4);

    // Clearing returns to level mode with a fresh preview; the destination stays.
    QTest::mouseClick(peer(*dialog)._tmpl_clear_btn, Qt::LeftButton);
    QTRY_VERIFY(!peer(*dialog).busy());
    QCOMPARE(peer(*dialog)._tmpl_display->text(), QStringLiteral("(none)"));
    QVERIFY(!peer(*dialog)._tmpl_clear_btn->isEnabled());
    QCOMPARE(peer(*dialog)._dest_root, tmpl);
    QVERIFY(tree_lines(peer(*dialog)._tree)
                .contains(QStringLiteral("Dx: Dx_Line_01.wav Dx_Line_02.wav Dx_Line_03.wav "
                                         "Dx_Line_04.wav Dx_Line_05.wav")));
}

// A destination chosen before the template's folders have been read: the template still gets
// its folders, and the overlay is that of the new destination.
void SortDialogTest::destination_chosen_while_the_template_is_read() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}}}, {"Music", {{"b"}}}});
    const QString tmpl = work_dir_->filePath("tmpl");
    const QString dest = work_dir_->filePath("dest");
    QDir().mkpath(tmpl + "/Dialog");
    touch(tmpl + "/Dialog/in_template.wav");
    touch(dest + "/Music/in_dest.wav");
    auto dialog = open_dialog();
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    peer(*dialog).set_template_root(tmpl);
    peer(*dialog).set_dest_root(dest);
    QVERIFY(peer(*dialog).busy());
    QTRY_VERIFY(!peer(*dialog).busy());
    QCOMPARE(tree_lines(peer(*dialog)._tree), (QStringList{"Dialog: a.wav", "Music: +in_dest.wav b.wav"}));
    QCOMPARE(peer(*dialog)._status_lbl->text(), QStringLiteral("2 file(s) ready — pick Copy or Move"));
}

// A destination that already holds a planned folder shows it in blue with its files; other
// folders appear as blue top-level items; files directly in the root are not shown. Auto-assign
// places the unsorted files in the existing folders that match.
void SortDialogTest::existing_destination_is_overlaid_in_blue() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"line1"}, {"line2"}}}, {"Music", {{"cue"}}}});
    const QString dest = work_dir_->filePath("dest");
    touch(dest + "/Dialog/old_take.wav");
    touch(dest + "/Other/Music Stems/x.wav");
    touch(dest + "/root.wav");
    touch(dest + "/.hidden/y.wav");
    auto dialog = open_dialog();
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    peer(*dialog)._add_level("custom_9");  // no such value: every clip waits unsorted

    QString title;
    auto chooser = choose_folder(dest, &title);
    QTest::mouseClick(peer(*dialog)._pick_btn, Qt::LeftButton);
    QVERIFY(chooser->done());
    QCOMPARE(title, QStringLiteral("Select Destination Root"));
    QTRY_VERIFY(!peer(*dialog).busy());
    QCOMPARE(peer(*dialog)._dest_display->text(), dest);

    QCOMPARE(tree_lines(peer(*dialog)._tree), (QStringList{".:", "Dialog: +old_take.wav line1.wav line2.wav",
                                                           "Other:", "Other/Music Stems: +x.wav cue.wav"}));
    const QColor blue(QStringLiteral("#5588bb"));
    QCOMPARE(folder_item(peer(*dialog)._tree, "Dialog")->foreground(0).color(), blue);
    QCOMPARE(folder_item(peer(*dialog)._tree, "Other/Music Stems")->foreground(0).color(), blue);
    QVERIFY(folder_item(peer(*dialog)._tree, ".")->foreground(0).color() != blue);
    QTreeWidgetItem* existing = folder_item(peer(*dialog)._tree, "Dialog")->child(0);
    QCOMPARE(item_kind(existing), KIND_EXISTING);
    QCOMPARE(existing->flags(), Qt::ItemIsEnabled);
    QCOMPARE(existing->foreground(0).color(), blue);
    QCOMPARE(peer(*dialog)._unassigned->file_count(), 0);

    // A level change re-plans without reading the folder again: the overlay is still there.
    peer(*dialog)._remove_level("custom_9");
    peer(*dialog)._add_level("track");
    QVERIFY(!peer(*dialog).busy());
    QCOMPARE(tree_lines(peer(*dialog)._tree),
             (QStringList{".:", "Dialog: line1.wav line2.wav +old_take.wav", "Music: cue.wav",
                          "Other:", "Other/Music Stems: +x.wav"}));

    // A folder holding only existing files cannot be deleted.
    FolderTree* t = peer(*dialog)._tree;
    bool delete_enabled = true;
    auto menu = pick_in_menu("", [&](QMenu* m) {
        for (QAction* action : m->actions())
            if (action->text() == "Delete") delete_enabled = action->isEnabled();
    });
    t->_show_context_menu(centre_of(t, folder_item(t, "Other/Music Stems")));
    QVERIFY(menu->done());
    QVERIFY(!delete_enabled);
}

// No Pro Tools: one failure box, the red status line, only the root. A level change shows the
// failure again without a box; Rescan after the service starts fills the plan.
void SortDialogTest::not_connected_then_rescan_fills_the_plan() {
    const QString session = test::write_session(harness_->session_path(), {{"Dialog", {{"a"}, {"b"}}}});
    link_ = std::make_unique<TestLink>("127.0.0.1:" + std::to_string(test::free_port()));
    std::unique_ptr<SortToFoldersDialog> dialog;
    {
        BoxDriver boxes;
        dialog = open_dialog();
        QCOMPARE(boxes.seen().size(), std::size_t(1));
        QCOMPARE(boxes.seen()[0].title, QStringLiteral("Session Scan Failed"));
        QCOMPARE(boxes.seen()[0].icon, QMessageBox::Warning);
        QCOMPARE(
            boxes.seen()[0].text,
            QStringLiteral("Could not read session media from Pro Tools:\n\nPro Tools is not connected.\n\n"
                           "Check that Pro Tools is connected with a session open, then click Rescan."));
        QCOMPARE(peer(*dialog)._status_lbl->text(),
                 QStringLiteral("Session scan failed — see Diagnostics Log"));
        QVERIFY(peer(*dialog)._status_lbl->styleSheet().contains("#cc5555"));
        QCOMPARE(tree_lines(peer(*dialog)._tree), QStringList{".:"});
        QVERIFY(log_has("ERROR", "Sort-to-folders session scan failed: Pro Tools is not connected."));
        QCOMPARE(link_->states, std::vector<bool>{false});

        peer(*dialog)._add_level("track");
        QCOMPARE(boxes.seen().size(), std::size_t(1));
        QCOMPARE(peer(*dialog)._status_lbl->text(),
                 QStringLiteral("Session scan failed — see Diagnostics Log"));

        // A rescan that fails again shows the box once more.
        QTest::mouseClick(peer(*dialog)._rescan_btn, Qt::LeftButton);
        QCOMPARE(boxes.seen().size(), std::size_t(2));
        QCOMPARE(boxes.seen()[1].title, QStringLiteral("Session Scan Failed"));
    }

    harness_->serve(session, {}, link_->address);
    BoxDriver boxes;
    QTest::mouseClick(peer(*dialog)._rescan_btn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    QCOMPARE(boxes.seen().size(), std::size_t(0));
    QCOMPARE(tree_lines(peer(*dialog)._tree), (QStringList{".:", "Dialog: a.wav b.wav"}));
    QCOMPARE(peer(*dialog)._status_lbl->text(), QStringLiteral("2 file(s) ready — pick Copy or Move"));
}

// Closing while the enumeration waits: no box, no change afterwards, and the worker ends and is
// released when its command returns; the dialog may be destroyed meanwhile.
void SortDialogTest::closing_during_a_slow_scan_drops_the_result() {
    FaultOptions faults;
    faults.delay_ms[Command::GetFileLocation] = 3000;
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}}}}, faults);
    for (const bool destroy : {false, true}) {
        qInfo() << "dialog destroyed while the scan runs:" << destroy;
        BoxDriver boxes;
        auto dialog = open_dialog();
        QTest::qWait(300);  // the export is done, the enumeration waits
        QVERIFY(peer(*dialog)._scanning);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        QVERIFY(peer(*dialog)._closed);
        if (destroy) dialog.reset();
        QVERIFY(link_->client->held());  // the scan still holds the client it was handed
        QTRY_VERIFY_WITH_TIMEOUT(!link_->client->held(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(WorkerThread::parked_count(), 0, 5000);
        QTest::qWait(100);
        QCOMPARE(boxes.seen().size(), std::size_t(0));
        if (dialog) {
            QCOMPARE(peer(*dialog)._tree->topLevelItemCount(), 0);
            QVERIFY(!peer(*dialog)._resolve_cache);
            QVERIFY(peer(*dialog)._scanning);
        }
    }
}

// Track names that look like paths plan folders inside the destination root.
void SortDialogTest::hostile_track_names_plan_inside_the_root() {
    serve(std::vector<TrackSpec>{
        {"../../etc", {{"a"}}}, {"/tmp/x", {{"b"}}}, {"~", {{"c"}}}, {"a:b", {{"d"}}}});
    const QString dest = work_dir_->filePath("dest");
    QDir().mkpath(dest);
    auto dialog = open_dialog();
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    peer(*dialog).set_dest_root(dest);
    peer(*dialog)._add_level("track");
    QTRY_VERIFY(!peer(*dialog).busy());
    const PlanResult read = peer(*dialog)._tree->read_plan();
    QStringList subpaths;
    for (const auto& [subpath, files] : read.plan.folders()) {
        subpaths << QString::fromStdString(subpath);
        const QString resolved = QDir::cleanPath(dest + "/" + QString::fromStdString(subpath));
        QVERIFY2(resolved.startsWith(dest + "/"), qPrintable(resolved));
    }
    QCOMPARE(subpaths, (QStringList{"_", "__/__/etc", "a_b", "tmp/x"}));
}

void SortDialogTest::drags_between_panel_and_tree_data() {
    QTest::addColumn<QString>("source");  // "panel" or a tree folder holding the file
    QTest::addColumn<QString>(
        "target");  // folder subpath, "existing" (an existing file in Dialog) or "" (empty space)
    QTest::addColumn<QString>("mime");  // the drag's text
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("panel");

    const QStringList untouched_tree = {".:", "Dialog: +old.wav", "Music:"};
    QTest::newRow("panel to folder") << "panel"
                                     << "Music" << DRAG_MARKER << true
                                     << QStringList{".:", "Dialog: +old.wav", "Music: a.wav"}
                                     << QStringList{"b.wav"};
    QTest::newRow("onto an existing file: its folder")
        << "panel"
        << "existing" << DRAG_MARKER << true << QStringList{".:", "Dialog: +old.wav a.wav", "Music:"}
        << QStringList{"b.wav"};
    QTest::newRow("onto the root") << "panel"
                                   << "." << DRAG_MARKER << true
                                   << QStringList{".: a.wav", "Dialog: +old.wav", "Music:"}
                                   << QStringList{"b.wav"};
    QTest::newRow("empty space refused")
        << "panel"
        << "" << DRAG_MARKER << false << untouched_tree << QStringList{"a.wav", "b.wav"};
    QTest::newRow("other text refused")
        << "panel"
        << "Music"
        << "something else" << false << untouched_tree << QStringList{"a.wav", "b.wav"};
    QTest::newRow("folder to folder, folders in the selection stay")
        << "Dialog"
        << "Music" << DRAG_MARKER << true << QStringList{".:", "Dialog: +old.wav", "Music: a.wav"}
        << QStringList{"b.wav"};
}

// The unsorted panel and the tree with synthesised drops: the file moves (or not), both lists
// say they changed, and the plan read back follows.
void SortDialogTest::drags_between_panel_and_tree() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, mime);
    QFETCH(bool, accepted);
    QFETCH(QStringList, tree);
    QFETCH(QStringList, panel);

    serve(std::vector<TrackSpec>{{"T", {{"a"}, {"b"}}}});
    const QString dest = work_dir_->filePath("dest");
    touch(dest + "/Dialog/old.wav");
    QDir().mkpath(dest + "/Music");
    auto dialog = open_dialog();
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    peer(*dialog).set_dest_root(dest);
    QTRY_VERIFY(!peer(*dialog).busy());
    QCOMPARE(tree_lines(peer(*dialog)._tree), (QStringList{".:", "Dialog: +old.wav", "Music:"}));
    FolderTree* t = peer(*dialog)._tree;
    UnassignedPanel* p = peer(*dialog)._unassigned;

    SortList* from = p;
    if (source == "panel") {
        p->topLevelItem(0)->setSelected(true);
    } else {
        // Put a.wav into the source folder first, through a drop as the user would.
        p->topLevelItem(0)->setSelected(true);
        drag_to(p, t, folder_item(t, source));
        p->startDrag(Qt::MoveAction);
        t->clearSelection();
        folder_item(t, source)->setSelected(true);  // a folder in the selection does not move
        for (int i = 0; i < folder_item(t, source)->childCount(); ++i)
            if (item_kind(folder_item(t, source)->child(i)) == KIND_FILE)
                folder_item(t, source)->child(i)->setSelected(true);
        from = t;
    }

    QSignalSpy tree_changed(t, &FolderTree::changed);
    QSignalSpy panel_changed(p, &UnassignedPanel::changed);
    from->set_drag_runner([&](QDrag* drag) {
        QPoint pos;
        if (target == "existing")
            pos = centre_of(t, folder_item(t, "Dialog")->child(0));
        else if (target.isEmpty())
            pos = QPoint(5, t->viewport()->height() - 3);
        else
            pos = centre_of(t, folder_item(t, target));
        QMimeData other;
        other.setText(mime);
        const bool ok = drop_at(t, pos, mime == DRAG_MARKER ? drag->mimeData() : &other);
        [&] { QCOMPARE(ok, accepted); }();
        return ok ? Qt::MoveAction : Qt::IgnoreAction;
    });
    from->startDrag(Qt::MoveAction);
    QVERIFY(FolderTree::_current_drag.isEmpty());
    QCOMPARE(tree_lines(t), tree);
    QCOMPARE(panel_names(p), panel);
    QCOMPARE(tree_changed.count(), accepted ? 1 : 0);
    QCOMPARE(panel_changed.count(), from == p ? 1 : 0);  // the panel speaks after every drag of its own

    // A foreign drag carrying the marker text with nothing of ours in flight is refused.
    QMimeData foreign;
    foreign.setText(DRAG_MARKER);
    QVERIFY(!drop_at(t, centre_of(t, folder_item(t, "Music")), &foreign));
    QCOMPARE(tree_lines(t), tree);
}

void SortDialogTest::channel_files_travel_together_data() {
    QTest::addColumn<QString>("pressed");  // the channel file the mouse takes
    QTest::addColumn<QString>("partner");  // the other channel of its clip
    QTest::newRow("left of .L/.R") << "Boom_01.L.wav"
                                   << "Boom_01.R.wav";
    QTest::newRow("right of .L/.R") << "Boom_01.R.wav"
                                    << "Boom_01.L.wav";
    QTest::newRow("right of _L/_R") << "Line_R.wav"
                                    << "Line_L.wav";
}

// One channel file of a stereo clip dragged with the mouse, from the unsorted panel into a
// folder and then on to another folder: its other channel goes along every time, in the tree
// and in the plan read back; the other clips' files stay where they were.
void SortDialogTest::channel_files_travel_together() {
    QFETCH(QString, pressed);
    QFETCH(QString, partner);
    serve(std::vector<TrackSpec>{{"Fx", {{"Boom_01.L"}, {"Door"}, {"Boom_01.R"}}},
                                 {"Dx", {{"Line_L"}, {"Line_R"}}}});
    const QString dest = work_dir_->filePath("dest");
    for (const char* folder : {"Dialog", "Music"}) QDir().mkpath(dest + "/" + folder);
    auto dialog = open_dialog();
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    peer(*dialog).set_dest_root(dest);
    QTRY_VERIFY(!peer(*dialog).busy());
    FolderTree* t = peer(*dialog)._tree;
    UnassignedPanel* p = peer(*dialog)._unassigned;
    QCOMPARE(panel_names(p),
             (QStringList{"Boom_01.L.wav", "Boom_01.R.wav", "Door.wav", "Line_L.wav", "Line_R.wav"}));
    QStringList pair = {pressed, partner};
    pair.sort();
    const QString audio = QDir(harness_->session_path()).filePath("Audio Files") + "/";
    const std::vector<std::string> pair_paths = {(audio + pair[0]).toStdString(),
                                                 (audio + pair[1]).toStdString()};
    QStringList rest = panel_names(p);
    rest.removeAll(pressed);
    rest.removeAll(partner);

    drag_to(p, t, folder_item(t, "Music"));
    mouse_drag(p, file_item(p, pressed));
    QCOMPARE(tree_lines(t), (QStringList{".:", "Dialog:", "Music: " + pair.join(' ')}));
    QCOMPARE(panel_names(p), rest);
    PlanResult read = t->read_plan();
    QCOMPARE(read.plan.folders(), (std::vector<SortPlan::Folder>{{"Music", pair_paths}}));

    // On from that folder to another, the mouse taking the same file alone.
    t->clearSelection();
    drag_to(t, t, folder_item(t, "Dialog"));
    mouse_drag(t, file_item(t, pressed));
    QCOMPARE(tree_lines(t), (QStringList{".:", "Dialog: " + pair.join(' '), "Music:"}));
    QCOMPARE(t->selectedItems().size(), 2);  // what moved is what is selected
    read = t->read_plan();
    QCOMPARE(read.plan.folders(), (std::vector<SortPlan::Folder>{{"Dialog", pair_paths}}));
    QCOMPARE(panel_names(p), rest);
}

// The folder menu on the real menu object and the real prompts.
void SortDialogTest::folder_menu_add_rename_delete() {
    serve(std::vector<TrackSpec>{{"A", {{"a"}}}});
    auto dialog = open_dialog();
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    peer(*dialog)._add_level("track");
    FolderTree* t = peer(*dialog)._tree;
    QSignalSpy changed(t, &FolderTree::changed);
    auto menu_on = [&](const QString& subpath, const QString& pick, std::function<void(QMenu*)> look = {}) {
        auto menu = pick_in_menu(pick, std::move(look));
        t->_show_context_menu(centre_of(t, folder_item(t, subpath)));
        QVERIFY(menu->done());
    };

    // Menu entries; Delete is off for a folder with anything below it.
    QStringList entries;
    bool delete_enabled = true;
    menu_on("A", "", [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            entries << (action->isSeparator() ? QStringLiteral("--") : action->text());
            if (action->text() == "Delete") delete_enabled = action->isEnabled();
        }
    });
    QCOMPARE(entries, (QStringList{"Add Subfolder", "Rename", "--", "Delete"}));
    QVERIFY(!delete_enabled);

    // A right click outside a folder shows nothing.
    {
        bool shown = false;
        NextWidget<QMenu> watch([&](QMenu* m) {
            shown = true;
            m->close();
        });
        t->_show_context_menu(centre_of(t, folder_item(t, "A")->child(0)));
        QTest::qWait(50);
        QVERIFY(!shown);
    }

    QString seen;
    auto prompt = answer_prompt("B", &seen);
    menu_on("A", "Add Subfolder");
    QCOMPARE(seen, QStringLiteral("New Folder|Folder name:|"));
    // Below the root a folder's subpath is its name: the root's "." is not part of it, nor
    // are "." components typed in the name; a leading "." would make a hidden folder.
    auto under_root = answer_prompt("  Music  ");
    menu_on(".", "Add Subfolder");
    auto dotted = answer_prompt("./.Extra/.");
    menu_on(".", "Add Subfolder");
    auto only_a_dot = answer_prompt("./");
    menu_on(".", "Add Subfolder");
    auto hostile = answer_prompt("../../x");
    menu_on("A/B", "Add Subfolder");
    auto cancelled = answer_prompt("");
    menu_on("A", "Add Subfolder");
    QCOMPARE(tree_lines(t), (QStringList{".:", "Music:", "_Extra:", "A: a.wav", "A/B:", "A/B/__/__/x:"}));
    QCOMPARE(folder_item(t, "_Extra")->text(0), QStringLiteral("_Extra"));
    QCOMPARE(changed.count(), 4);

    // Rename A (with A/B below) to C: the subtree follows, the file keeps its source.
    auto rename = answer_prompt("C", &seen);
    menu_on("A", "Rename");
    QCOMPARE(seen, QStringLiteral("Rename Folder|New name:|A"));
    QCOMPARE(tree_lines(t), (QStringList{".:", "Music:", "_Extra:", "C: a.wav", "C/B:", "C/B/__/__/x:"}));
    const PlanResult read = t->read_plan();
    QCOMPARE(read.plan.folders().size(), std::size_t(1));
    QCOMPARE(read.plan.folders()[0].first, std::string("C"));
    QVERIFY(QString::fromStdString(read.plan.folders()[0].second[0]).endsWith("/a.wav"));
    auto rename_under_root = answer_prompt("./Songs");
    menu_on("Music", "Rename");
    QCOMPARE(tree_lines(t), (QStringList{".:", "Songs:", "_Extra:", "C: a.wav", "C/B:", "C/B/__/__/x:"}));

    // Delete an empty folder.
    menu_on("_Extra", "Delete");
    QCOMPARE(tree_lines(t), (QStringList{".:", "Songs:", "C: a.wav", "C/B:", "C/B/__/__/x:"}));
    QCOMPARE(changed.count(), 7);

    // Renaming the root itself takes the folders below it along.
    auto rename_root = answer_prompt("All");
    menu_on(".", "Rename");
    QCOMPARE(tree_lines(t), (QStringList{"All:", "All/Songs:", "C: a.wav", "C/B:", "C/B/__/__/x:"}));
    QCOMPARE(changed.count(), 8);
}

// A rescan that ends while a drag or the folder menu with its prompt is open waits until they
// close; the items they hold stay alive, and the tree is rebuilt afterwards.
void SortDialogTest::scan_finishing_during_drag_or_menu_waits_for_it() {
    FaultOptions faults;
    faults.delay_ms[Command::GetFileLocation] = 300;
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}, {"b"}}}}, faults);
    auto dialog = open_dialog();
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    FolderTree* t = peer(*dialog)._tree;
    UnassignedPanel* p = peer(*dialog)._unassigned;
    // Waits until the scan started by the last Rescan has asked for the clip list (its last
    // command) and ended, then lets its queued result arrive.
    auto clip_lists = [&] {
        int count = 0;
        for (const standin::RequestRecord& r : harness_->server().recent_requests())
            count += r.command == int(Command::GetClipList);
        return count;
    };
    auto let_the_scan_end = [&](int asked_before) {
        QTRY_VERIFY_WITH_TIMEOUT(clip_lists() > asked_before, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!link_->client->held(), 10000);
        QTest::qWait(100);
    };

    // During a drag from the panel.
    int asked = clip_lists();
    QTest::mouseClick(peer(*dialog)._rescan_btn, Qt::LeftButton);
    QVERIFY(peer(*dialog)._scanning);
    p->topLevelItem(0)->setSelected(true);
    bool accepted = false;
    drag_to(p, t, folder_item(t, "."), &accepted, [&] {
        let_the_scan_end(asked);
        QVERIFY(peer(*dialog)._scanning);
    });
    p->startDrag(Qt::MoveAction);
    QVERIFY(accepted);
    QVERIFY(!peer(*dialog)._scanning);
    QCOMPARE(tree_lines(t), QStringList{".:"});  // rebuilt after the drag
    QCOMPARE(panel_names(p), (QStringList{"a.wav", "b.wav"}));

    // During the menu and its prompt.
    asked = clip_lists();
    QTest::mouseClick(peer(*dialog)._rescan_btn, Qt::LeftButton);
    auto prompt = std::make_unique<NextWidget<QInputDialog>>([&](QInputDialog* input) {
        let_the_scan_end(asked);
        QVERIFY(peer(*dialog)._scanning);
        input->setTextValue("Later");
        input->accept();
    });
    auto menu = pick_in_menu("Add Subfolder");
    t->_show_context_menu(centre_of(t, folder_item(t, ".")));
    QVERIFY(prompt->done());
    QVERIFY(!peer(*dialog)._scanning);
    QCOMPARE(tree_lines(t), QStringList{".:"});
}

void SortDialogTest::transfer_button_and_status_line() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}, {"b"}}}, {"MnE", {{"m"}}}});
    const QString dest = work_dir_->filePath("dest");
    QDir().mkpath(dest);
    auto dialog = open_dialog();
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    auto look = [&] {
        return std::make_tuple(peer(*dialog)._move_btn->text(), peer(*dialog)._move_btn->isEnabled(),
                               peer(*dialog)._status_lbl->text());
    };
    using Look = std::tuple<QString, bool, QString>;
    peer(*dialog)._add_level("ov_dub");  // MnE has no value: m.wav unsorted
    QCOMPARE(look(),
             (Look{"Choose Copy or Move", false, "2 sorted · 1 unsorted — drag them into a folder above"}));
    QVERIFY(peer(*dialog)._status_lbl->styleSheet().contains("#cc8844"));

    // Copy before a destination: still off, and the status says nothing about the destination.
    QTest::mouseClick(peer(*dialog)._copy_radio, Qt::LeftButton);
    QCOMPARE(look(), (Look{"Copy Files", false, "2 sorted · 1 unsorted — drag them into a folder above"}));
    QVERIFY(peer(*dialog)._move_btn->styleSheet().contains("#2a6a2a"));

    peer(*dialog)._unassigned->topLevelItem(0)->setSelected(true);
    drag_to(peer(*dialog)._unassigned, peer(*dialog)._tree, folder_item(peer(*dialog)._tree, "OV"));
    peer(*dialog)._unassigned->startDrag(Qt::MoveAction);
    QCOMPARE(look(), (Look{"Copy Files", false, "3 file(s) ready to copy"}));
    QVERIFY(peer(*dialog)._status_lbl->styleSheet().contains("#88aa88"));

    peer(*dialog).set_dest_root(dest);
    QVERIFY(!peer(*dialog)._move_btn->isEnabled());  // not while the destination is read
    QTRY_VERIFY(!peer(*dialog).busy());
    // Choosing the destination keeps the file placed by hand.
    QCOMPARE(look(), (Look{"Copy Files", true, "3 file(s) ready to copy"}));
    peer(*dialog)._remove_level("ov_dub");
    peer(*dialog)._add_level("track");
    QCOMPARE(look(), (Look{"Copy Files", true, "3 file(s) ready to copy"}));
    QTest::mouseClick(peer(*dialog)._move_radio, Qt::LeftButton);
    QCOMPARE(look(), (Look{"Move Files", true, "3 file(s) ready to move"}));
    QVERIFY(peer(*dialog)._move_btn->styleSheet().contains("#004488"));
}

// A user who builds folders by hand and drags files into them before choosing the destination
// keeps all of it: the destination is laid over the tree (its folders in blue, its files listed),
// and choosing another one takes the first one's folders and files out again, never the user's.
void SortDialogTest::destination_chosen_last_keeps_hand_made_folders() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}, {"b"}, {"c"}}}});
    const QString first = work_dir_->filePath("first");
    const QString second = work_dir_->filePath("second");
    touch(first + "/Music/old.wav");
    QDir().mkpath(first + "/Other/x");
    QDir().mkpath(second + "/Stems");
    auto dialog = open_dialog();
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    FolderTree* t = peer(*dialog)._tree;
    UnassignedPanel* p = peer(*dialog)._unassigned;

    auto prompt = answer_prompt("Music");
    auto menu = pick_in_menu("Add Subfolder");
    t->_show_context_menu(centre_of(t, folder_item(t, ".")));
    QVERIFY(menu->done() && prompt->done());
    auto drag = [&](int row, const QString& folder) {
        p->clearSelection();
        p->topLevelItem(row)->setSelected(true);
        drag_to(p, t, folder_item(t, folder));
        p->startDrag(Qt::MoveAction);
    };
    drag(0, "Music");  // a.wav
    drag(0, ".");      // b.wav
    const QStringList built = {".: b.wav", "Music: a.wav"};
    QCOMPARE(tree_lines(t), built);
    QCOMPARE(panel_names(p), QStringList{"c.wav"});

    auto chooser = choose_folder(first);
    QTest::mouseClick(peer(*dialog)._pick_btn, Qt::LeftButton);
    QVERIFY(chooser->done());
    QTRY_VERIFY(!peer(*dialog).busy());
    QCOMPARE(peer(*dialog)._dest_root, first);
    QCOMPARE(tree_lines(t), (QStringList{".: b.wav", "Music: a.wav +old.wav", "Other:", "Other/x:"}));
    const QColor blue(QStringLiteral("#5588bb"));
    QCOMPARE(folder_item(t, "Music")->foreground(0).color(), blue);
    QCOMPARE(panel_names(p), QStringList{"c.wav"});
    QCOMPARE(peer(*dialog)._status_lbl->text(),
             QStringLiteral("2 sorted · 1 unsorted — drag them into a folder above"));

    // c.wav into a folder the overlay made; that folder then stays when the destination changes.
    drag(0, "Other/x");
    auto again = choose_folder(second);
    QTest::mouseClick(peer(*dialog)._pick_btn, Qt::LeftButton);
    QVERIFY(again->done());
    QTRY_VERIFY(!peer(*dialog).busy());
    QCOMPARE(tree_lines(t), (QStringList{".: b.wav", "Music: a.wav", "Other:", "Other/x: c.wav", "Stems:"}));
    QVERIFY(folder_item(t, "Music")->foreground(0).color() != blue);
    QVERIFY(folder_item(t, "Other/x")->foreground(0).color() != blue);
    QCOMPARE(folder_item(t, "Stems")->foreground(0).color(), blue);
    QCOMPARE(peer(*dialog)._status_lbl->text(), QStringLiteral("3 file(s) ready — pick Copy or Move"));
}

// Labels that show a value or a message are read by what they show (a screen reader reads a
// label's accessible name); the captions of the path labels are the headings above them.
void SortDialogTest::labels_read_what_they_show() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}}}});
    const QString dest = work_dir_->filePath("dest");
    QDir().mkpath(dest + "/Music");
    auto dialog = open_dialog();
    auto check_every_label = [&](const char* when) {
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(label);
            QVERIFY2(access, when);
            QVERIFY2(access->text(QAccessible::Name) == label->text(),
                     qPrintable(QStringLiteral("%1: \"%2\" read as \"%3\"")
                                    .arg(when, label->text(), access->text(QAccessible::Name))));
        }
    };
    check_every_label("while scanning");
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    peer(*dialog)._add_level("track");
    check_every_label("with a level");
    peer(*dialog).set_dest_root(dest);
    peer(*dialog).set_template_root(dest);
    QTRY_VERIFY(!peer(*dialog).busy());
    QCOMPARE(peer(*dialog)._dest_display->text(), dest);
    QCOMPARE(peer(*dialog)._tmpl_display->text(), QStringLiteral("dest"));
    QVERIFY(!peer(*dialog)._status_lbl->text().isEmpty());
    check_every_label("with a destination and a template");

    for (QLabel* value : {peer(*dialog)._dest_display, peer(*dialog)._tmpl_display}) {
        QLabel* caption = nullptr;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->buddy() == value) caption = label;
        QVERIFY(caption);
        QCOMPARE(caption->text(), value == peer(*dialog)._dest_display ? QStringLiteral("Destination Root")
                                                                       : QStringLiteral("Folder Template"));
    }
}

void SortDialogTest::mode_follows_accessible_actions_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("toggle") << QAccessibleActionInterface::toggleAction();
    QTest::newRow("press") << QAccessibleActionInterface::pressAction();
}

// Choosing Copy or Move through assistive technology (the radio's accessible action, which
// checks it without a click) sets the mode and enables the transfer button.
void SortDialogTest::mode_follows_accessible_actions() {
    QFETCH(QString, action);
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}}}});
    const QString dest = work_dir_->filePath("dest");
    QDir().mkpath(dest);
    auto dialog = open_dialog();
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    peer(*dialog)._add_level("track");
    peer(*dialog).set_dest_root(dest);
    QTRY_VERIFY(!peer(*dialog).busy());
    QVERIFY(!peer(*dialog)._move_btn->isEnabled());

    struct Step {
        QRadioButton* radio;
        QString caption;
        QString status;
    };
    for (const Step& step : {Step{peer(*dialog)._copy_radio, "Copy Files", "1 file(s) ready to copy"},
                             Step{peer(*dialog)._move_radio, "Move Files", "1 file(s) ready to move"}}) {
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(step.radio);
        QVERIFY(access && access->actionInterface());
        access->actionInterface()->doAction(action);
        QTRY_VERIFY(step.radio->isChecked());
        QTRY_VERIFY(peer(*dialog)._move_btn->isEnabled());
        QCOMPARE(peer(*dialog)._move_btn->text(), step.caption);
        QCOMPARE(peer(*dialog)._status_lbl->text(), step.status);
    }
    QVERIFY(!peer(*dialog)._copy_radio->isChecked());
}

// "Sort Files to Folders..." in the main window opens the dialog modally over it, scanning at
// once; a second opening starts again from an empty plan.
void SortDialogTest::main_window_button_opens_a_fresh_dialog() {
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}}}});
    MainWindow window;
    window.show();
    for (int opening = 0; opening < 2; ++opening) {
        QStringList seen;
        NextWidget<SortToFoldersDialog> driver([&](SortToFoldersDialog* dialog) {
            seen << dialog->windowTitle() << QString::number(dialog->isModal())
                 << QString::number(dialog->parent() == &window)
                 << QString::number(peer(*dialog)._levels.size());
            QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
            seen << tree_lines(peer(*dialog)._tree).join(";")
                 << panel_names(peer(*dialog)._unassigned).join(";");
            if (opening == 0) peer(*dialog)._add_level("track");
            dialog->reject();
        });
        QTest::mouseClick(peer(window).sort_btn, Qt::LeftButton);
        QVERIFY(driver.done());
        QCOMPARE(seen, (QStringList{"Sort Files to Folders", "1", "1", "0", ".:", "a.wav"}));
    }
}

// No track selected in Pro Tools: an empty clip table, no error, and the statistics line with 0
// clips and 0 matched.
void SortDialogTest::export_without_tracks_logs_zero_clips() {
    TrackSpec track{"Dialog", {{"a"}}};
    track.selected = false;
    serve(std::vector<TrackSpec>{track});
    BoxDriver boxes;
    auto dialog = open_dialog();
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    QCOMPARE(boxes.seen().size(), std::size_t(0));
    QVERIFY(peer(*dialog)._clip_data.empty());
    QVERIFY(peer(*dialog)._resolve_error.empty());
    bool logged = false;
    for (const QString& line : read_log_text().split('\n'))
        logged |= line.contains(QRegularExpression(
            "\\[INFO\\] Sort-to-folders scan: 1 timeline files, 0 clips, 0 matched in \\d+\\.\\d\\d?s$"));
    QVERIFY2(logged, qPrintable(read_log_text()));
    QCOMPARE(tree_lines(peer(*dialog)._tree), QStringList{".:"});
    QCOMPARE(peer(*dialog)._status_lbl->text(), QString());
}

void SortDialogTest::scan_failures_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("clips_kept");
    QTest::newRow("export refused") << int(Command::ExportSessionInfoAsText)
                                    << "EDL export failed: " << false;
    QTest::newRow("file locations refused") << int(Command::GetFileLocation) << "" << true;
    QTest::newRow("clip list refused") << int(Command::GetClipList) << "" << true;
}

// Each failing step of the scan: its text in the box and the log, the link marked down, the
// clip table kept only when the export had worked, an empty plan, and the dialog still usable.
void SortDialogTest::scan_failures() {
    QFETCH(int, command);
    QFETCH(QString, prefix);
    QFETCH(bool, clips_kept);
    FaultOptions faults;
    faults.error[Command(command)] = "Session is busy";
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}}}}, faults);
    BoxDriver boxes;
    auto dialog = open_dialog();
    QTRY_VERIFY_WITH_TIMEOUT(!peer(*dialog).busy(), 10000);
    QCOMPARE(boxes.seen().size(), std::size_t(1));
    const QString error = QString::fromStdString(peer(*dialog)._resolve_error);
    QVERIFY2(error.startsWith(prefix) && error.contains("Session is busy"), qPrintable(error));
    QVERIFY(boxes.seen()[0].text.contains(error));
    QVERIFY(log_has("ERROR", "Sort-to-folders session scan failed: " + error));
    QCOMPARE(link_->states, std::vector<bool>{false});
    QCOMPARE(peer(*dialog)._clip_data.empty(), !clips_kept);
    QVERIFY(peer(*dialog)._resolve_cache && peer(*dialog)._resolve_cache->empty());
    QCOMPARE(tree_lines(peer(*dialog)._tree), QStringList{".:"});
    QCOMPARE(peer(*dialog)._unassigned->file_count(), 0);
    QVERIFY(peer(*dialog)._rescan_btn->isEnabled());
}

// The program quits while a closed dialog's scan still waits on Pro Tools (far longer than the
// bounded wait at quit): it ends normally, within that wait, and touches no destroyed window.
void SortDialogTest::quitting_with_a_parked_scan_ends_cleanly() {
    FaultOptions faults;
    faults.delay_ms[Command::GetFileLocation] = 20000;
    serve(std::vector<TrackSpec>{{"Dialog", {{"a"}}}}, faults);
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELMOR_PTSL_ADDRESS", QString::fromStdString(harness_->server().address()));
    env.insert("VELMOR_SUPPORT_DIR", harness_->support().path());
    env.insert("VELMOR_UPDATE_HOST", "127.0.0.1:" + QString::number(test::free_port()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    probe.start(QStringLiteral(SORT_QUIT_PROBE), {});
    QVERIFY(probe.waitForFinished(15000));
    const QByteArray out = probe.readAllStandardOutput();
    QVERIFY2(out.contains("QUITTING"), out.constData());
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_MAIN(SortDialogTest)
#include "sort_dialog_test.moc"
