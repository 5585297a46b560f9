// The sort dialog's construction and layout, closing, and the session scan it runs.
#include "velmor/sort/sort_dialog.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <exception>

#include "diagnostics_log/diagnostics_log.h"
#include "velmor/naming/edl_export.h"
#include "velmor/sort/folder_tree.h"
#include "velmor/widgets/fit_to_screen.h"
#include "velmor/widgets/flow_layout.h"

namespace velmor {

namespace {

// Small grey caption used above each area of the dialog. The parent owns the label, so callers
// need not keep the pointer.
QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #888; font-size: 11px; font-weight: bold;"));
    return label;
}

QLabel* hint(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #999; font-size: 11px;"));
    // Wrapping lets long hints fit the narrow left column; a caller that wants a single line turns
    // it off again.
    label->setWordWrap(true);
    return label;
}

// The selector limits the border to the scroll area, so the widgets inside it do not each get a
// frame.
const char BOX_STYLE[] = "QScrollArea { border: 1px solid #3a3a3a; border-radius: 4px; }";

// "3.27", "12.0": the seconds as stored, at most two decimals, at least one.
QString seconds_text(double seconds) {
    // Two decimals first, then trailing zeros go until one digit is left after the point: 12
    // becomes "12.00", loses one zero and stops at "12.0"; 3.5 becomes "3.50", then "3.5".
    QString text = QString::number(seconds, 'f', 2);
    while (text.endsWith('0') && !text.endsWith(".0")) text.chop(1);
    return text;
}

}  // namespace

// Shared look of the destination and template labels: brighter text once a path is chosen, grey
// while the label shows a placeholder.
QString path_label_style(bool chosen) {
    return QStringLiteral(
               "QLabel { color: %1; font-size: 11px; background: #252525; border: 1px solid #3a3a3a; "
               "border-radius: 4px; padding: 4px 6px; }")
        .arg(chosen ? QStringLiteral("#d4d4d4") : QStringLiteral("#888"));
}

SortToFoldersDialog::SortToFoldersDialog(ProToolsLink link, InputsSource inputs, QWidget* parent)
    : QDialog(parent), _link(std::move(link)), _inputs(std::move(inputs)) {
    // ScanResult crosses threads in a queued signal, which needs the type registered before the
    // first scan is connected.
    qRegisterMetaType<velmor::ScanResult>();
    setWindowTitle(QStringLiteral("Sort Files to Folders"));
    resize(960, 900);
    // Must follow resize, since it adjusts the size just asked for to the screen.
    fit_to_screen(this);
    setModal(true);
    _build_ui();
    _on_mode_changed();
    // Comes last because the scan disables controls and writes the status line, so every widget
    // must exist. When Pro Tools is not connected, the failure is handled within this very call.
    _start_session_scan();
}

SortToFoldersDialog::~SortToFoldersDialog() {
    // Set before the scan is parked, so that a scan result still to be handled is dropped by
    // _on_scan_done.
    _closed = true;
    _park_scan();
    // The dialog is not closed while files move; should it be destroyed all the same (the
    // program torn down), the copy or move in hand finishes rather than being cut half-way.
    if (QThread* thread = _transfer_thread.thread()) thread->wait();
}

// Builds the two sides first, since _place_columns needs both, then the bottom row. The
// connections come last because they use the pointers that all the earlier steps fill in.
void SortToFoldersDialog::_build_ui() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(8);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(splitter, 1);
    QWidget* left = _build_left_column(splitter);
    QSplitter* right = _build_right_side(splitter);
    _place_columns(splitter, left, right);
    outer->addLayout(_build_bottom_row());
    _connect_controls();
}

// The levels, the palette of elements, the destination root and the folder template.
QWidget* SortToFoldersDialog::_build_left_column(QSplitter* splitter) {
    // The limits of 260 and 320 set here are read again by _place_columns to size the scroll area
    // around this column, so changing them here carries over.
    auto* left = new QWidget(splitter);
    left->setMinimumWidth(260);
    left->setMaximumWidth(320);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(6);

    _add_levels_box(left, left_layout);
    _add_palette_box(left, left_layout);
    left_layout->addSpacing(6);
    _add_destination_row(left, left_layout);

    auto* separator = new QFrame(left);
    separator->setFrameShape(QFrame::HLine);
    separator->setStyleSheet(QStringLiteral("color: #3a3a3a; background: #3a3a3a;"));
    separator->setFixedHeight(1);
    left_layout->addWidget(separator);

    _add_template_row(left, left_layout);
    left_layout->addStretch();
    return left;
}

