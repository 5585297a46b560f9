// ReportSettingsDialog: asked before every PDF report — who prepared it, the company logo, and
// which parts to include. Opens with what was saved last time (report_settings.json).
#pragma once

#include <QDialog>

#include "velmor/report/render/report_settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmor {

class LogoDropZone;

class ReportSettingsDialog : public QDialog {
    Q_OBJECT

public:
    // Builds the window, then loads the settings file (silently keeping the first state when it
    // is missing or unreadable).
    explicit ReportSettingsDialog(QWidget* parent = nullptr);

    // The settings record from the widgets: texts trimmed, include_st only while graphs are on.
    ReportOptions get_opts() const;

    // Writes the record to report_settings.json; a failure is ignored (returns false).
    static bool save_opts(const ReportOptions& opts);

private:
    // Tests reach the widgets below through it (tests/support/report_settings_dialog_peer.h).
    friend struct ReportSettingsDialogPeer;

    QLineEdit* name_edit = nullptr;
    QLineEdit* company_edit = nullptr;
    QLineEdit* address_edit = nullptr;
    QLineEdit* contact_edit = nullptr;
    LogoDropZone* logo_zone = nullptr;
    QPushButton* browse_btn = nullptr;
    QPushButton* clear_btn = nullptr;
    QCheckBox* matrix_cb = nullptr;
    QCheckBox* graphs_cb = nullptr;
    QCheckBox* st_cb = nullptr;
    QCheckBox* peaks_cb = nullptr;
    QCheckBox* paths_cb = nullptr;
    QPushButton* cancel_btn = nullptr;
    QPushButton* save_btn = nullptr;

    void _build_ui();
    void _add_prepared_by(QVBoxLayout* layout);
    void _add_logo_row(QVBoxLayout* layout);
    void _add_include_checks(QVBoxLayout* layout);
    void _add_buttons(QVBoxLayout* layout);
    void _load_settings();
    void _browse_logo();
};

}  // namespace velmor
