// AnalysisOptionsDialog: asked before every loudness analysis. The user ticks the delivery
// standards the clips are judged against (dialog-gated loudness and Leq(m) follow from them) and
// how many clips are measured at once; the dialog opens with the choices saved last time.
#pragma once

#include <QDialog>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "velmor/report/analysis_options.h"

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace velmor {

class AnalysisOptionsDialog : public QDialog {
    Q_OBJECT

public:
    // Builds the first state for `processors` logical processors, then loads the saved options.
    explicit AnalysisOptionsDialog(QWidget* parent = nullptr, int processors = processor_count());

    // The options record as the widgets hold it.
    Json get_opts() const;

    // Writes the record to analysis_opts.json; a failure is ignored (the analysis still runs, the
    // choices are simply not remembered).
    static void save_opts(const Json& opts);

    // One box per standard, in table order, with its key.
    std::vector<std::pair<std::string, QCheckBox*>> standard_boxes;
    QSpinBox* workers_spin = nullptr;
    QPushButton* cancel_btn = nullptr;
    QPushButton* run_btn = nullptr;

private:
    void _build_ui();
    void _load();

    int processors_;
};

}  // namespace velmor
