// What the report tests and benchmarks reach inside LoudnessReportDialog: what it measured and
// shows, the worker's three slots a test calls as the worker would, and its widgets. The members
// are references to the dialog's own: peer(dialog).save_btn->isEnabled().
#pragma once

#include "velmor/report/loudness_report_dialog.h"

namespace velmor {

struct LoudnessReportDialogPeer {
    explicit LoudnessReportDialogPeer(LoudnessReportDialog& dialog) : d(dialog) {}
    LoudnessReportDialog& d;

    // State.
    const QList<LoudnessResult>& results() const { return d.results(); }
    const QString& session_name() const { return d.session_name(); }
    const std::optional<SessionHeader>& session_meta() const { return d.session_meta(); }
    const std::vector<ColumnDef>& columns() const { return d.columns(); }
    const std::vector<DeliveryStandard>& standards() const { return d.standards(); }
    bool worker_running() const { return d.worker_running(); }
    static constexpr int STOP_WAIT_MS = LoudnessReportDialog::STOP_WAIT_MS;
    static constexpr int LAST_WAIT_MS = LoudnessReportDialog::LAST_WAIT_MS;

    // The worker's signals.
    void _on_progress(int current, int total) { d._on_progress(current, total); }
    void _on_worker_error(const QString& message) { d._on_worker_error(message); }
    void _on_finished(const QList<LoudnessResult>& results) { d._on_finished(results); }

    // Widgets.
    decltype(LoudnessReportDialog::status_label)& status_label = d.status_label;
    decltype(LoudnessReportDialog::progress_bar)& progress_bar = d.progress_bar;
    decltype(LoudnessReportDialog::results_table)& results_table = d.results_table;
    decltype(LoudnessReportDialog::limits_label)& limits_label = d.limits_label;
    decltype(LoudnessReportDialog::csv_btn)& csv_btn = d.csv_btn;
    decltype(LoudnessReportDialog::save_btn)& save_btn = d.save_btn;
    decltype(LoudnessReportDialog::close_btn)& close_btn = d.close_btn;
};

inline LoudnessReportDialogPeer peer(LoudnessReportDialog& dialog) {
    return LoudnessReportDialogPeer(dialog);
}
// Helpers that only read take the dialog const; the peer reads it all the same.
inline LoudnessReportDialogPeer peer(const LoudnessReportDialog& dialog) {
    return LoudnessReportDialogPeer(const_cast<LoudnessReportDialog&>(dialog));
}

}  // namespace velmor
