// AnalysisOptionsDialog: asked before every loudness analysis. The user ticks the delivery
// standards the clips are judged against (dialog-gated loudness and Leq(m) follow from them) and
// how many clips are measured at once; the dialog opens with the choices saved last time. It
// reads delivery_specs.json afresh each time it opens, so a standard added or a file fixed shows
// without a restart: the custom specs are listed under the built-ins, or the file's refusal.
#pragma once

#include <QDialog>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "velmor/loudness/delivery_standards.h"
#include "velmor/report/analysis_options.h"

class QCheckBox;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace velmor {

class AnalysisOptionsDialog : public QDialog {
    Q_OBJECT

public:
    // Reads the custom delivery specs, builds the first state for `processors` logical
    // processors, then loads the saved options.
    explicit AnalysisOptionsDialog(QWidget* parent = nullptr, int processors = processor_count());

    // The options record as the widgets hold it.
    Json get_opts() const;

    // Writes the record to analysis_opts.json; a failure is ignored (the analysis still runs, the
    // choices are simply not remembered).
    static void save_opts(const Json& opts);

private:
    // Tests reach the widgets below through it (tests/support/analysis_options_dialog_peer.h).
    friend struct AnalysisOptionsDialogPeer;

    // One box per standard, in table order (the custom specs after the built-ins), with its key.
    std::vector<std::pair<std::string, QCheckBox*>> standard_boxes;
    QSpinBox* workers_spin = nullptr;
    QPushButton* cancel_btn = nullptr;
    QPushButton* run_btn = nullptr;

    void _build_ui();
    void _add_standards(QVBoxLayout* layout);
    void _add_workers_row(QVBoxLayout* layout);
    void _add_buttons(QVBoxLayout* layout);
    // The custom specs' boxes under their section label, or the refusal of their file.
    void _add_custom_specs(QVBoxLayout* layout, const std::vector<DeliveryStandard>& standards);
    void _load();

    int processors_;
};

}  // namespace velmor