void SortToFoldersDialog::_add_levels_box(QWidget* left, QVBoxLayout* left_layout) {
    left_layout->addWidget(heading(QStringLiteral("Folder Levels"), left));
    _levels_scroll = new QScrollArea(left);
    _levels_scroll->setWidgetResizable(true);
    _levels_scroll->setMinimumHeight(320);
    _levels_scroll->setStyleSheet(QString::fromLatin1(BOX_STYLE));
    _levels_scroll->setAccessibleName(QStringLiteral("Folder Levels"));
    auto* levels_content = new QWidget(_levels_scroll);
    auto* levels_outer = new QVBoxLayout(levels_content);
    levels_outer->setContentsMargins(6, 6, 6, 6);
    levels_outer->setSpacing(4);
    _levels_note =
        new QLabel(QStringLiteral("Levels do not apply while a template is loaded"), levels_content);
    _levels_note->setWordWrap(true);
    _levels_note->setStyleSheet(QStringLiteral("color: #cc8844; font-size: 11px;"));
    // Hidden until a template is loaded; it stays in the layout above the rows, so showing it
    // pushes them down.
    _levels_note->hide();
    levels_outer->addWidget(_levels_note);
    _levels_vbox = new QVBoxLayout;
    _levels_vbox->setContentsMargins(0, 0, 0, 0);
    _levels_vbox->setSpacing(4);
    // The trailing stretch keeps the level rows packed at the top. A new row has to be inserted
    // before it; one appended with addWidget would end up below the empty space.
    _levels_vbox->addStretch();
    levels_outer->addLayout(_levels_vbox, 1);
    _levels_scroll->setWidget(levels_content);
    // Spare height goes to the levels: a deep tree of levels shows more rows on a taller screen.
    left_layout->addWidget(_levels_scroll, 1);
    left_layout->addWidget(
        hint(QStringLiteral(
                 "Click an element below to add as a folder level.\nChanging levels resets manual edits."),
             left));
}

void SortToFoldersDialog::_add_palette_box(QWidget* left, QVBoxLayout* left_layout) {
    left_layout->addWidget(heading(QStringLiteral("Available Elements"), left));
    _palette_scroll = new QScrollArea(left);
    _palette_scroll->setWidgetResizable(true);
    // The height is capped so that a long list of elements scrolls inside its box instead of
    // taking room from the levels above.
    _palette_scroll->setMaximumHeight(140);
    _palette_scroll->setStyleSheet(QString::fromLatin1(BOX_STYLE));
    _palette_scroll->setAccessibleName(QStringLiteral("Available Elements"));
    auto* palette_content = new QWidget(_palette_scroll);
    _palette_layout = new FlowLayout(palette_content, 4, 4);
    _palette_layout->setContentsMargins(6, 6, 6, 6);
    _palette_scroll->setWidget(palette_content);
    left_layout->addWidget(_palette_scroll);
    // Has to run after _palette_layout exists, since that is the layout the elements go into.
    _populate_palette();
}

// The path labels say what is chosen (their text is what a screen reader reads); the
// heading above each is its caption.
void SortToFoldersDialog::_add_destination_row(QWidget* left, QVBoxLayout* left_layout) {
    QLabel* dest_heading = heading(QStringLiteral("Destination Root"), left);
    left_layout->addWidget(dest_heading);
    auto* dest_row = new QHBoxLayout;
    _dest_display = new QLabel(QStringLiteral("(not set)"), left);
    _dest_display->setWordWrap(true);
    // Grey, to match the "(not set)" placeholder; whoever sets a path has to change the style
    // along with the text.
    _dest_display->setStyleSheet(path_label_style(false));
    dest_heading->setBuddy(_dest_display);
    _pick_btn = new QPushButton(QStringLiteral("Browse…"), left);
    _pick_btn->setAccessibleName(QStringLiteral("Browse for the destination root"));
    dest_row->addWidget(_dest_display, 1);
    dest_row->addWidget(_pick_btn);
    left_layout->addLayout(dest_row);
}

