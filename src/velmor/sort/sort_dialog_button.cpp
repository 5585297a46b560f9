// The sort dialog's transfer button: its caption and colour by the chosen mode, when it may be
// pressed, and the status line beside it. Pressing it runs _do_transfer (sort_dialog_transfer.cpp).
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "velmor/sort/folder_tree.h"
#include "velmor/sort/sort_dialog.h"
#include "velmor/widgets/button_look.h"

namespace velmor {

namespace {

QString transfer_button_style(const char* background) {
    return with_disabled_look(QStringLiteral("QPushButton { background: %1; color: white; font-size: 13px; "
                                             "padding: 8px 18px; border-radius: 6px; }")
                                  .arg(QLatin1String(background)));
}

}  // namespace

void SortToFoldersDialog::_on_tree_changed() { _update_move_btn(); }

void SortToFoldersDialog::_on_mode_changed() {
    if (_copy_radio->isChecked()) {
        _mode = QStringLiteral("copy");
        _move_btn->setText(QStringLiteral("Copy Files"));
        _move_btn->setStyleSheet(transfer_button_style("#2a6a2a"));
    } else if (_move_radio->isChecked()) {
        _mode = QStringLiteral("move");
        _move_btn->setText(QStringLiteral("Move Files"));
        _move_btn->setStyleSheet(transfer_button_style("#004488"));
    } else {
        _mode.reset();
        _move_btn->setText(QStringLiteral("Choose Copy or Move"));
        if (_move_btn->styleSheet().isEmpty()) _move_btn->setStyleSheet(transfer_button_style("#004488"));
    }
    _update_move_btn();
}

void SortToFoldersDialog::_update_move_btn() {
    // While a scan runs (or a folder is still being read) the plan is not final.
    if (busy()) {
        _move_btn->setEnabled(false);
        return;
    }
    const PlanResult read = _tree->read_plan();
    const std::size_t planned = read.plan.file_count();
    const int unsorted = _unassigned->file_count();
    _move_btn->setEnabled(!_dest_root.isEmpty() && planned > 0 && unsorted == 0 && _mode.has_value());
    if (unsorted > 0)
        _set_status(QStringLiteral("%1 sorted · %2 unsorted — drag them into a folder above")
                        .arg(planned)
                        .arg(unsorted),
                    "#cc8844");
    else if (planned > 0 && !_mode)
        _set_status(QStringLiteral("%1 file(s) ready — pick Copy or Move").arg(planned), "#cc8844");
    else if (planned > 0)
        _set_status(QStringLiteral("%1 file(s) ready to %2").arg(planned).arg(*_mode), "#88aa88");
    else
        _set_status(QString(), "#888");
}

}  // namespace velmor
