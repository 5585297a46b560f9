// "Sort Files to Folders...": the sort feature (sort/) opens its dialog; the window forwards.
#include "velmor/main_window.h"
#include "velmor/sort/sort_feature.h"

namespace velmor {

void MainWindow::open_sort_dialog() { _sort->open_dialog(); }

}  // namespace velmor
