// Widens the drop-down list to its longest entry before it opens.
#include "velmor/widgets/auto_width_combo_box.h"

#include <QAbstractItemView>
#include <algorithm>

namespace velmor {

namespace {
// Room for the list's frame, scroll bar and the entry's own padding, in pixels.
constexpr int LIST_EXTRA_WIDTH = 32;
}  // namespace

void AutoWidthComboBox::showPopup() {
    int widest = 0;
    const QFontMetrics metrics = fontMetrics();
    for (int i = 0; i < count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    view()->setMinimumWidth(widest + LIST_EXTRA_WIDTH);
    QComboBox::showPopup();
}

}  // namespace velmor
