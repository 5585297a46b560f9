// The main window frame and its Pro Tools supervision: the frame's fixed geometry and controls,
// the status line and log lines as the stand-in service comes and goes, and the height fitting
// as custom-field rows come and go.
#include "velmor/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "accessible_text.h"
#include "diagnostics_log/diagnostics_log.h"
#include "file_bytes.h"
#include "main_window_peer.h"
#include "preview_panel_peer.h"
#include "private_loopback.h"
#include "ptsl_client/ptsl_client.h"
#include "rename_test_support.h"
#include "standin_harness.h"
#include "standin_server.h"
#include "temp_env.h"
#include "velmor/naming/panels/preview_panel.h"
#include "velmor/widgets/auto_width_combo_box.h"
#include "velmor/widgets/element_colors.h"
#include "velmor/widgets/naming_bar.h"
#include "velmor/widgets/naming_convention_builder.h"
#include "velmor/window_height.h"

using namespace velmor;
using velmor::standin::StandinServer;

namespace {

// Number of log lines ending in "[LEVEL] text".
int log_count(const QString& level, const QString& text) {
    // The match is on the end of the line, so the text has to be the whole message and a longer
    // message that merely contains it is not counted.
    int n = 0;
    // The log is read afresh on each call and earlier lines stay in it, so the numbers expected
    // later in a test are running totals: a second loss of the link is checked as 2, not as one
    // more.
    for (const QString& line : read_log_text().split('\n'))
        if (line.endsWith("] [" + level + "] " + text)) ++n;
    return n;
}

// Picks the value after the first "color: " in the label's own style sheet. Both the mark and the
// value are seven characters long, so "color: #4caf50;" gives "#4caf50". A sheet without the mark
// gives a null string, which fails a comparison with a real colour instead of reading out of
// range.
QString colour_of(const QLabel* label) {
    const QString style = label->styleSheet();
    const int at = style.indexOf("color: ");
    return at < 0 ? QString() : style.mid(at + 7, 7);
}

}  // namespace

// Drives a real MainWindow through its peer, which opens the private members to the test. Qt Test
// runs init() before and cleanup() after each test function and each data row, so no test sees the
// environment or session of another. A slot ending in _data supplies the rows for the slot of the
// same name without that ending.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frame_has_fixed_geometry_and_controls();
    void status_follows_the_service_with_one_log_line_per_change();
    void losing_the_link_disables_apply_for_good();
    void supervision_steps_fail_at_once_while_nothing_listens();
    void link_value_acts_on_the_window();
    void replaced_client_stays_alive_for_its_holder();
    void rows_area_fits_the_window_height();
    void highlight_toggles_inputs_and_groups();
    void update_banner_announces_and_dismisses();
    void inputs_follow_the_active_chips();
    void clip_type_shows_its_rows_data();
    void clip_type_shows_its_rows();
    void date_button_follows_today_and_format_data();
    void date_button_follows_today_and_format();
    void sample_line_names_the_empty_input_data();
    void sample_line_names_the_empty_input();
    void labels_read_out_as_shown_and_toggles_act_as_clicks();
    void rename_progress_reads_out_as_shown();

private:
    // These guards exist only between init() and cleanup(). They are pointers so that they can be
    // built anew for each test and released in a chosen order.
    std::unique_ptr<test::TempSupportDir> support_;
    std::unique_ptr<test::ScopedEnv> address_env_;
    std::unique_ptr<test::ScopedEnv> update_env_;
    std::unique_ptr<QTemporaryDir> session_dir_;
    QString session_path_;

    // Tests that want a running Pro Tools call this before they build the window, because the
    // window makes its first connection attempt while it is being constructed.
    void point_at(const std::string& address) {
        address_env_.reset();  // restore before replacing, or the old guard undoes the new value
        address_env_ =
            std::make_unique<test::ScopedEnv>("VELMOR_PTSL_ADDRESS", QByteArray::fromStdString(address));
    }
};

