// SortToFoldersDialog: the window of the sort. The user builds folder levels from naming elements
// or loads a template folder, picks a destination root, checks and edits the proposed tree, places
// the unsorted files by hand and chooses Copy or Move.
//
// Opening it starts a session scan on a worker thread (SessionScanWorker); the template and
// destination folders are read on a pool thread once per chosen root and kept for every rebuild.
// Results that arrive while a drag, the folder menu or a folder-name prompt is open wait until it
// closes, so nothing deletes the items those hold. Closing the dialog while a scan runs leaves
// the scan to end on its own thread; its result is dropped.
//
// The dialog holds a ProToolsLink and a way to read the naming inputs instead of the window.
#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clip_table.h"
#include "common/worker_thread.h"
#include "ptsl_client/media_resolution.h"
#include "velmor/actions/pro_tools_link.h"
#include "velmor/naming/naming_inputs.h"
#include "velmor/sort/file_operations.h"
#include "velmor/sort/folder_walk.h"
#include "velmor/sort/session_scan_worker.h"
#include "velmor/sort/sort_plan.h"

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSplitter;
class QVBoxLayout;

namespace velmor {

class FlowLayout;
class FolderTree;
class TransferProgressDialog;
class UnassignedPanel;

// The look of the destination and template labels: dim while unset, bright once chosen.
QString path_label_style(bool chosen);

class SortToFoldersDialog : public QDialog {
    Q_OBJECT
public:
    using InputsSource = std::function<NamingInputs()>;

    // Builds the window and starts the first scan; with Pro Tools not connected the failure box
    // shows before the constructor returns.
    SortToFoldersDialog(ProToolsLink link, InputsSource inputs, QWidget* parent = nullptr);
    ~SortToFoldersDialog() override;

private:
    // Tests reach the steps, state and widgets below through it (tests/support/sort_dialog_peer.h).
    friend struct SortToFoldersDialogPeer;

    // Scan (GUI thread).
    void _start_session_scan();
    void _on_scan_done(const ScanResult& result);
    void _set_scanning(bool on);
    void _rescan();
    void _maybe_report_scan_error();

    // Levels, palette, plan and preview.
    void _populate_palette();
    void _add_level(const std::string& element_id);
    void _remove_level(const std::string& element_id);
    void _move_level(const std::string& element_id, int direction);
    void _rebuild_level_rows();
    // Under the last level of each run of two or more levels that make one folder name, a line
    // saying so ("Track + OV/DUB → one folder"); no line for the others. Empty: no lines.
    void _show_level_joins(const std::vector<LevelRun>& runs);
    // In template mode the levels do not apply: the levels area says so, and its rows and the
    // palette are off; in level mode they are on (the palette not while a scan runs).
    void _show_levels_apply();
    void _pick_dest();
    void _load_template();
    void _populate_template_tree();
    void _clear_template();
    const ResolvedMap& _resolve_files() const;
    void _refresh_preview();
    void _refresh_preview_impl();
    void _overlay_existing_dest();
    void _try_auto_assign_unassigned();

    // Transfer button and status line.
    void _on_tree_changed();
    void _on_mode_changed();
    void _update_move_btn();
    // The transfer button's action (sort_dialog_transfer.cpp): the room check, the conflict
    // question, the confirmation, for a move Pro Tools' save and close, then the worker behind a
    // progress window. Once the worker has started the dialog cannot be closed until it ends;
    // then it reopens the session (move), reports and closes with acceptance.
    void _do_transfer();
    void _on_transfer_progress(int done, int total, const QString& filename);
    void _on_transfer_done(const QStringList& errors, const QStringList& skipped);
    // True from the worker's start until the report has been shown.
    bool transferring() const { return _transfer_total >= 0; }

    // Sets the destination (and, for a template, the template) root as a choice in the folder
    // chooser would; the choosers call these.
    void set_dest_root(const QString& path);
    void set_template_root(const QString& path);

    // True while a scan or a folder walk has not delivered its result yet.
    bool busy() const;

