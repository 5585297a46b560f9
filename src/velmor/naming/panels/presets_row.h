// PresetsRow: the main window's row of presets — the combo of stored names and the buttons
// "Load", "Save", "Delete", "Export" and "Import". Presets live in presets.json in the
// application-support folder (read afresh by every operation); the row asks the window for the
// current convention and hands a loaded one back.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "common/json.h"
#include "velmor/naming/preset_store.h"

class QPushButton;

namespace velmor {

class AutoWidthComboBox;

class PresetsRow : public QWidget {
    Q_OBJECT

public:
    // The placeholder that heads the combo.
    static const QString PLACEHOLDER;

    struct Hooks {
        // The convention the window shows now.
        std::function<ConventionRecord()> capture;
        // Replaces the window's convention with a stored one.
        std::function<void(const ConventionRecord&)> apply;
        // One diagnostics-log line (level "info", "warning" or "error").
        std::function<void(const QString&, const char*)> log;
    };

    explicit PresetsRow(Hooks hooks, QWidget* parent = nullptr);

    // Fills the combo from the preset file again, keeping the selection where it still exists.
    void _refresh_preset_combo();

private:
    // Tests and benchmarks reach the buttons' steps and the file through it
    // (tests/support/presets_row_peer.h).
    friend struct PresetsRowPeer;

    // The stored presets (name -> preset object); empty when the file is missing or unusable.
    Json _load_preset_file() const;
    // Writes the presets; false after telling the user (critical box titled `title`) why not.
    bool _save_preset_file(const Json& data, const QString& title);

    void save_preset();
    void load_preset();
    void delete_preset();
    void export_preset();
    void import_preset();

    AutoWidthComboBox* preset_combo = nullptr;
    QPushButton* load_btn = nullptr;
    QPushButton* save_btn = nullptr;
    QPushButton* delete_btn = nullptr;
    QPushButton* export_btn = nullptr;
    QPushButton* import_btn = nullptr;

    PresetStore store() const;
    // The selected preset's name, or empty for the placeholder.
    std::string selected_name() const;
    void select(const QString& name);

    Hooks hooks_;
};

}  // namespace velmor