void MainWindowTest::init() {
    support_ = std::make_unique<test::TempSupportDir>();
    // The update check must fail at once and never reach the network.
    update_env_ = std::make_unique<test::ScopedEnv>(
        "VELMOR_UPDATE_HOST", QByteArray("127.0.0.1:") + QByteArray::number(test::free_port()));
    // Nothing is started on this port, so by default the window's first attempt is refused and it
    // begins disconnected.
    point_at("127.0.0.1:" + std::to_string(test::free_port()));
    session_dir_ = std::make_unique<QTemporaryDir>();
    session_path_ = session_dir_->filePath("Session.json");
    // The session has no files and no tracks, which is enough for the tests that only watch the
    // connection. The test that generates a preview writes a session of its own.
    test::write_bytes(session_path_, R"({"session_name": "Status Test", "files": [], "tracks": []})");
}

// Releases the guards in the reverse order of init(). Qt Test also calls this after a failed
// check, so the environment variables are restored before the next test either way.
void MainWindowTest::cleanup() {
    session_dir_.reset();
    address_env_.reset();
    update_env_.reset();
    support_.reset();
}

void MainWindowTest::frame_has_fixed_geometry_and_controls() {
    MainWindow window;
    window.show();
    // Sizes and visibility are settled only once the window system has shown the window, so the
    // checks below wait for that.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.minimumWidth(), 610);
    QCOMPARE(peer(window).left_column->width(), 590);
    QVERIFY(window.width() >= 610);
    QVERIFY(!peer(window).right_panel->isVisible());
    QVERIFY(!peer(window).divider->isVisible());
    QVERIFY(!peer(window)._update_banner->isVisible());
    QCOMPARE(peer(window).preview_btn->text(), QString("Generate Preview"));
    QCOMPARE(peer(window).loudness_btn->text(), QString("Loudness Report..."));
    QCOMPARE(peer(window).sort_btn->text(), QString("Sort Files to Folders..."));
    // No preview has been generated yet, so there is nothing to apply and nothing to undo.
    QVERIFY(!peer(peer(window).preview_panel).apply_btn->isEnabled());
    QVERIFY(!peer(peer(window).preview_panel).undo_btn->isEnabled());

    // Nothing listens: the start-up text stays, logged once as a warning.
    QVERIFY(!peer(window).pt_connected());
    QCOMPARE(peer(window)._pt_status_lbl->text(), QString("Connecting to Pro Tools..."));
    QCOMPARE(colour_of(peer(window)._pt_status_lbl), QString("#e8a030"));
    QCOMPARE(log_count("WARNING", "Connecting to Pro Tools..."), 1);
    // The two texts are different states: "Connecting" stays until a first connection succeeds,
    // while "Waiting" belongs to a link that was up and went down.
    QCOMPARE(log_count("WARNING", "Waiting for Pro Tools..."), 0);

    // The search goes through the whole tree below the menu bar, so a size of one also rules out a
    // submenu parented there.
    const QList<QMenu*> menus = window.menuBar()->findChildren<QMenu*>();
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus[0]->title(), QString("Velmor"));
    QStringList entries;
    for (const QAction* action : menus[0]->actions()) entries << action->text();
    // The doubled ampersand is Qt's way to write a literal one in a menu text. QAction::text()
    // returns the raw string, so the expected entry keeps both characters.
    QCOMPARE(entries, QStringList({"About Velmor", "License Agreement && Privacy Policy…",
                                   "Copy Diagnostics to Clipboard", "Show Diagnostics Log in Finder"}));
}