void SortToFoldersDialog::_add_template_row(QWidget* left, QVBoxLayout* left_layout) {
    QLabel* tmpl_heading = heading(QStringLiteral("Folder Template"), left);
    left_layout->addWidget(tmpl_heading);
    left_layout->addWidget(
        hint(QStringLiteral("Load an existing folder to use its subfolder structure as the target "
                            "layout. Drag clips into the folders on the right."),
             left));
    auto* tmpl_row = new QHBoxLayout;
    _tmpl_display = new QLabel(QStringLiteral("(none)"), left);
    _tmpl_display->setWordWrap(true);
    _tmpl_display->setStyleSheet(path_label_style(false));
    tmpl_heading->setBuddy(_tmpl_display);
    _tmpl_browse_btn = new QPushButton(QStringLiteral("Browse…"), left);
    _tmpl_browse_btn->setAccessibleName(QStringLiteral("Browse for a folder template"));
    _tmpl_clear_btn = new QPushButton(QStringLiteral("×"), left);
    _tmpl_clear_btn->setFixedSize(24, 24);
    _tmpl_clear_btn->setFlat(true);
    // There is nothing to clear until a template is loaded. _set_scanning leaves this button out
    // of its list, so a finished scan does not enable it by mistake.
    _tmpl_clear_btn->setEnabled(false);
    _tmpl_clear_btn->setToolTip(QStringLiteral("Clear template — return to chip mode"));
    _tmpl_clear_btn->setAccessibleName(QStringLiteral("Clear template"));
    _tmpl_clear_btn->setStyleSheet(QStringLiteral(
        "QPushButton { color: #cc6666; background: #2d2d2d; border: 1px solid #553333; border-radius: 3px; "
        "font-size: 11px; padding: 0px; }"
        "QPushButton:disabled { color: #7a4d4d; border: 1px solid #4a3535; }"));
    tmpl_row->addWidget(_tmpl_display, 1);
    tmpl_row->addWidget(_tmpl_browse_btn);
    tmpl_row->addWidget(_tmpl_clear_btn);
    left_layout->addLayout(tmpl_row);
}

// The tree above, the unsorted files below.
QSplitter* SortToFoldersDialog::_build_right_side(QSplitter* splitter) {
    auto* right = new QSplitter(Qt::Vertical, splitter);
    auto* upper = new QWidget(right);
    auto* upper_layout = new QVBoxLayout(upper);
    upper_layout->setContentsMargins(0, 0, 0, 0);
    upper_layout->setSpacing(4);
    auto* header_row = new QHBoxLayout;
    header_row->addWidget(heading(QStringLiteral("Destination"), upper));
    header_row->addStretch();
    QLabel* header_hint = hint(QStringLiteral("drag clips in  ·  right-click folder for options"), upper);
    // hint() turns wrapping on; undone here so the text stays on one line beside the heading.
    header_hint->setWordWrap(false);
    header_row->addWidget(header_hint);
    upper_layout->addLayout(header_row);
    _tree = new FolderTree(upper);
    upper_layout->addWidget(_tree, 1);

    auto* lower = new QWidget(right);
    auto* lower_layout = new QVBoxLayout(lower);
    lower_layout->setContentsMargins(0, 0, 0, 0);
    lower_layout->setSpacing(4);
    lower_layout->addWidget(heading(QStringLiteral("Unsorted Clips"), lower));
    _unassigned = new UnassignedPanel(lower);
    lower_layout->addWidget(_unassigned, 1);
    right->addWidget(upper);
    right->addWidget(lower);
    // The splitter treats these as proportions and scales them to its real height, so the tree
    // gets about five parts to the panel's two.
    right->setSizes({500, 200});
    return right;
}

