// The transfer itself: copying or moving the planned files (the transfer button's action).
#include "velmor/sort/sort_dialog.h"

namespace velmor {

void SortToFoldersDialog::_do_transfer() {}

}  // namespace velmor