// Takes the link through up, down, up and down again. It uses explicit supervision steps for the
// first three and leaves the last to the window's own timer, checking after each change that the
// log gained one line and after each repeat that it gained none.
void MainWindowTest::status_follows_the_service_with_one_log_line_per_change() {
    auto server = std::make_unique<StandinServer>();
    // Port 0 lets the system pick a free port. The address is then read back, because the second
    // server has to open on the same one for the window to find it again.
    server->start(session_path_.toStdString(), test::private_loopback_host() + ":0");
    const std::string address = server->address();
    point_at(address);

    // No step or wait comes between construction and the check, so this also fixes that the
    // constructor itself connects.
    MainWindow window;
    QVERIFY(peer(window).pt_connected());
    QCOMPARE(peer(window)._pt_status_lbl->text(), QString("Connected to Pro Tools"));
    QCOMPARE(colour_of(peer(window)._pt_status_lbl), QString("#4caf50"));
    QCOMPARE(log_count("INFO", "Connected to Pro Tools"), 1);

    peer(window).try_connect();  // liveness request answered: nothing changes
    QCOMPARE(log_count("INFO", "Connected to Pro Tools"), 1);

    server->stop();
    peer(window).try_connect();
    QVERIFY(!peer(window).pt_connected());
    QCOMPARE(peer(window)._pt_status_lbl->text(), QString("Waiting for Pro Tools..."));
    QCOMPARE(colour_of(peer(window)._pt_status_lbl), QString("#e8a030"));
    QCOMPARE(log_count("WARNING", "Waiting for Pro Tools..."), 1);

    peer(window).try_connect();  // failed attempts while down are silent
    // This call makes an attempt of its own and returns whether the link is up. Here it must
    // report failure without logging; after the restart below the same call is what finds the new
    // server.
    QVERIFY(!peer(window)._ensure_pt_connection());
    QCOMPARE(log_count("WARNING", "Waiting for Pro Tools..."), 1);

    // A server serves once: a new one on the same port plays Pro Tools opening again.
    server = std::make_unique<StandinServer>();
    server->start(session_path_.toStdString(), address);
    QVERIFY(peer(window)._ensure_pt_connection());
    QCOMPARE(peer(window)._pt_status_lbl->text(), QString("Connected to Pro Tools"));
    // The total of 2 is the first connection and this one. The two warnings below keep their
    // counts, so coming back logs the new state alone.
    QCOMPARE(log_count("INFO", "Connected to Pro Tools"), 2);
    QCOMPARE(log_count("WARNING", "Waiting for Pro Tools..."), 1);
    QCOMPARE(log_count("WARNING", "Connecting to Pro Tools..."), 1);

    // The timer does the same on its own within one interval.
    server->stop();
    // The retrying macro keeps the event loop running while it polls, and the timer needs that
    // loop to fire.
    QTRY_COMPARE_WITH_TIMEOUT(peer(window)._pt_status_lbl->text(), QString("Waiting for Pro Tools..."), 6000);
    // One line comes from the first stop and one from this stop, which only the timer noticed.
    QCOMPARE(log_count("WARNING", "Waiting for Pro Tools..."), 2);
}

void MainWindowTest::supervision_steps_fail_at_once_while_nothing_listens() {
    MainWindow window;  // its first attempt already failed against the closed port
    // Steps back to back, as two overdue timer ticks run, and with a pause between them. Each
    // makes a new client while the previous one is still alive; a refused connection must be
    // reported at once, not after the 5 s registration deadline.
    for (int step = 0; step < 6; ++step) {
        // Steps 0 to 2 run back to back, step 3 follows the pause, and steps 4 and 5 run back to
        // back again, so both patterns are covered on either side of the back-off.
        if (step == 3) QTest::qWait(1100);  // past gRPC's first reconnect back-off
        // The clock starts after the pause, so the 1100 ms are not counted against the step.
        QElapsedTimer clock;
        clock.start();
        peer(window).try_connect();
        // One second is generous for a refused connection yet well below the 5 s deadline, so a
        // step that waits the deadline out cannot pass.
        QVERIFY2(clock.elapsed() < 1000,
                 qPrintable(QString("step %1 took %2 ms").arg(step).arg(clock.elapsed())));
        QVERIFY(!peer(window).pt_connected());
    }
}

// Checks that the link handed to other parts of the window is a live view of it: it gives the
// window's current client, and a state set through it shows in the header.
void MainWindowTest::link_value_acts_on_the_window() {
    auto server = std::make_unique<StandinServer>();
    server->start(session_path_.toStdString());
    point_at(server->address());

    MainWindow window;
    const ProToolsLink link = peer(window).pro_tools_link();
    QVERIFY(link.current_client() == peer(window).current_client());
    QVERIFY(link.ensure_connected());
    // The server is still running, so only the window's idea of the link changes. That is why the
    // next ensure_connected() can succeed: it has to try again rather than return the stored
    // state.
    link.set_connected(false);
    QCOMPARE(peer(window)._pt_status_lbl->text(), QString("Waiting for Pro Tools..."));
    QVERIFY(link.ensure_connected());  // a fresh attempt, and the header follows
    QCOMPARE(peer(window)._pt_status_lbl->text(), QString("Connected to Pro Tools"));
    server->stop();
}

