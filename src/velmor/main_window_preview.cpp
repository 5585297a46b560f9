// The right-hand panel of the main window: the rename preview with its checks, Apply and Undo.
// The panel does the work; the preview button is connected to it.
#include <QFrame>

#include "velmor/main_window.h"
#include "velmor/naming/panels/preview_panel.h"

namespace velmor {

QWidget* MainWindow::_build_right_panel() {
    preview_panel = new PreviewPanel(
        pro_tools_link(), [this] { return naming_inputs(); }, UndoStore::in_support_dir(), this);
    connect(preview_panel, &PreviewPanel::preview_shown, divider, &QWidget::show);
    right_panel = preview_panel;
    return preview_panel;
}

}  // namespace velmor
