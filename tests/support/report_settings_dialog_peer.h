// What the report settings tests reach inside ReportSettingsDialog: its widgets. The members are
// references to the dialog's own: peer(dialog).name_edit->setText("A. Mixer").
#pragma once

#include "velmor/report/report_settings_dialog.h"

namespace velmor {

struct ReportSettingsDialogPeer {
    explicit ReportSettingsDialogPeer(ReportSettingsDialog& dialog) : d(dialog) {}
    ReportSettingsDialog& d;

    decltype(ReportSettingsDialog::name_edit)& name_edit = d.name_edit;
    decltype(ReportSettingsDialog::company_edit)& company_edit = d.company_edit;
    decltype(ReportSettingsDialog::address_edit)& address_edit = d.address_edit;
    decltype(ReportSettingsDialog::contact_edit)& contact_edit = d.contact_edit;
    decltype(ReportSettingsDialog::logo_zone)& logo_zone = d.logo_zone;
    decltype(ReportSettingsDialog::browse_btn)& browse_btn = d.browse_btn;
    decltype(ReportSettingsDialog::clear_btn)& clear_btn = d.clear_btn;
    decltype(ReportSettingsDialog::matrix_cb)& matrix_cb = d.matrix_cb;
    decltype(ReportSettingsDialog::graphs_cb)& graphs_cb = d.graphs_cb;
    decltype(ReportSettingsDialog::st_cb)& st_cb = d.st_cb;
    decltype(ReportSettingsDialog::peaks_cb)& peaks_cb = d.peaks_cb;
    decltype(ReportSettingsDialog::paths_cb)& paths_cb = d.paths_cb;
    decltype(ReportSettingsDialog::cancel_btn)& cancel_btn = d.cancel_btn;
    decltype(ReportSettingsDialog::save_btn)& save_btn = d.save_btn;
};

inline ReportSettingsDialogPeer peer(ReportSettingsDialog& dialog) {
    return ReportSettingsDialogPeer(dialog);
}
// Helpers that only read take the dialog const; the peer reads it all the same.
inline ReportSettingsDialogPeer peer(const ReportSettingsDialog& dialog) {
    return ReportSettingsDialogPeer(const_cast<ReportSettingsDialog&>(dialog));
}

}  // namespace velmor