// Checks that Apply goes off with the link and does not come back with it. The restart uses the
// same address, so the second connection is a plain supervision step.
void MainWindowTest::losing_the_link_disables_apply_for_good() {
    auto server = std::make_unique<StandinServer>();
    server->start(session_path_.toStdString(), test::private_loopback_host() + ":0");
    const std::string address = server->address();
    point_at(address);

    MainWindow window;
    window.show();
    QVERIFY(peer(window).pt_connected());
    // The panel is shown and Apply enabled by hand, which puts the window in the state of a
    // finished preview without generating one.
    peer(window).divider->show();
    peer(window).right_panel->show();
    peer(peer(window).preview_panel).set_apply_btn_state(true);

    server->stop();
    peer(window).try_connect();
    QVERIFY(!peer(peer(window).preview_panel).apply_btn->isEnabled());

    server = std::make_unique<StandinServer>();
    server->start(session_path_.toStdString(), address);
    peer(window).try_connect();
    QVERIFY(peer(window).pt_connected());
    // A restored link leaves the button as the loss left it, so whoever changes the reconnect path
    // must not simply switch it on again.
    QVERIFY(!peer(peer(window).preview_panel).apply_btn->isEnabled());
}

// While nothing listens, each supervision step replaces the window's client. The test holds the
// old one, as a worker in the middle of a call would, and checks that shared ownership keeps it
// usable.
void MainWindowTest::replaced_client_stays_alive_for_its_holder() {
    MainWindow window;  // nothing listens
    const std::shared_ptr<PTSLClient> held = peer(window).current_client();
    QVERIFY(held);
    peer(window).try_connect();
    const std::shared_ptr<PTSLClient> next = peer(window).current_client();
    // The comparison of pointers is reliable because the old client is still held: its memory
    // cannot be reused for the new one.
    QVERIFY(next && next != held);
    // The worker's copy outlives the swap; its calls fail cleanly rather than crash.
    QVERIFY_THROWS_EXCEPTION(std::exception, held->send_command("CId_GetPTSLVersion"));
}

// Checks the fitting rule in both directions: the rows area takes the height its rows need, up to
// half the usable screen, and the window grows with it and returns to its base height when the
// rows are gone.
void MainWindowTest::rows_area_fits_the_window_height() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The base height is recorded some time after the window is shown, so it is polled for before
    // it is read.
    QTRY_VERIFY(peer(window)._base_window_h.has_value());
    const int base = *peer(window)._base_window_h;
    const int screen_h = QGuiApplication::primaryScreen()->availableGeometry().height();
    // On a small screen the preferred height does not fit, so the lower bound is whichever is
    // less: the preferred height or the screen less its margin.
    QVERIFY(base >= std::min(PREFERRED_BASE_H, screen_h - SCREEN_MARGIN_H));
    QVERIFY(!peer(window).custom_fields_scroll->isVisible());
    QCOMPARE(peer(window).custom_fields_scroll->maximumHeight(), 0);

    // Puts plain widgets of a known height in the layout in place of real custom fields, so that
    // the expected height can be worked out. They go in before the layout's last item, which has
    // to stay at the end.
    auto add_rows = [&](int n) {
        for (int i = 0; i < n; ++i) {
            auto* row = new QWidget(peer(window)._custom_fields_container);
            row->setFixedHeight(26);
            peer(window).custom_fields_layout->insertWidget(peer(window).custom_fields_layout->count() - 1,
                                                            row);
        }
        // Rows inserted straight into the layout do not tell the window, so the refit is asked for
        // here.
        peer(window)._update_scroll_height();
    };

    add_rows(2);
    // Two rows of 26 and one gap of 4 make 56 pixels.
    const int two_rows_h = 2 * 26 + 4;
    QTRY_COMPARE(peer(window).custom_fields_scroll->maximumHeight(), two_rows_h);
    QVERIFY(peer(window).custom_fields_scroll->isVisible());
    // The window grows by the same 56 pixels: a base of 700 becomes 756, unless the usable screen
    // height is less, in which case it stops there.
    QTRY_COMPARE(window.height(), std::min(base + two_rows_h, screen_h - SCREEN_MARGIN_H));

    add_rows(100);  // far beyond half the usable height: the area stops growing and scrolls
    // With 102 rows the content needs 102 × 26 + 101 × 4 = 3056 pixels. On a usable height of 1000
    // the area must stop at 500.
    const int half = (screen_h - SCREEN_MARGIN_H) / 2;
    QTRY_COMPARE(peer(window).custom_fields_scroll->maximumHeight(), half);
    QTRY_VERIFY(window.height() <= screen_h - SCREEN_MARGIN_H);

    while (peer(window).custom_fields_layout->count() > 1)
        delete peer(window).custom_fields_layout->takeAt(0)->widget();
    peer(window)._update_scroll_height();
    // The window must return to exactly the recorded base, so that adding and removing rows does
    // not make it creep in either direction.
    QTRY_COMPARE(window.height(), base);
    QVERIFY(!peer(window).custom_fields_scroll->isVisible());
    QCOMPARE(peer(window).custom_fields_scroll->maximumHeight(), 0);
}