// The left column scrolls on a screen too short for it (its levels area alone asks for 320 px),
// so that the dialog fits the screen with its bottom row in view.
void SortToFoldersDialog::_place_columns(QSplitter* splitter, QWidget* left, QSplitter* right) {
    // `left` was created as a child of the splitter; setWidget below moves it into this scroll
    // area, which takes its place as the splitter's left pane.
    auto* left_scroll = new QScrollArea(splitter);
    left_scroll->setObjectName(QStringLiteral("left_column_scroll"));
    left_scroll->setWidgetResizable(true);
    left_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    left_scroll->setFrameShape(QFrame::NoFrame);
    left_scroll->setWidget(left);
    // The horizontal bar is off, so anything too wide would be cut. Adding the vertical bar's
    // width to both limits keeps the full 260 to 320 px for the column when that bar appears.
    const int bar_w = left_scroll->verticalScrollBar()->sizeHint().width();
    left_scroll->setMinimumWidth(left->minimumWidth() + bar_w);
    left_scroll->setMaximumWidth(left->maximumWidth() + bar_w);
    // Both widgets already belong to the splitter through their parent; adding them again moves
    // them and fixes the order as scroll area, then right side. The stretch factors and sizes
    // below rely on these indexes 0 and 1.
    splitter->addWidget(left_scroll);
    splitter->addWidget(right);
    // Extra window width goes to the tree side; the left column keeps its size.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The left column starts at its widest, so that the level rows of a deep folder tree fit.
    splitter->setSizes({left->maximumWidth(), width() - left->maximumWidth()});
}

// The status line, the Copy/Move choice and the buttons.
QHBoxLayout* SortToFoldersDialog::_build_bottom_row() {
    auto* bottom = new QHBoxLayout;
    _status_lbl = new QLabel(QString(), this);
    _status_lbl->setStyleSheet(QStringLiteral("color: #888; font-size: 11px;"));
    bottom->addWidget(_status_lbl, 1);
    _copy_radio = new QRadioButton(QStringLiteral("Copy"), this);
    _copy_radio->setToolTip(
        QStringLiteral("Copy files to the destination. The Pro Tools session is not touched."));
    _move_radio = new QRadioButton(QStringLiteral("Move"), this);
    _move_radio->setToolTip(QStringLiteral(
        "Move files. Pro Tools saves, closes, and reopens the session; you relink the media once."));
    // Neither radio is checked here, so the user has to choose before a transfer. The text and the
    // disabled state of _move_btn below match that starting state.
    _mode_group = new QButtonGroup(this);
    _mode_group->setExclusive(true);
    _mode_group->addButton(_copy_radio);
    _mode_group->addButton(_move_radio);
    bottom->addWidget(_copy_radio);
    bottom->addWidget(_move_radio);
    _rescan_btn = new QPushButton(QStringLiteral("Rescan"), this);
    _rescan_btn->setToolTip(
        QStringLiteral("Re-read the Pro Tools session (e.g. after changing which tracks are selected)."));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would press them.
    // It is turned off for all three buttons of this row, so a stray Enter neither cancels,
    // rescans nor starts a transfer.
    cancel->setAutoDefault(false);
    _rescan_btn->setAutoDefault(false);
    _move_btn = new QPushButton(QStringLiteral("Choose Copy or Move"), this);
    _move_btn->setEnabled(false);
    _move_btn->setAutoDefault(false);
    bottom->addWidget(_rescan_btn);
    bottom->addWidget(cancel);
    bottom->addWidget(_move_btn);
    // reject ends in done(), so Cancel is refused during a transfer just like the other ways of
    // closing.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return bottom;
}

// Edits in either list lead to the same handler, because a drag between them changes both. The
// interaction_ended signals drain the steps that _when_idle held back.
void SortToFoldersDialog::_connect_controls() {
    connect(_tree, &FolderTree::changed, this, &SortToFoldersDialog::_on_tree_changed);
    connect(_unassigned, &UnassignedPanel::changed, this, &SortToFoldersDialog::_on_tree_changed);
    connect(_tree, &FolderTree::interaction_ended, this, &SortToFoldersDialog::_run_deferred);
    connect(_unassigned, &UnassignedPanel::interaction_ended, this, &SortToFoldersDialog::_run_deferred);
    connect(_pick_btn, &QPushButton::clicked, this, &SortToFoldersDialog::_pick_dest);
    connect(_tmpl_browse_btn, &QPushButton::clicked, this, &SortToFoldersDialog::_load_template);
    connect(_tmpl_clear_btn, &QPushButton::clicked, this, &SortToFoldersDialog::_clear_template);
    // Toggled, not clicked: assistive technology checks a radio through its toggle action.
    connect(_mode_group, &QButtonGroup::buttonToggled, this, [this] { _on_mode_changed(); });
    // Safe against a second scan starting over the first, as _set_scanning keeps this button
    // disabled while one runs.
    connect(_rescan_btn, &QPushButton::clicked, this, &SortToFoldersDialog::_rescan);
    connect(_move_btn, &QPushButton::clicked, this, &SortToFoldersDialog::_do_transfer);
}

