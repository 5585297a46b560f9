// MainWindow: the program's one main window. It builds the left column (header with the Pro
// Tools status line, hidden update banner, custom-field rows area, presets row, naming
// convention builder, action buttons) and the hidden preview panel, owns the application menu,
// supervises the Pro Tools connection on a 4-second timer and runs the update check on its own
// thread. Each feature's logic lives in its own module; this class wires widgets to it.
#pragma once

#include <QDate>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/worker_thread.h"
#include "ptsl_client/current_client.h"
#include "velmor/actions/pro_tools_link.h"
#include "velmor/naming/naming_inputs.h"
#include "velmor/naming/panels/custom_fields_section.h"
#include "velmor/naming/panels/presets_row.h"

class QCheckBox;
class QDialog;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace velmor {

class AutoWidthComboBox;
class NamingConventionBuilder;
class PreviewPanel;
class PTSLClient;
class SortFeature;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

private:
    // Tests reach the widgets and handlers below through it (tests/support/main_window_peer.h).
    friend struct MainWindowPeer;

    // One supervision step: a liveness request when connected, a fresh connection attempt
    // otherwise.
    void try_connect();
    // Connects at once when not connected; returns whether the link is up afterwards.
    bool _ensure_pt_connection();
    // Records a new connection state and shows it; does nothing when the state is unchanged.
    void _apply_pt_status(bool connected);
    // The link features hold instead of the window: the shared client holder and the two
    // operations above.
    ProToolsLink pro_tools_link();

    // Writes `tooltip` (when not empty) to the log and shows it in the status line in
    // `hex_color`.
    void _set_velmor_logo_color(const QString& hex_color, const QString& tooltip = QString());
    // Writes one line to standard output and to the diagnostics log.
    void _log(const QString& msg, const char* level = "info");

    // The maker's logo: every "#ffffff" and "#fff" of the SVG turned into `color`, rendered at
    // `height` px. Null when the file is missing or not renderable.
    static QPixmap _make_logo_pixmap(const QString& svg_path, int height = 28,
                                     const QString& color = QStringLiteral("#484848"));

    // Window height fitting around the custom-field rows area.
    void _capture_base_height();
    void _update_scroll_height();
    void _fit_window_height();

    // The naming inputs as the widgets hold them now.
    NamingInputs naming_inputs() const;
    // Marks a shown preview stale and refreshes the sample line under the chip bars.
    void on_settings_changed();
    // Enables the inputs of active elements, then as on_settings_changed.
    void on_naming_changed();
    void _update_format_preview();
    // Highlights an element's chips, inputs and group; the same element again clears it.
    void on_chip_clicked(const std::string& element_id);
    void _apply_highlight(const std::optional<std::string>& element_id);
    void toggle_date(bool checked);
    void on_clip_type_changed(const QString& text);
    void show_calendar();
    void _on_date_selected(QDate date, QDialog* dialog);
    void _on_date_format_changed();

    // Looks of one input and of a group for an element at a tint alpha (0: untinted).
    static QString _widget_style(const std::string& element_id, double alpha, QWidget* widget);
    static void _style_group(QGroupBox* group, const std::string& element_id, double alpha);

    // Number of custom and iterator field rows in custom_fields_layout.
    int field_row_count() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_menu();
    QWidget* _build_header();
    QWidget* _build_update_banner();
    QWidget* _build_project_group();
    QWidget* _build_groups_row();
    void _wire_settings();
    void _register_widgets(const std::string& element_id, const QList<QWidget*>& widgets);
    void _add_element_row(QGridLayout* grid, int row, const std::string& element_id, QLabel* label,
                          QWidget* input);
    QString _date_in_use_text() const;
    QWidget* _build_fields_section();
    QWidget* _build_presets_row();
    // What the field rows and the presets row ask of the window.
    CustomFieldsSection::Hooks _fields_hooks();
    PresetsRow::Hooks _presets_hooks();
    QWidget* _build_right_panel();
    void _start_update_check();
    void _stop_update_check();

    // Announces a newer release in the banner (the update check's signal, queued).
    void _show_update_banner(const QString& version, const QString& url);

    // "Loudness Report...": the report flow lives in report/; this forwards to it.
    void open_loudness_report();

    void _show_about();
    void _show_eula();
    void _copy_diagnostics();
    void _show_diagnostics_log();

    // Widgets the handlers address by name.
    QLabel* _pt_status_lbl = nullptr;
    QLineEdit* project_name = nullptr;
    QLineEdit* export_version = nullptr;
    AutoWidthComboBox* format_combo = nullptr;
    QCheckBox* use_today = nullptr;
    AutoWidthComboBox* date_format_combo = nullptr;
    QPushButton* date_btn = nullptr;
    AutoWidthComboBox* clip_type_combo = nullptr;
    QLabel* season_label = nullptr;
    QLineEdit* season_input = nullptr;
    QLabel* reel_order_label = nullptr;
    QLineEdit* reel_order_input = nullptr;
    AutoWidthComboBox* lang_type_combo = nullptr;
    QLineEdit* language_input = nullptr;
    AutoWidthComboBox* fps_combo = nullptr;
    AutoWidthComboBox* sample_rate_combo = nullptr;
    AutoWidthComboBox* bit_depth_combo = nullptr;
    QGroupBox* date_group = nullptr;
    QGroupBox* clip_group = nullptr;
    QGroupBox* lang_group = nullptr;
    QGroupBox* tech_group = nullptr;
    QFrame* _update_banner = nullptr;
    QLabel* _update_lbl = nullptr;
    QPushButton* _update_dl_btn = nullptr;
    QScrollArea* custom_fields_scroll = nullptr;
    QWidget* _custom_fields_container = nullptr;
    QVBoxLayout* custom_fields_layout = nullptr;
    CustomFieldsSection* custom_fields_section = nullptr;
    PresetsRow* presets_row = nullptr;
    NamingConventionBuilder* naming_convention = nullptr;
    QPushButton* preview_btn = nullptr;
    QPushButton* loudness_btn = nullptr;
    QPushButton* sort_btn = nullptr;
    QWidget* left_column = nullptr;
    QFrame* divider = nullptr;
    // The right panel: preview, checks, Apply and Undo (its widgets are the panel's members).
    PreviewPanel* preview_panel = nullptr;
    QWidget* right_panel = nullptr;
    QTimer* connect_timer = nullptr;

    // Highlight registry: per element, its widgets with their normal and highlighted looks.
    struct ElementWidget {
        QWidget* widget;
        QString normal;
        QString highlighted;
    };
    std::map<std::string, std::vector<ElementWidget>> _element_widgets;
    std::optional<std::string> _highlighted_element;
    QDate _selected_date = QDate::currentDate();

    bool initialized = false;
    std::optional<int> _base_window_h;

private:
    // Shared with every ProToolsLink, so a worker's read never reaches into the window.
    std::shared_ptr<CurrentClient> client = std::make_shared<CurrentClient>();
    SortFeature* _sort = nullptr;
    bool _pt_connected = false;
    QString _update_url;
    WorkerThread _update_thread;
};

}  // namespace velmor