void MainWindowTest::update_banner_announces_and_dismisses() {
    MainWindow window;
    window.show();
    QVERIFY(!peer(window)._update_banner->isVisible());
    // The banner is raised directly, so the test depends on no update check. The version is passed
    // without the "v" that the banner and the log line put before it.
    peer(window)._show_update_banner("1.0.1", "https://example.invalid/velmor.dmg");
    QVERIFY(peer(window)._update_banner->isVisible());
    QCOMPARE(peer(window)._update_lbl->text(), QString("Update available: v1.0.1"));
    QCOMPARE(log_count("INFO", "Update available: v1.0.1"), 1);
    QPushButton* dismiss = nullptr;
    // The button is found by its caption. If that changes, the pointer stays null and the check
    // below ends the test before it is used.
    for (auto* button : peer(window)._update_banner->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("✕")) dismiss = button;
    QVERIFY(dismiss);
    QCOMPARE(dismiss->size(), QSize(22, 22));
    dismiss->click();
    QVERIFY(!peer(window)._update_banner->isVisible());
}

// Walks the highlight from one chip to another and then off, comparing against style sheets saved
// before the first click. What matters is that leaving an element restores its old look exactly.
void MainWindowTest::highlight_toggles_inputs_and_groups() {
    MainWindow window;
    const QString format_normal = peer(window).format_combo->styleSheet();
    const QString date_group_normal = peer(window).date_group->styleSheet();
    const QString today_normal = peer(window).use_today->styleSheet();
    // The normal look contains no rgba colour, so finding one after a click can only come from the
    // highlight.
    QVERIFY(!format_normal.contains("rgba"));

    peer(window).on_chip_clicked("format");
    QVERIFY(peer(window).format_combo->styleSheet().contains(element_rgba("format", 0.8)));
    // Zero asks the style function for the look without highlight, so this says that a click on
    // the format chip leaves the date inputs alone.
    QCOMPARE(peer(window).date_format_combo->styleSheet(),
             MainWindowPeer::_widget_style("date", 0, peer(window).date_format_combo));

    peer(window).on_chip_clicked("date");  // another element moves the highlight
    QCOMPARE(peer(window).format_combo->styleSheet(), format_normal);
    QVERIFY(peer(window).date_format_combo->styleSheet().contains(element_rgba("date", 0.8)));
    QVERIFY(peer(window).date_group->styleSheet().contains(element_rgba("date", 0.8)));
    QCOMPARE(peer(window).use_today->styleSheet(), today_normal);  // text colour only, both looks

    peer(window).on_chip_clicked("ov_dub");  // the OV/DUB selector, and the Language group's colour
    QVERIFY(peer(window).lang_type_combo->styleSheet().contains(element_rgba("ov_dub", 0.8)));
    QVERIFY(peer(window).lang_group->styleSheet().contains(element_rgba("language", 0.8)));
    QCOMPARE(peer(window).date_group->styleSheet(), date_group_normal);

    peer(window).on_chip_clicked("ov_dub");  // the same chip again clears everything
    QVERIFY(!peer(window)._highlighted_element);
    // Goes through the widgets registered for every element, not just the ones clicked here, so a
    // style left behind anywhere in that table is caught.
    for (const auto& [id, entries] : peer(window)._element_widgets)
        for (const auto& entry : entries) QCOMPARE(entry.widget->styleSheet(), entry.normal);
    QVERIFY(!peer(window).lang_group->styleSheet().contains(element_rgba("language", 0.8)));
}

