// LoudnessReportDialog: the window in which one loudness analysis runs and is shown. The analysis
// starts on a worker thread as soon as the dialog is made; a progress bar follows it, then a
// table with one row per clip whose key values are coloured against the house limits (a line
// under it names them) and with one verdict column per standard judged. "Export CSV…" writes the
// values and verdicts as CSV and "Save PDF Report…" writes the report. Closing the dialog in any
// way cancels the analysis: the running ffmpeg processes are killed and the measuring threads stop
// at their next block. A worker that is still busy after the wait is left to end by itself;
// nothing it sends reaches the dialog.
#pragma once

#include <QDialog>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <optional>
#include <vector>

#include "common/json.h"
#include "common/worker_thread.h"
#include "velmor/loudness/loudness_worker.h"
#include "velmor/naming/edl_header.h"
#include "velmor/report/report_table.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace velmor {

class ReportTableModel;

class LoudnessReportDialog : public QDialog {
    Q_OBJECT

public:
    // Starts the analysis of `clip_file_map` at once. Absent meta or options count as empty.
    LoudnessReportDialog(ClipFileMap clip_file_map, QString session_name,
                         std::optional<SessionHeader> session_meta, std::optional<Json> analysis_opts,
                         QWidget* parent = nullptr);
    ~LoudnessReportDialog() override;

    // Every way of closing passes here: the worker's signals are cut off, the analysis is
    // cancelled and its thread stopped (at most 5 s), then the dialog closes.
    void done(int result) override;

private:
    // Tests reach the widgets, the worker's slots and the state below through it
    // (tests/support/loudness_report_dialog_peer.h).
    friend struct LoudnessReportDialogPeer;

    const QList<LoudnessResult>& results() const { return _results; }
    const QString& session_name() const { return _session_name; }
    const std::optional<SessionHeader>& session_meta() const { return _session_meta; }
    const std::vector<ColumnDef>& columns() const { return _columns; }
    // The standards of the verdict columns and the CSV, as they were when the dialog was made.
    const std::vector<DeliveryStandard>& standards() const { return _standards; }
    // True while the worker thread runs (it idles after the analysis until the dialog closes).
    bool worker_running() const { return _thread.running(); }

    // The worker's three signals arrive here (queued). Once closing has begun they do nothing:
    // signals queued before the disconnection are still delivered.
    void _on_progress(int current, int total);
    void _on_worker_error(const QString& message);
    void _on_finished(const QList<LoudnessResult>& results);

    // Longest waits when closing, in milliseconds: for the cancelled worker, then for a worker
    // still busy after that before it is left to end by itself.
    static constexpr int STOP_WAIT_MS = 4000;
    static constexpr int LAST_WAIT_MS = 1000;

    QLabel* status_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QTableView* results_table = nullptr;
    QLabel* limits_label = nullptr;  // the fixed limits of the table's colours
    QPushButton* csv_btn = nullptr;
    QPushButton* save_btn = nullptr;
    QPushButton* close_btn = nullptr;

    void _build_ui(int clip_count);
    void _start_worker(ClipFileMap clip_file_map);
    void _stop_worker();
    void _size_columns();
    void _fit_to_table();

    // "Save PDF Report…": report settings, file name, the PDF itself.
    void _save_pdf();
    // "Export CSV…": file name, then the CSV of the results.
    void _export_csv();

    // What the analysis was run with, as the PDF report reads it.
    QString _session_name;
    std::optional<SessionHeader> _session_meta;
    AnalysisOptions _analysis_opts;  // parsed once from the record the dialog was given
    QList<LoudnessResult> _results;
    std::vector<DeliveryStandard> _standards;
    std::vector<ColumnDef> _columns;

    ReportTableModel* _model = nullptr;
    WorkerThread _thread;
    LoudnessWorker* _worker = nullptr;  // owned by its thread; valid while _thread runs
    std::vector<QMetaObject::Connection> _worker_connections;
    // Set when closing begins: signals already queued before the disconnection do nothing.
    bool _closing = false;
};

}  // namespace velmor
