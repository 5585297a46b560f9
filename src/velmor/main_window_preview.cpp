// The right-hand panel of the main window: the rename preview with its checks, Apply and Undo.
// The panel does the work; the operations the window is known by forward to it.
#include <QFrame>

#include "velmor/main_window.h"
#include "velmor/naming/preview_panel.h"

namespace velmor {

QWidget* MainWindow::_build_right_panel() {
    preview_panel = new PreviewPanel(
        pro_tools_link(), [this] { return naming_inputs(); }, UndoStore::in_support_dir(), this);
    connect(preview_panel, &PreviewPanel::preview_shown, divider, &QWidget::show);
    right_panel = preview_panel;
    return preview_panel;
}

void MainWindow::generate_preview() { preview_panel->generate_preview(); }
void MainWindow::build_preview_widgets() { preview_panel->build_preview_widgets(); }
bool MainWindow::_check_duplicate_names() { return preview_panel->_check_duplicate_names(); }
bool MainWindow::_check_duplicate_original_names() {
    return preview_panel->_check_duplicate_original_names();
}
void MainWindow::set_apply_btn_state(bool enabled) { preview_panel->set_apply_btn_state(enabled); }
void MainWindow::apply_renaming() { preview_panel->apply_renaming(); }
void MainWindow::undo_renaming() { preview_panel->undo_renaming(); }

}  // namespace velmor