// Replaces the label's whole style sheet, so the font size has to be repeated with each colour.
void SortToFoldersDialog::_set_status(const QString& text, const char* color) {
    _status_lbl->setText(text);
    _status_lbl->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(QLatin1String(color)));
}

void SortToFoldersDialog::done(int result) {
    // While files are moving nothing closes the dialog (Escape, Cancel, the window's close button
    // all end here); the transfer's own end closes it with acceptance.
    if (transferring()) return;
    // From here on a late scan result is ignored, even one already waiting in _deferred.
    _closed = true;
    _park_scan();
    QDialog::done(result);
}

void SortToFoldersDialog::_park_scan() {
    // A scan still in a Pro Tools call keeps running on its own thread and ends there; the
    // connection to this dialog goes with the dialog, so its result reaches nothing.
    if (!_scan_thread.running()) return;
    // Read before stop is called, so the signal names the thread that ran the scan whatever stop
    // does to the holder.
    QThread* thread = _scan_thread.thread();
    // Zero means no waiting: the GUI does not hang on a slow Pro Tools call. If the thread has not
    // ended, the signal hands it to whoever listens, since it outlives this dialog's interest in
    // it.
    if (!_scan_thread.stop(0)) emit scan_left_running(thread);
}

bool SortToFoldersDialog::busy() const {
    // True while what the lists show may still change: a scan, a walk of the destination, a
    // template chosen but not yet listed, or steps waiting for a drag, menu or prompt to close.
    return _scanning || _dest_walk || (!_template_root.isEmpty() && !_template_listing) || !_deferred.empty();
}

// Runs `step` at once, or queues it while a drag, menu or prompt holds tree items that the step
// might delete. Steps that rebuild the lists from outside the user's own action should come
// through here.
void SortToFoldersDialog::_when_idle(std::function<void()> step) {
    // A non-empty queue also defers, which keeps the order of arrival. If A and C wait and A, once
    // running, submits B, then B goes behind C instead of overtaking it.
    if (_tree->interacting() || _unassigned->interacting() || !_deferred.empty()) {
        _deferred.push_back(std::move(step));
        return;
    }
    step();
}

void SortToFoldersDialog::_run_deferred() {
    // The conditions are tested again before each step, because a step can open an event loop in
    // which the user starts a new drag or menu. The rest then waits for the next
    // interaction_ended.
    while (!_deferred.empty() && !_tree->interacting() && !_unassigned->interacting()) {
        // Taken off the queue before it runs, so a nested call to _run_deferred from within the
        // step cannot run the same step twice.
        std::function<void()> step = std::move(_deferred.front());
        _deferred.pop_front();
        step();
    }
}

// Scan.

void SortToFoldersDialog::_start_session_scan() {
    _set_scanning(true);
    // The link's functions may be empty, so ensure_connected is tested before it is called. The
    // result's fields are clip data, resolved map, statistics and error, in that order.
    if (!_link.ensure_connected || !_link.ensure_connected()) {
        _on_scan_done({{}, {}, std::nullopt, "Pro Tools is not connected."});
        return;
    }
    std::unique_ptr<PrivateExportFile> export_file;
    try {
        // Created on the GUI thread, before there is a worker, so a failure to make the file is
        // reported like any other scan error and no thread is started.
        export_file = std::make_unique<PrivateExportFile>(SESSION_INFO_SORT_FILE_NAME, "sort");
    } catch (const std::exception& e) {
        _on_scan_done({{}, {}, std::nullopt, std::string("EDL export failed: ") + e.what()});
        return;
    }
    auto* worker = new SessionScanWorker(_link.current_client(), std::move(export_file));
    // The dialog is the context object and the connection is queued, so the handler runs on the
    // GUI thread and vanishes with the dialog. The inner lambda copies the result, because the
    // reference is gone by the time a deferred step runs.
    connect(
        worker, &SessionScanWorker::finished, this,
        [this](const ScanResult& result) { _when_idle([this, result] { _on_scan_done(result); }); },
        Qt::QueuedConnection);
    // Ends the thread's event loop once the result is out; without it the thread would go on
    // running after the scan. It needs no dialog, so it also works for a scan left behind.
    connect(worker, &SessionScanWorker::finished, worker, [worker] { worker->thread()->quit(); });
    // Started only after both connections are made, so the single finished signal cannot be
    // missed.
    _scan_thread.start(worker, &SessionScanWorker::run);
}