// An input is enabled when its chip is in the active bar. The date button needs a second condition
// as well, that "Today" is unchecked, so it is tested with either one missing.
void MainWindowTest::inputs_follow_the_active_chips() {
    MainWindow window;
    QVERIFY(peer(window).project_name->isEnabled());
    QVERIFY(!peer(window).date_btn->isEnabled());  // "Today" is checked
    QVERIFY(test::shown_text(peer(window).naming_convention->sample_label()).startsWith("Preview: "));
    // Catches the prefix being added twice, which the check above would let through.
    QVERIFY(
        !test::shown_text(peer(window).naming_convention->sample_label()).startsWith("Preview: Preview:"));

    peer(window).project_name->setText("Fjord");
    QVERIFY(peer(window).naming_convention->sample_label()->text().contains("Fjord"));

    // A convention without project and date: their inputs go grey, the rest stay; the date
    // format selector is never disabled.
    for (const char* id : {"project", "date"}) {
        // The chips are moved by changing the two bars directly, so the convention's signal is
        // emitted by hand afterwards to make the window look at them again.
        peer(window).naming_convention->active_bar()->remove_chip(id);
        peer(window).naming_convention->inactive_bar()->add_chip(id);
    }
    emit peer(window).naming_convention->changed();
    QVERIFY(!peer(window).project_name->isEnabled());
    QVERIFY(!peer(window).use_today->isEnabled());
    QVERIFY(!peer(window).date_btn->isEnabled());
    QVERIFY(peer(window).date_format_combo->isEnabled());
    QVERIFY(peer(window).export_version->isEnabled());
    // The sample follows the active chips rather than the input's text, so the project name set
    // above drops out of it.
    QVERIFY(!peer(window).naming_convention->sample_label()->text().contains("Fjord"));

    peer(window).use_today->setChecked(false);  // still off: its element is inactive
    QVERIFY(!peer(window).date_btn->isEnabled());
}

// Each row gives a clip type and whether the season and the reel order inputs should show for it.
void MainWindowTest::clip_type_shows_its_rows_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("season");
    QTest::addColumn<bool>("order");
    QTest::newRow("LP") << "LP" << false << false;
    QTest::newRow("Reels") << "Reels" << false << true;
    QTest::newRow("S_Ep") << "S_Ep" << true << true;
}

void MainWindowTest::clip_type_shows_its_rows() {
    QFETCH(QString, type);
    QFETCH(bool, season);
    QFETCH(bool, order);
    MainWindow window;
    // Children of a window that was never shown count as invisible, so without this the rows that
    // expect true would fail.
    window.show();
    peer(window).clip_type_combo->setCurrentText("S_Ep");  // start from all rows shown
    peer(window).clip_type_combo->setCurrentText(type);
    QCOMPARE(peer(window).season_input->isVisible(), season);
    QCOMPARE(peer(window).season_label->isVisible(), season);
    QCOMPARE(peer(window).reel_order_input->isVisible(), order);
    QCOMPARE(peer(window).reel_order_label->isVisible(), order);
}

// The date is 4 March 2026. Its day, month and year parts all differ (04, 03 and 26), so each
// format gives a distinct text and swapped parts cannot pass.
void MainWindowTest::date_button_follows_today_and_format_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("shown");
    QTest::newRow("YYMMDD") << "YYMMDD"
                            << "260304";
    QTest::newRow("DDMMYY") << "DDMMYY"
                            << "040326";
    QTest::newRow("MMDDYY") << "MMDDYY"
                            << "030426";
}