    // State.
    std::vector<std::string> _levels;
    QString _dest_root;
    QString _template_root;
    ClipData _clip_data;
    std::optional<ResolvedMap> _resolve_cache;
    std::string _resolve_error;
    bool _resolve_error_shown = false;
    std::optional<ScanStatistics> _scan_stats;
    bool _scanning = false;
    bool _closed = false;
    std::optional<QString> _mode;  // "copy" or "move"
    QString _session_ptx;          // the session file, fetched before a move; "" for a copy
    // The file system the checks and the transfer work on (tests give one that fails or waits).
    std::shared_ptr<FileOperations> _file_ops = std::make_shared<SystemFileOperations>();

    QScrollArea* _levels_scroll = nullptr;
    QVBoxLayout* _levels_vbox = nullptr;
    QLabel* _levels_note = nullptr;  // "Levels do not apply …", shown in template mode
    // One per level, top to bottom: the row, its depth marker, and the line below it that says
    // when the level ends a run of levels joined into one folder name.
    struct LevelRow {
        QWidget* row;
        QLabel* marker;
        QLabel* join;
    };
    std::vector<LevelRow> _level_rows;
    QScrollArea* _palette_scroll = nullptr;
    FlowLayout* _palette_layout = nullptr;
    QLabel* _dest_display = nullptr;
    QPushButton* _pick_btn = nullptr;
    QLabel* _tmpl_display = nullptr;
    QPushButton* _tmpl_browse_btn = nullptr;
    QPushButton* _tmpl_clear_btn = nullptr;
    FolderTree* _tree = nullptr;
    UnassignedPanel* _unassigned = nullptr;
    QLabel* _status_lbl = nullptr;
    QRadioButton* _copy_radio = nullptr;
    QRadioButton* _move_radio = nullptr;
    QButtonGroup* _mode_group = nullptr;
    QPushButton* _rescan_btn = nullptr;
    QPushButton* _move_btn = nullptr;

signals:
    // Closing left a scan in a Pro Tools call: it ends on `thread`, which then deletes itself.
    void scan_left_running(QThread* thread);

public slots:
    void done(int result) override;

private:
    void _build_ui();
    QWidget* _build_left_column(QSplitter* splitter);
    void _add_levels_box(QWidget* left, QVBoxLayout* left_layout);
    void _add_palette_box(QWidget* left, QVBoxLayout* left_layout);
    void _add_destination_row(QWidget* left, QVBoxLayout* left_layout);
    void _add_template_row(QWidget* left, QVBoxLayout* left_layout);
    QSplitter* _build_right_side(QSplitter* splitter);
    void _place_columns(QSplitter* splitter, QWidget* left, QSplitter* right);
    QHBoxLayout* _build_bottom_row();
    void _connect_controls();
    void _set_status(const QString& text, const char* color);
    // Reads `root` on a pool thread; _on_listing takes what it found.
    void _start_walk(const QString& root);
    void _on_listing(const FolderListing& listing, bool of_destination);
    // Runs `step` now, or once no drag, menu or prompt of the tree or panel is open any more.
    void _when_idle(std::function<void()> step);
    void _run_deferred();
    void _fill_unsorted(const std::vector<const ClipFiles*>& groups);
    // Takes what the overlay of a destination added out of the tree again: its existing files,
    // the folders it made that hold nothing of the user's, and the blue colour.
    void _clear_overlay();
    void _park_scan();
    // The Pro Tools steps before a move; false (with the log line and box shown) on a failure.
    bool _close_session_for_move();
    void _reopen_session_after_move();
    void _report_transfer(const QStringList& errors, const QStringList& skipped);

    ProToolsLink _link;
    InputsSource _inputs;
    WorkerThread _scan_thread;
    // The walk of the destination root while it runs, and what it found; in template mode the
    // template's folders, read by the walk started when the template was loaded.
    QFutureWatcher<FolderListing>* _dest_walk = nullptr;
    std::optional<FolderListing> _dest_listing;
    std::optional<FolderListing> _template_listing;
    std::deque<std::function<void()>> _deferred;
    // The running transfer: its thread, progress window, file count (-1 when none runs), mode and
    // manifest.
    WorkerThread _transfer_thread;
    TransferProgressDialog* _progress = nullptr;
    int _transfer_total = -1;
    bool _transfer_copy = true;
    QString _manifest_path;
    QString _manifest_error;
};

}  // namespace velmor
