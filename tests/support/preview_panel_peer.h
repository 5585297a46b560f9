// What the rename tests reach inside PreviewPanel: the steps a button or the export would take,
// the rows and undo record it holds, and the widgets a test presses and reads. The members are
// references to the panel's own: peer(panel).apply_btn->isEnabled().
#pragma once

#include <memory>

#include "velmor/naming/panels/preview_panel.h"

namespace velmor {

struct PreviewPanelPeer {
    explicit PreviewPanelPeer(PreviewPanel& panel) : p(panel) {}
    PreviewPanel& p;

    // Steps.
    void preview_from_export(const std::string& path) { p.preview_from_export(path); }
    void set_apply_btn_state(bool enabled) { p.set_apply_btn_state(enabled); }
    void apply_renaming() { p.apply_renaming(); }
    void undo_renaming() { p.undo_renaming(); }
    void export_rename_list() { p.export_rename_list(); }

    // State.
    const RenameRows& rows() { return p.rows(); }
    const ClipData& clip_data() const { return p.clip_data(); }
    const UndoStore& undo_store() const { return p.undo_store(); }

    // Widgets.
    decltype(PreviewPanel::preview_scroll)& preview_scroll = p.preview_scroll;
    decltype(PreviewPanel::preview_container)& preview_container = p.preview_container;
    decltype(PreviewPanel::warning_label)& warning_label = p.warning_label;
    decltype(PreviewPanel::dupe_warning_label)& dupe_warning_label = p.dupe_warning_label;
    decltype(PreviewPanel::dupe_original_warning_label)& dupe_original_warning_label =
        p.dupe_original_warning_label;
    decltype(PreviewPanel::apply_btn)& apply_btn = p.apply_btn;
    decltype(PreviewPanel::undo_btn)& undo_btn = p.undo_btn;
};

inline PreviewPanelPeer peer(PreviewPanel& panel) { return PreviewPanelPeer(panel); }
inline PreviewPanelPeer peer(PreviewPanel* panel) { return PreviewPanelPeer(*panel); }
inline PreviewPanelPeer peer(const std::unique_ptr<PreviewPanel>& panel) { return PreviewPanelPeer(*panel); }

}  // namespace velmor
