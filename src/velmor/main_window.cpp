// MainWindow's constructor: the frame built in a fixed order (menu, left column, hidden right
// panel, connection supervision, update check), and the close that stops the update thread.
#include "velmor/main_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "velmor/naming/panels/preview_panel.h"
#include "velmor/sort/interrupted_transfer_notice.h"
#include "velmor/sort/sort_feature.h"
#include "velmor/update/update_checker.h"
#include "velmor/widgets/button_look.h"
#include "velmor/widgets/fit_to_screen.h"
#include "velmor/widgets/naming_convention_builder.h"

namespace velmor {

namespace {

// Interval of the connection keep-alive timer, in milliseconds.
constexpr int CONNECT_INTERVAL_MS = 4000;
// Width of the settings column, in pixels; the window is never narrower than MIN_WINDOW_W.
constexpr int LEFT_COLUMN_W = 590;
constexpr int MIN_WINDOW_W = 610;

}  // namespace

MainWindow::MainWindow() {
    setWindowTitle("Velmor");
    setMinimumWidth(MIN_WINDOW_W);
    resize(630, 880);
    fit_to_screen(this);

    _build_menu();

    auto* central = new QWidget(this);
    auto* root = new QHBoxLayout(central);
    root->setSpacing(0);
    root->setContentsMargins(0, 0, 0, 0);

    left_column = new QWidget(central);
    left_column->setFixedWidth(LEFT_COLUMN_W);
    auto* left = new QVBoxLayout(left_column);
    left->setSpacing(8);
    left->setContentsMargins(20, 20, 10, 20);

    left->addWidget(_build_header());
    left->addWidget(_build_update_banner());
    left->addWidget(_build_project_group());
    left->addWidget(_build_groups_row());
    left->addWidget(_build_fields_section());
    QTimer::singleShot(0, this, &MainWindow::_capture_base_height);
    left->addWidget(_build_presets_row());

    naming_convention = new NamingConventionBuilder(left_column);
    left->addWidget(naming_convention);

    preview_btn = new QPushButton("Generate Preview", left_column);
    loudness_btn = new QPushButton("Loudness Report...", left_column);
    loudness_btn->setStyleSheet(
        with_disabled_look("QPushButton { background: #1a2a1a; color: #66aa66; font-size: 12px;"
                           " border: 1px solid #2a5a2a; border-radius: 6px; padding: 6px; }"));
    sort_btn = new QPushButton("Sort Files to Folders...", left_column);
    sort_btn->setStyleSheet(
        with_disabled_look("QPushButton { background: #1a1a2a; color: #6688cc; font-size: 12px;"
                           " border: 1px solid #2a3a6a; border-radius: 6px; padding: 6px; }"));
    for (QPushButton* button : {preview_btn, loudness_btn, sort_btn}) {
        button->setAccessibleName(button->text());
        left->addWidget(button);
    }

    divider = new QFrame(central);
    divider->setFrameShape(QFrame::VLine);
    divider->setStyleSheet("color: #3a3a3a;");
    divider->hide();

    root->addWidget(left_column);
    root->addWidget(divider);
    root->addWidget(_build_right_panel());
    setCentralWidget(central);
    connect(preview_btn, &QPushButton::clicked, preview_panel, &PreviewPanel::generate_preview);
    connect(loudness_btn, &QPushButton::clicked, this, &MainWindow::open_loudness_report);
    // "Sort Files to Folders...": the sort feature opens its dialog modally and guards the
    // window's closing while files move.
    _sort = new SortFeature(
        pro_tools_link(), [this] { return naming_inputs(); }, this);
    connect(sort_btn, &QPushButton::clicked, _sort, &SortFeature::open_dialog);

    _wire_settings();

    connect_timer = new QTimer(this);
    connect_timer->setInterval(CONNECT_INTERVAL_MS);
    connect(connect_timer, &QTimer::timeout, this, &MainWindow::try_connect);
    _pt_connected = false;
    connect_timer->start();
    try_connect();

    initialized = true;
    on_naming_changed();
    presets_row->_refresh_preset_combo();

    _start_update_check();
    // A transfer a killed Velmor left unfinished: recorded and reported once the window is up.
    QTimer::singleShot(0, this, [this] { report_interrupted_transfers(this); });
}

// A window destroyed without being closed must not destroy a running update thread either.
MainWindow::~MainWindow() { _stop_update_check(); }

void MainWindow::_start_update_check() {
    auto* checker = new UpdateChecker();
    connect(checker, &UpdateChecker::update_available, this, &MainWindow::_show_update_banner,
            Qt::QueuedConnection);
    _update_thread.start(checker, &UpdateChecker::check);
}

void MainWindow::_stop_update_check() { _update_thread.stop(UPDATE_THREAD_STOP_WAIT_MS); }

void MainWindow::closeEvent(QCloseEvent* event) {
    _stop_update_check();
    QMainWindow::closeEvent(event);
}

}  // namespace velmor
