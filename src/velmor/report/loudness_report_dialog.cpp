// The report dialog: building it, running the worker, progress, results table, closing.
#include "velmor/report/loudness_report_dialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>

#include "diagnostics_log/diagnostics_log.h"
#include "velmor/actions/failure_box.h"
#include "velmor/report/report_failures.h"
#include "velmor/report/report_table_model.h"
#include "velmor/widgets/button_look.h"
#include "velmor/widgets/fit_to_screen.h"

namespace velmor {

namespace {

const QString TABLE_STYLE = QStringLiteral(
    "QTableView { background: #1e1e1e; alternate-background-color: #252525; color: #d4d4d4;"
    " gridline-color: #333; border: 1px solid #3a3a3a; font-size: 11px; }"
    "QHeaderView::section { background: #2a2a2a; color: #888; border: none;"
    " border-bottom: 1px solid #3a3a3a; padding: 4px 6px; font-size: 11px; }"
    "QTableView::item { padding: 3px 6px; }");

}  // namespace

LoudnessReportDialog::LoudnessReportDialog(ClipFileMap clip_file_map, QString session_name,
                                           std::optional<SessionHeader> session_meta,
                                           std::optional<Json> analysis_opts, QWidget* parent)
    : QDialog(parent),
      _session_name(std::move(session_name)),
      _session_meta(std::move(session_meta)),
      _analysis_opts(analysis_opts ? AnalysisOptions::from_json(*analysis_opts) : AnalysisOptions{}),
      _standards(verdict_standards(_analysis_opts)),
      _columns(active_columns(_analysis_opts, _standards)) {
    _build_ui(int(clip_file_map.size()));
    _start_worker(std::move(clip_file_map));
}

LoudnessReportDialog::~LoudnessReportDialog() {
    // Deleted without being closed (its parent went): stop the analysis all the same.
    if (!_closing) {
        _closing = true;
        _stop_worker();
    }
}

void LoudnessReportDialog::_build_ui(int clip_count) {
    setWindowTitle(QStringLiteral("Loudness Report"));
    setModal(true);
    resize(520, 160);
    fit_to_screen(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    status_label = new QLabel(QStringLiteral("Analysing %1 clip(s)…").arg(clip_count), this);
    status_label->setStyleSheet(QStringLiteral("color: #d4d4d4; font-size: 12px;"));
    layout->addWidget(status_label);

    progress_bar = new QProgressBar(this);
    progress_bar->setRange(0, clip_count);
    progress_bar->setValue(0);
    progress_bar->setAccessibleName(QStringLiteral("Analysis progress"));
    progress_bar->setStyleSheet(
        QStringLiteral("QProgressBar { background: #252525; border: 1px solid #3a3a3a; border-radius: 4px;"
                       " text-align: center; color: #888; }"
                       "QProgressBar::chunk { background: #2a6a9a; border-radius: 3px; }"));
    layout->addWidget(progress_bar);

    _model = new ReportTableModel(_columns, _standards, this);
    results_table = new QTableView(this);
    results_table->setModel(_model);
    results_table->setAccessibleName(QStringLiteral("Loudness results"));
    results_table->verticalHeader()->hide();
    results_table->horizontalHeader()->setStretchLastSection(false);
    results_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    results_table->setAlternatingRowColors(true);
    results_table->setStyleSheet(TABLE_STYLE);
    // Styled now, while nothing waits, rather than when the results arrive.
    results_table->ensurePolished();
    results_table->hide();
    layout->addWidget(results_table);

    // A label that shows a text keeps it as its accessible name.
    limits_label = new QLabel(colour_limits_text(_columns), this);
    limits_label->setWordWrap(true);
    limits_label->setStyleSheet(QStringLiteral("color: #888; font-size: 11px;"));
    limits_label->hide();
    layout->addWidget(limits_label);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    csv_btn = new QPushButton(QStringLiteral("Export CSV…"), this);
    csv_btn->setAccessibleName(csv_btn->text());
    csv_btn->setAutoDefault(false);
    csv_btn->setEnabled(false);
    csv_btn->setStyleSheet(
        QStringLiteral("QPushButton { background: #333; color: #ccc; border: none; border-radius: 4px;"
                       " padding: 6px 18px; font-size: 12px; }"
                       "QPushButton:disabled { background: #2a2a2a; color: #555; }"
                       "QPushButton:hover:enabled { background: #444; }"));
    connect(csv_btn, &QPushButton::clicked, this, &LoudnessReportDialog::_export_csv);
    save_btn = new QPushButton(QStringLiteral("Save PDF Report…"), this);
    save_btn->setAccessibleName(save_btn->text());
    save_btn->setAutoDefault(false);
    save_btn->setEnabled(false);
    save_btn->setStyleSheet(
        QStringLiteral("QPushButton { background: #2a6a2a; color: white; border: none; border-radius: 4px;"
                       " padding: 6px 18px; font-size: 12px; }"
                       "QPushButton:disabled { background: #2a2a2a; color: #555; }"
                       "QPushButton:hover:enabled { background: #3a8a3a; }"));
    connect(save_btn, &QPushButton::clicked, this, &LoudnessReportDialog::_save_pdf);
    close_btn = new QPushButton(QStringLiteral("Close"), this);
    close_btn->setAccessibleName(close_btn->text());
    close_btn->setAutoDefault(false);
    close_btn->setStyleSheet(with_disabled_look(
        QStringLiteral("QPushButton { background: #333; color: #ccc; border: none; border-radius: 4px;"
                       " padding: 6px 18px; font-size: 12px; } QPushButton:hover { background: #444; }")));
    connect(close_btn, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(csv_btn);
    buttons->addWidget(save_btn);
    buttons->addWidget(close_btn);
    layout->addLayout(buttons);
}

void LoudnessReportDialog::_start_worker(ClipFileMap clip_file_map) {
    _worker = new LoudnessWorker(std::move(clip_file_map), _session_meta, _analysis_opts);
    _worker_connections = {
        connect(_worker, &LoudnessWorker::progress, this, &LoudnessReportDialog::_on_progress),
        connect(_worker, &LoudnessWorker::finished, this, &LoudnessReportDialog::_on_finished),
        connect(_worker, &LoudnessWorker::error, this, &LoudnessReportDialog::_on_worker_error),
    };
    _thread.start(_worker, &LoudnessWorker::run);
}

void LoudnessReportDialog::_stop_worker() {
    for (const QMetaObject::Connection& connection : _worker_connections) disconnect(connection);
    _worker_connections.clear();
    if (!_thread.running()) {
        _thread.stop(0);
        return;
    }
    // The thread idles in its event loop until told to quit, so the worker is alive here.
    _worker->cancel();
    _worker = nullptr;
    QThread* thread = _thread.thread();
    thread->quit();
    if (!thread->wait(QDeadlineTimer(STOP_WAIT_MS)))
        log(QStringLiteral(
                "Loudness analysis still busy %1 ms after cancel; waiting briefly before leaving it "
                "to end by itself.")
                .arg(STOP_WAIT_MS),
            "warning");
    // Never terminated: a measuring thread may hold a file or a lock. It deletes itself when done.
    _thread.stop(LAST_WAIT_MS);
}

void LoudnessReportDialog::done(int result) {
    if (!_closing) {
        _closing = true;
        _stop_worker();
    }
    QDialog::done(result);
}

void LoudnessReportDialog::_on_progress(int current, int total) {
    if (_closing) return;
    progress_bar->setValue(current);
    status_label->setText(QStringLiteral("Analysing clip %1 of %2…").arg(current + 1).arg(total));
}

void LoudnessReportDialog::_on_worker_error(const QString& message) {
    if (_closing) return;
    status_label->setText(QStringLiteral("Analysis failed."));
    report_action_failure(this, {}, message.toStdString(), analysis_failure_texts());
}

void LoudnessReportDialog::_on_finished(const QList<LoudnessResult>& results) {
    if (_closing) return;
    _results = results;
    progress_bar->setValue(progress_bar->maximum());

    const int count = int(_results.size());
    const int errors = int(std::count_if(_results.cbegin(), _results.cend(),
                                         [](const LoudnessResult& r) { return r.is_error(); }));
    status_label->setText(completion_text(count, errors));
    log(QStringLiteral("Loudness analysis complete: %1 clip(s), %2 error(s).").arg(count).arg(errors),
        "info");

    _model->set_results(_results);
    _size_columns();
    results_table->show();
    limits_label->setVisible(!limits_label->text().isEmpty());
    csv_btn->setEnabled(true);
    save_btn->setEnabled(true);
    _fit_to_table();
}

// The view measures at most its first rows (resizeContentsPrecision) by asking the style for each
// cell, which is slow; beyond them the widest text of each column is found with the font's
// metrics alone and only that cell is measured, so a long clip name far down is not cut. A verdict
// cell holds one of a few fixed words: its column is made wide enough for the widest of them
// without reading (and judging) every row.
void LoudnessReportDialog::_size_columns() {
    results_table->ensurePolished();
    results_table->resizeColumnsToContents();
    QHeaderView* rows = results_table->verticalHeader();
    const int measured = rows->resizeContentsPrecision();
    const int count = _model->rowCount();
    if (measured <= 0 || count <= measured) return;
    const QFontMetrics metrics(results_table->font());
    QHeaderView* header = results_table->horizontalHeader();
    const int grid = results_table->showGrid() ? 1 : 0;
    int verdict_width = 0;
    for (const VerdictOutcome outcome :
         {VerdictOutcome::Pass, VerdictOutcome::Fail, VerdictOutcome::Undetermined}) {
        Verdict v;
        v.outcome = outcome;
        verdict_width = std::max(verdict_width, metrics.horizontalAdvance(verdict_text(v)));
    }
    verdict_width = std::max(verdict_width, metrics.horizontalAdvance(QStringLiteral("—")));
    for (int c = 0; c < _model->columnCount(); ++c) {
        if (_columns[std::size_t(c)].column == ReportColumn::Verdict) {
            // The first row's cell gives the padding around its text.
            const QModelIndex first = _model->index(0, c);
            const int padding = results_table->sizeHintForIndex(first).width() -
                                metrics.horizontalAdvance(_model->data(first).toString());
            const int wanted = padding + verdict_width + grid;
            if (wanted > header->sectionSize(c)) header->resizeSection(c, wanted);
            continue;
        }
        int widest_row = measured;
        int widest = -1;
        for (int r = measured; r < count; ++r) {
            const int width = metrics.horizontalAdvance(_model->data(_model->index(r, c)).toString());
            if (width > widest) {
                widest = width;
                widest_row = r;
            }
        }
        const int wanted = results_table->sizeHintForIndex(_model->index(widest_row, c)).width() + grid;
        if (wanted > header->sectionSize(c)) header->resizeSection(c, wanted);
    }
}

// Rows hold one line each in one font, so one row's content height serves them all: sizing each
// of tens of thousands of rows would cost seconds. With many standards ticked the table is wider
// than a laptop's screen: the dialog then takes the screen's width and the table scrolls.
void LoudnessReportDialog::_fit_to_table() {
    QHeaderView* rows = results_table->verticalHeader();
    if (_model->rowCount() > 0)
        rows->setDefaultSectionSize(static_cast<QAbstractItemView*>(results_table)->sizeHintForRow(0));
    const int h = rows->defaultSectionSize();
    QHeaderView* header = results_table->horizontalHeader();
    const int H = std::max(header->height(), header->sizeHint().height());
    const int table_h = std::min(H + h * _model->rowCount() + 4, 420);
    const int table_w = header->length() + 40;
    // The table sits inside the dialog's margins: a dialog only as wide as the table would cut
    // its last column behind a horizontal scroll bar once rows need a vertical one.
    const QMargins around = layout()->contentsMargins();
    int width = std::max(680, table_w + around.left() + around.right());
    if (const QScreen* shown_on = screen()) {
        const int frame = frameGeometry().width() - geometry().width();
        width = std::min(width, shown_on->availableGeometry().width() - frame);
    }
    int legend_h = 0;
    if (limits_label->isVisible())
        legend_h = limits_label->heightForWidth(width - around.left() - around.right()) + layout()->spacing();
    resize(width, 160 + table_h + 20 + legend_h);
}

}  // namespace velmor
