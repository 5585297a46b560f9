// What the analysis options tests reach inside AnalysisOptionsDialog: its widgets. The members are
// references to the dialog's own: peer(dialog).workers_spin->value().
#pragma once

#include "velmor/report/analysis_options_dialog.h"

namespace velmor {

struct AnalysisOptionsDialogPeer {
    explicit AnalysisOptionsDialogPeer(AnalysisOptionsDialog& dialog) : d(dialog) {}
    AnalysisOptionsDialog& d;

    decltype(AnalysisOptionsDialog::standard_boxes)& standard_boxes = d.standard_boxes;
    decltype(AnalysisOptionsDialog::workers_spin)& workers_spin = d.workers_spin;
    decltype(AnalysisOptionsDialog::cancel_btn)& cancel_btn = d.cancel_btn;
    decltype(AnalysisOptionsDialog::run_btn)& run_btn = d.run_btn;
};

inline AnalysisOptionsDialogPeer peer(AnalysisOptionsDialog& dialog) {
    return AnalysisOptionsDialogPeer(dialog);
}
// Helpers that only read take the dialog const; the peer reads it all the same.
inline AnalysisOptionsDialogPeer peer(const AnalysisOptionsDialog& dialog) {
    return AnalysisOptionsDialogPeer(const_cast<AnalysisOptionsDialog&>(dialog));
}

}  // namespace velmor
