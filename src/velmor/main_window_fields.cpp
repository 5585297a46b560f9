// The names the window gives its custom fields, iterators and presets: each forwards to the
// feature that does the work (naming/custom_fields_section, naming/presets_row).
#include "velmor/main_window.h"
#include "velmor/naming/custom_fields_section.h"
#include "velmor/naming/presets_row.h"

namespace velmor {

void MainWindow::add_custom_field() { custom_fields_section->add_custom_field(); }
void MainWindow::add_iterator_field() { custom_fields_section->add_iterator_field(); }
void MainWindow::add_iterator_field(const IteratorFieldArgs& args) {
    custom_fields_section->add_iterator_field(args);
}
void MainWindow::_restore_custom_field(const std::string& element_id, const std::string& name,
                                       const std::string& color, const std::string& value) {
    custom_fields_section->_restore_custom_field(element_id, name, color, value);
}
void MainWindow::remove_custom_field(const std::string& element_id) {
    custom_fields_section->remove_custom_field(element_id);
}
void MainWindow::remove_iterator_field(const std::string& element_id) {
    custom_fields_section->remove_iterator_field(element_id);
}
void MainWindow::_rename_custom_field(const std::string& element_id, const QString& new_name) {
    custom_fields_section->_rename_custom_field(element_id, new_name);
}

Json MainWindow::_load_preset_file() const { return presets_row->_load_preset_file(); }
void MainWindow::_save_preset_file(const Json& data) { presets_row->_save_preset_file(data, "Save Preset"); }
void MainWindow::_refresh_preset_combo() { presets_row->_refresh_preset_combo(); }
void MainWindow::save_preset() { presets_row->save_preset(); }
void MainWindow::load_preset() { presets_row->load_preset(); }
void MainWindow::delete_preset() { presets_row->delete_preset(); }
void MainWindow::export_preset() { presets_row->export_preset(); }
void MainWindow::import_preset() { presets_row->import_preset(); }

}  // namespace velmor
