// The names the window gives its custom fields, iterators and presets: each forwards to the
// feature that does the work (naming/panels/custom_fields_section, naming/panels/presets_row).
#include "velmor/main_window.h"
#include "velmor/naming/panels/custom_fields_section.h"
#include "velmor/naming/panels/presets_row.h"

namespace velmor {

void MainWindow::add_custom_field() { custom_fields_section->add_custom_field(); }
void MainWindow::add_iterator_field() { custom_fields_section->add_iterator_field(); }

void MainWindow::_refresh_preset_combo() { presets_row->_refresh_preset_combo(); }

}  // namespace velmor
