// What the window tests and the presets benchmark reach inside PresetsRow: the buttons' steps, the
// preset file as the row reads and writes it, and its widgets. The members are references to the
// row's own: PresetsRowPeer(row).preset_combo->count().
#pragma once

#include "velmor/naming/panels/presets_row.h"

namespace velmor {

struct PresetsRowPeer {
    explicit PresetsRowPeer(PresetsRow& row) : r(row) {}
    PresetsRow& r;

    // The preset file.
    Json _load_preset_file() const { return r._load_preset_file(); }
    bool _save_preset_file(const Json& data, const QString& title) {
        return r._save_preset_file(data, title);
    }
    void _refresh_preset_combo() { r._refresh_preset_combo(); }

    // The buttons' steps.
    void save_preset() { r.save_preset(); }
    void load_preset() { r.load_preset(); }
    void delete_preset() { r.delete_preset(); }
    void export_preset() { r.export_preset(); }
    void import_preset() { r.import_preset(); }

    // Widgets.
    decltype(PresetsRow::preset_combo)& preset_combo = r.preset_combo;
    decltype(PresetsRow::load_btn)& load_btn = r.load_btn;
    decltype(PresetsRow::save_btn)& save_btn = r.save_btn;
    decltype(PresetsRow::delete_btn)& delete_btn = r.delete_btn;
    decltype(PresetsRow::export_btn)& export_btn = r.export_btn;
    decltype(PresetsRow::import_btn)& import_btn = r.import_btn;
};

}  // namespace velmor
