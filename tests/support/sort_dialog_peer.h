// What the sort dialog tests reach inside SortToFoldersDialog: the level and root steps a test
// takes the way a chip or chooser would, the state it reads, and the widgets it presses and
// reads. The members are references to the dialog's own: peer(*dialog)._move_btn->isEnabled().
#pragma once

#include "velmor/sort/sort_dialog.h"

namespace velmor {

// Forwards steps to the dialog and exposes its fields as references, so it copies no dialog state
// and must not be used after the dialog is gone. decltype takes each field's declared type, so a
// type change in the dialog needs no edit here, while a renamed or removed field stops the build.
struct SortToFoldersDialogPeer {
    using LevelRow = SortToFoldersDialog::LevelRow;

    explicit SortToFoldersDialogPeer(SortToFoldersDialog& dialog) : d(dialog) {}
    // Must stay declared above the references below: members are initialised in declaration order,
    // and their initialisers read d.
    SortToFoldersDialog& d;

    // Steps.
    void _add_level(const std::string& element_id) { d._add_level(element_id); }
    void _remove_level(const std::string& element_id) { d._remove_level(element_id); }
    void _move_level(const std::string& element_id, int direction) { d._move_level(element_id, direction); }
    void set_dest_root(const QString& path) { d.set_dest_root(path); }
    void set_template_root(const QString& path) { d.set_template_root(path); }
    // Asks the dialog anew on each call, so a test can poll it.
    bool busy() const { return d.busy(); }
    bool transferring() const { return d.transferring(); }

    // State.
    decltype(SortToFoldersDialog::_levels)& _levels = d._levels;
    // Assigning through this reference changes the field alone; set_dest_root() is the call that
    // goes through the dialog's own step.
    decltype(SortToFoldersDialog::_dest_root)& _dest_root = d._dest_root;
    decltype(SortToFoldersDialog::_template_root)& _template_root = d._template_root;
    decltype(SortToFoldersDialog::_clip_data)& _clip_data = d._clip_data;
    decltype(SortToFoldersDialog::_resolve_cache)& _resolve_cache = d._resolve_cache;
    decltype(SortToFoldersDialog::_resolve_error)& _resolve_error = d._resolve_error;
    decltype(SortToFoldersDialog::_scanning)& _scanning = d._scanning;
    decltype(SortToFoldersDialog::_closed)& _closed = d._closed;
    decltype(SortToFoldersDialog::_file_ops)& _file_ops = d._file_ops;

    // Widgets.
    decltype(SortToFoldersDialog::_levels_scroll)& _levels_scroll = d._levels_scroll;
    decltype(SortToFoldersDialog::_levels_note)& _levels_note = d._levels_note;
    decltype(SortToFoldersDialog::_level_rows)& _level_rows = d._level_rows;
    decltype(SortToFoldersDialog::_palette_scroll)& _palette_scroll = d._palette_scroll;
    decltype(SortToFoldersDialog::_palette_layout)& _palette_layout = d._palette_layout;
    decltype(SortToFoldersDialog::_dest_display)& _dest_display = d._dest_display;
    decltype(SortToFoldersDialog::_pick_btn)& _pick_btn = d._pick_btn;
    decltype(SortToFoldersDialog::_tmpl_display)& _tmpl_display = d._tmpl_display;
    decltype(SortToFoldersDialog::_tmpl_browse_btn)& _tmpl_browse_btn = d._tmpl_browse_btn;
    decltype(SortToFoldersDialog::_tmpl_clear_btn)& _tmpl_clear_btn = d._tmpl_clear_btn;
    decltype(SortToFoldersDialog::_tree)& _tree = d._tree;
    decltype(SortToFoldersDialog::_unassigned)& _unassigned = d._unassigned;
    decltype(SortToFoldersDialog::_status_lbl)& _status_lbl = d._status_lbl;
    decltype(SortToFoldersDialog::_copy_radio)& _copy_radio = d._copy_radio;
    decltype(SortToFoldersDialog::_move_radio)& _move_radio = d._move_radio;
    decltype(SortToFoldersDialog::_rescan_btn)& _rescan_btn = d._rescan_btn;
    // Bound to the dialog's member itself, not to the button it leads to, so if the dialog sets
    // that member to another button, the change shows here at once.
    decltype(SortToFoldersDialog::_move_btn)& _move_btn = d._move_btn;
};

// The temporary peer lasts to the end of the full expression, but a reference bound to one of its
// widget or state members stays valid as long as the dialog does. A const dialog is not accepted.
inline SortToFoldersDialogPeer peer(SortToFoldersDialog& dialog) { return SortToFoldersDialogPeer(dialog); }

}  // namespace velmor