void MainWindowTest::date_button_follows_today_and_format() {
    QFETCH(QString, format);
    QFETCH(QString, shown);
    MainWindow window;
    // Before a choice is made the button shows today's date, and the format at the start is year,
    // month, day.
    QCOMPARE(peer(window).date_btn->text(), QDate::currentDate().toString("yyMMdd"));
    peer(window).use_today->setChecked(false);
    QVERIFY(peer(window).date_btn->isEnabled());
    QDialog dialog;
    // Stands in for a choice in the calendar. The dialog is only an argument here and is never
    // opened.
    peer(window)._on_date_selected(QDate(2026, 3, 4), &dialog);
    // The format is set after the date, so the button has to be written again from the stored
    // date: for DDMMYY, 260304 becomes 040326.
    peer(window).date_format_combo->setCurrentText(format);
    QCOMPARE(peer(window).date_btn->text(), shown);
    QVERIFY(peer(window).naming_convention->sample_label()->text().contains(shown));
    peer(window).use_today->setChecked(true);
    QVERIFY(!peer(window).date_btn->isEnabled());
}

// The clip type is part of each row because the season input is in use only for S_Ep. The typed
// values differ from the defaults, so that finding one in the sample proves that the input was
// read.
void MainWindowTest::sample_line_names_the_empty_input_data() {
    QTest::addColumn<QString>("input");  // the window's line edit of that name
    QTest::addColumn<QString>("clip_type");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("typed");
    QTest::newRow("project") << "project_name"
                             << "LP"
                             << "Project name is empty — “Project” is used"
                             << "Fjord";
    QTest::newRow("version") << "export_version"
                             << "LP"
                             << "Export version is empty — “V1” is used"
                             << "V7";
    QTest::newRow("language") << "language_input"
                              << "LP"
                              << "Language is empty — “EN” is used"
                              << "DE";
    QTest::newRow("season") << "season_input"
                            << "S_Ep"
                            << "Season is empty — “1” is used"
                            << "3";
}

// An empty input's default is named in the sample's tool tip and in the description a screen
// reader reads after it, until the user types into that input; the sample then shows the typed
// text, and the other defaults stay named.
void MainWindowTest::sample_line_names_the_empty_input() {
    QFETCH(QString, input);
    QFETCH(QString, clip_type);
    QFETCH(QString, hint);
    QFETCH(QString, typed);
    MainWindow window;
    peer(window).clip_type_combo->setCurrentText(clip_type);
    QLabel* sample = peer(window).naming_convention->sample_label();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(sample);
    QVERIFY(iface);
    // The description holds one hint per line, so the whole line is compared and a hint buried in
    // a longer one does not count.
    QVERIFY2(iface->text(QAccessible::Description).split('\n').contains(hint),
             qPrintable(iface->text(QAccessible::Description)));
    QCOMPARE(sample->toolTip(), iface->text(QAccessible::Description));
    const int hints_before = int(sample->toolTip().split('\n').size());

    const QMap<QString, QLineEdit*> edits = {{"project_name", peer(window).project_name},
                                             {"export_version", peer(window).export_version},
                                             {"language_input", peer(window).language_input},
                                             {"season_input", peer(window).season_input}};
    // A name missing from the map gives a null pointer, and the check below stops the test there.
    QLineEdit* edit = edits.value(input);
    QVERIFY(edit);
    // Real key presses are sent, so the input's signals for user edits are emitted too, which
    // setText() would not do.
    QTest::keyClicks(edit, typed);
    QVERIFY(!iface->text(QAccessible::Description).contains(hint));
    QVERIFY(!sample->toolTip().contains(hint));
    // Exactly one hint must go. Empty parts are skipped because splitting an empty text still
    // gives one part: if the only hint goes, the count has to be 0 and not 1.
    QCOMPARE(int(sample->toolTip().split('\n', Qt::SkipEmptyParts).size()), hints_before - 1);
    QVERIFY(test::shown_text(sample).startsWith(QStringLiteral("Preview: ")));
    QVERIFY(test::shown_text(sample).contains(typed));
    QCOMPARE(test::accessible_name(sample), test::shown_text(sample));
}

