// What the window tests reach inside MainWindow: its widgets, its highlight and height state, the
// connection it supervises, and the handlers a test calls the way a signal would. The members
// are references to the window's own, so a test reads and sets the window itself:
// peer(window).project_name->setText("MyFilm").
#pragma once

#include "presets_row_peer.h"
#include "velmor/main_window.h"
#include "velmor/sort/sort_feature.h"

namespace velmor {

struct MainWindowPeer {
    explicit MainWindowPeer(MainWindow& window) : w(window) {}
    MainWindow& w;

    // The connection.
    // The client the next Pro Tools call should use, and whether the link is up.
    std::shared_ptr<PTSLClient> current_client() const { return w.client->get(); }
    bool pt_connected() const { return w._pt_connected; }
    void try_connect() { w.try_connect(); }
    bool _ensure_pt_connection() { return w._ensure_pt_connection(); }
    ProToolsLink pro_tools_link() { return w.pro_tools_link(); }
    decltype(MainWindow::connect_timer)& connect_timer = w.connect_timer;
    decltype(MainWindow::_pt_status_lbl)& _pt_status_lbl = w._pt_status_lbl;

    // The naming inputs and their handlers.
    NamingInputs naming_inputs() const { return w.naming_inputs(); }
    void on_chip_clicked(const std::string& element_id) { w.on_chip_clicked(element_id); }
    void _on_date_selected(QDate date, QDialog* dialog) { w._on_date_selected(date, dialog); }
    static QString _widget_style(const std::string& element_id, double alpha, QWidget* widget) {
        return MainWindow::_widget_style(element_id, alpha, widget);
    }
    decltype(MainWindow::project_name)& project_name = w.project_name;
    decltype(MainWindow::export_version)& export_version = w.export_version;
    decltype(MainWindow::format_combo)& format_combo = w.format_combo;
    decltype(MainWindow::use_today)& use_today = w.use_today;
    decltype(MainWindow::date_format_combo)& date_format_combo = w.date_format_combo;
    decltype(MainWindow::date_btn)& date_btn = w.date_btn;
    decltype(MainWindow::clip_type_combo)& clip_type_combo = w.clip_type_combo;
    decltype(MainWindow::season_label)& season_label = w.season_label;
    decltype(MainWindow::season_input)& season_input = w.season_input;
    decltype(MainWindow::reel_order_label)& reel_order_label = w.reel_order_label;
    decltype(MainWindow::reel_order_input)& reel_order_input = w.reel_order_input;
    decltype(MainWindow::lang_type_combo)& lang_type_combo = w.lang_type_combo;
    decltype(MainWindow::language_input)& language_input = w.language_input;
    decltype(MainWindow::fps_combo)& fps_combo = w.fps_combo;
    decltype(MainWindow::date_group)& date_group = w.date_group;
    decltype(MainWindow::lang_group)& lang_group = w.lang_group;
    decltype(MainWindow::naming_convention)& naming_convention = w.naming_convention;
    decltype(MainWindow::_element_widgets)& _element_widgets = w._element_widgets;
    decltype(MainWindow::_highlighted_element)& _highlighted_element = w._highlighted_element;

    // Custom fields, iterators and presets.
    int field_row_count() const { return w.field_row_count(); }
    void add_iterator_field() { w.custom_fields_section->add_iterator_field(); }
    decltype(MainWindow::custom_fields_scroll)& custom_fields_scroll = w.custom_fields_scroll;
    decltype(MainWindow::_custom_fields_container)& _custom_fields_container = w._custom_fields_container;
    decltype(MainWindow::custom_fields_layout)& custom_fields_layout = w.custom_fields_layout;
    decltype(MainWindow::custom_fields_section)& custom_fields_section = w.custom_fields_section;
    AutoWidthComboBox*& preset_combo = PresetsRowPeer(*w.presets_row).preset_combo;
    decltype(MainWindow::presets_row)& presets_row = w.presets_row;

    // The window's height around the custom-field rows.
    void _update_scroll_height() { w._update_scroll_height(); }
    decltype(MainWindow::_base_window_h)& _base_window_h = w._base_window_h;

    // The update banner.
    void _show_update_banner(const QString& version, const QString& url) {
        w._show_update_banner(version, url);
    }
    decltype(MainWindow::_update_banner)& _update_banner = w._update_banner;
    decltype(MainWindow::_update_lbl)& _update_lbl = w._update_lbl;

    // The action buttons, the columns and the preview.
    void open_sort_dialog() { w._sort->open_dialog(); }
    decltype(MainWindow::preview_btn)& preview_btn = w.preview_btn;
    decltype(MainWindow::loudness_btn)& loudness_btn = w.loudness_btn;
    decltype(MainWindow::sort_btn)& sort_btn = w.sort_btn;
    decltype(MainWindow::left_column)& left_column = w.left_column;
    decltype(MainWindow::divider)& divider = w.divider;
    decltype(MainWindow::preview_panel)& preview_panel = w.preview_panel;
    decltype(MainWindow::right_panel)& right_panel = w.right_panel;
};

inline MainWindowPeer peer(MainWindow& window) { return MainWindowPeer(window); }

}  // namespace velmor
