// AutoWidthComboBox: the selector used for every choice list of the main window. The closed
// selector stays narrow; its opened list is widened to show the longest entry in full.
#pragma once

#include <QComboBox>

namespace velmor {

class AutoWidthComboBox : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    void showPopup() override;
};

}  // namespace velmor