// Takes over a scan's outcome, good or bad: stores it, logs it, unlocks the controls, rebuilds the
// tree and reports an error last. Failures found before a worker exists come here directly.
void SortToFoldersDialog::_on_scan_done(const ScanResult& result) {
    if (_closed) return;
    // Stored on failure as well: when only the second half of the scan failed, the parsed clips
    // are kept while the resolved map is empty.
    _clip_data = result.clip_data;
    _resolve_cache = result.resolved;
    _resolve_error = result.error;
    _scan_stats = result.stats;
    // Statistics are present only when the enumeration finished, so a failed scan writes no
    // summary line.
    if (_scan_stats) {
        log(QStringLiteral("Sort-to-folders scan: %1 timeline files, %2 clips, %3 matched in %4s")
                .arg(_scan_stats->files)
                .arg(_scan_stats->clips)
                .arg(_scan_stats->matched)
                .arg(seconds_text(_scan_stats->seconds)),
            "info");
    }
    if (!_resolve_error.empty()) {
        log("Sort-to-folders session scan failed: " + _resolve_error, "error");
        try {
            // Any scan error marks the link as disconnected. The callback is optional, and an
            // exception from it is swallowed so that the controls are still unlocked below.
            if (_link.set_connected) _link.set_connected(false);
        } catch (...) {
        }
    }
    _set_scanning(false);
    // A loaded template decides the folders, so its tree is filled again; otherwise the tree is
    // built from the levels.
    if (!_template_root.isEmpty())
        _populate_template_tree();
    else
        _refresh_preview();
    // Last, so the failure text is the final status written here and the tree is already rebuilt
    // when the message box blocks.
    _maybe_report_scan_error();
}

void SortToFoldersDialog::_set_scanning(bool on) {
    // Set before the calls below, since busy() reads it.
    _scanning = on;
    // The list type is spelled out because the pointers have different classes and could not be
    // deduced as one type. _move_btn is missing on purpose: _update_move_btn decides its state.
    for (QWidget* widget : std::initializer_list<QWidget*>{_levels_scroll, _pick_btn, _tmpl_browse_btn,
                                                           _rescan_btn, _copy_radio, _move_radio})
        widget->setEnabled(!on);
    _show_levels_apply();
    // Only the start writes a status. When scanning ends, the old text stays until a later step
    // replaces it.
    if (on) _set_status(QStringLiteral("Scanning session files…"), "#cc8844");
    _update_move_btn();
}

// Forgets the previous scan before starting anew, while the destination, the template and the copy
// or move choice stay as they are.
void SortToFoldersDialog::_rescan() {
    _resolve_cache.reset();
    _resolve_error.clear();
    // Lets a new failure show its message box again, even if the previous scan's failure was
    // already shown.
    _resolve_error_shown = false;
    _clip_data.clear();
    _start_session_scan();
}

void SortToFoldersDialog::_maybe_report_scan_error() {
    // The status line is renewed on each call, but the box appears once per scan, so this may be
    // called repeatedly while the error stands.
    if (_resolve_error.empty()) return;
    _set_status(QStringLiteral("Session scan failed — see Diagnostics Log"), "#cc5555");
    if (_resolve_error_shown) return;
    // Set before the box opens, because the box runs its own event loop and a call arriving
    // meanwhile would otherwise open a second one.
    _resolve_error_shown = true;
    QMessageBox::warning(this, QStringLiteral("Session Scan Failed"),
                         QStringLiteral("Could not read session media from Pro Tools:\n\n") +
                             QString::fromStdString(_resolve_error) +
                             QStringLiteral("\n\nCheck that Pro Tools is connected with a session open, then "
                                            "click Rescan."));
}

}  // namespace velmor