// Through the window's life (start, a preview with its warnings, a changed setting, Pro Tools
// gone), every label that shows a text is read out as that text: the status line, the format
// preview under the chips, the preview's warnings and names. Every check box and toggle (Today,
// an iterator's Reset/Track, the rows' skip toggles) does through its accessible toggle action
// what a click does.
void MainWindowTest::labels_read_out_as_shown_and_toggles_act_as_clicks() {
    QTemporaryDir dir;
    // Two clips of one name: the warning about source names shows, with the clip's name in it.
    const QString session = test::write_session(dir.path(), {{"Dx", {{"Line & Take"}, {"Line & Take"}}}});
    auto server = std::make_unique<StandinServer>();
    server->start(session.toStdString());
    point_at(server->address());

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(peer(window).pt_connected());
    QCOMPARE(test::accessible_name(peer(window)._pt_status_lbl), QString("Connected to Pro Tools"));
    QVERIFY(test::accessible_name(peer(window).naming_convention->sample_label()).startsWith("Preview: "));
    // A sweep over labels proves nothing if it finds none, so a minimum count comes first. The
    // sweep returns the labels whose accessible name differs from their text, and a failure prints
    // them.
    QVERIFY(test::text_label_count(&window) >= 20);
    QCOMPARE(test::labels_named_otherwise(&window), QStringList());

    // Adds an iterator so that its Reset/Track toggle is among the controls tested further down.
    peer(window).add_iterator_field();
    peer(window).preview_btn->click();
    QVERIFY(peer(window).right_panel->isVisible());
    PreviewPanel* panel = peer(window).preview_panel;
    QVERIFY(peer(panel).dupe_original_warning_label->isVisible());
    // The ampersand is the awkward case: Qt can take it for a shortcut mark, and a name that
    // dropped it would no longer match what is shown.
    QVERIFY(peer(panel).dupe_original_warning_label->text().contains("Line & Take"));
    QCOMPARE(test::accessible_name(peer(panel).dupe_original_warning_label),
             peer(panel).dupe_original_warning_label->text());
    QCOMPARE(test::labels_named_otherwise(&window), QStringList());

    peer(window).project_name->setText("Fjord");  // the preview goes stale
    QVERIFY(peer(panel).warning_label->isVisible());
    QCOMPARE(test::accessible_name(peer(panel).warning_label),
             QString("Settings changed — click Generate Preview to update"));
    QCOMPARE(test::labels_named_otherwise(&window), QStringList());

    QList<QAbstractButton*> checkables;
    // Hidden and disabled controls are left out, since a click would do nothing to them and the
    // comparison would have no meaning.
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (b->isCheckable() && b->isVisibleTo(&window) && b->isEnabled()) checkables << b;
    QVERIFY2(checkables.size() >= 4, "Today, Reset/Track and two skip toggles");
    // Returns the controls whose accessible toggle had a different effect from a click, so an
    // empty list is the pass.
    QCOMPARE(test::toggles_unlike_clicks(&window, checkables), QStringList());
    // The Today box through assistive technology frees the date button, as a click does.
    QVERIFY(test::toggle_by_accessibility(peer(window).use_today));
    QVERIFY(peer(window).date_btn->isEnabled());
    // Toggling a second time puts Today back, which disables the date button again and shows that
    // the action works in both directions.
    QVERIFY(test::toggle_by_accessibility(peer(window).use_today));
    QVERIFY(!peer(window).date_btn->isEnabled());

    server->stop();
    peer(window).try_connect();
    QCOMPARE(test::accessible_name(peer(window)._pt_status_lbl), QString("Waiting for Pro Tools..."));
    QCOMPARE(test::labels_named_otherwise(&window), QStringList());
}

// The progress window of a rename reads out its count line and the clip in flight as they show.
void MainWindowTest::rename_progress_reads_out_as_shown() {
    BatchProgressDialog dialog(
        nullptr, "Renaming Clips",
        [](std::size_t i, std::size_t n) { return QString("Renaming clip %1 of %2…").arg(i).arg(n); }, 3);
    // The labels are swept before the first progress report as well, when no clip name has been
    // given yet.
    QCOMPARE(test::labels_named_otherwise(&dialog), QStringList());
    dialog.show_progress(2, 3, "Line & Take");
    // The count line is the first label among the dialog's children, so its place there matters to
    // this check.
    QCOMPARE(test::accessible_name(dialog.findChildren<QLabel*>()[0]), QString("Renaming clip 2 of 3…"));
    // The two labels are the count line and the clip name, so the sweep below is known to cover
    // both.
    QCOMPARE(test::text_label_count(&dialog), 2);
    QCOMPARE(test::labels_named_otherwise(&dialog), QStringList());
}

// Supplies main() with the application object that widgets need and runs the slots in the order
// they are declared.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
