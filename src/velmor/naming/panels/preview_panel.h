// PreviewPanel: the right-hand panel of the main window where a rename is previewed, checked,
// applied and undone. "Generate Preview" has Pro Tools export the selected tracks' clips, builds
// every clip's new name and lists old and new names track by track; each row can be skipped and
// each new name edited by hand. Two checks guard Apply: Pro Tools refuses a rename to a name that
// already exists, and its rename command addresses clips by name alone, so clips sharing their
// current name cannot be renamed one by one. Apply and Undo run on a worker thread behind a
// progress dialog; every confirmed rename is on disk at once (UndoStore's journal), so a batch cut
// short by a crash can still be undone after the next start.
//
// The panel holds a ProToolsLink and a way to read the naming inputs instead of the window.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/clip_table.h"
#include "velmor/actions/pro_tools_link.h"
#include "velmor/naming/naming_inputs.h"
#include "velmor/naming/rename_rows.h"
#include "velmor/naming/undo_store.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmor {

class PreviewList;
struct DoneReport;

class PreviewPanel : public QWidget {
    Q_OBJECT

public:
    using InputsSource = std::function<NamingInputs()>;

    // Hidden until the first preview. At once completes the undo record of a batch that was
    // interrupted in an earlier run (recover_interrupted_batch).
    PreviewPanel(ProToolsLink link, InputsSource inputs, UndoStore store = UndoStore::in_support_dir(),
                 QWidget* parent = nullptr);

    // "Generate Preview": export, parse, build the rows, check them, widen the window. Failures are
    // reported in a critical box; what was done before the failure stays.
    void generate_preview();
    // A naming input changed: while the panel shows, the preview is stale until generated again.
    void on_settings_changed();
    // Pro Tools went away: Apply stays off until the next preview.
    void on_connection_lost();
    // The element lit up in every new name (none: no highlight); new rows take it too.
    void set_highlighted_element(const std::optional<std::string>& element_id);

    // Widths of the window-widening rule, in pixels: the left column with its divider, the gap
    // kept to the screen's edge.
    static constexpr int LEFT_COLUMN_WITH_DIVIDER_W = 591;
    static constexpr int SCREEN_EDGE_GAP_W = 40;

signals:
    // The panel was shown by a preview (the window shows its divider with it).
    void preview_shown();

private:
    // Tests reach the widgets and steps below through it (tests/support/preview_panel_peer.h).
    friend struct PreviewPanelPeer;

    // The part of "Generate Preview" after Pro Tools wrote the session text to `path`: read it,
    // build and check the rows, show them, widen the window. Throws on an unreadable file.
    void preview_from_export(const std::string& path);
    // Rebuilds the rows from clip_data with the current naming inputs; no row is skipped.
    void build_preview_widgets();
    // The two checks over the rows not skipped; each shows or hides its warning and, on duplicates,
    // disables Apply. True when there are duplicates.
    bool _check_duplicate_names();
    bool _check_duplicate_original_names();
    void set_apply_btn_state(bool enabled);
    void set_undo_btn_state(bool enabled);

    // "Apply Renaming" and "↩ Undo Last Rename": one batch each, behind a progress dialog.
    void apply_renaming();
    void undo_renaming();

    // "Export Rename List…": the rows as they stand, as CSV where the user chooses. A failure is
    // shown in a box; the box after saving says where the list went.
    void export_rename_list();

    // At start: an undo record left by a batch that never ended becomes the undo file, and Undo is
    // enabled for it. Logged either way; a record that cannot be read is logged and kept.
    void recover_interrupted_batch();

    // The rows as they stand: names (a hand edit still open included) and skip marks.
    const RenameRows& rows();
    const ClipData& clip_data() const { return _clip_data; }
    const UndoStore& undo_store() const { return _store; }

    void _build_ui();
    void _recheck();
    void _widen_window();
    void _report_done(const DoneReport& report);
    // The list of the batch just applied, kept beside the undo record; a failure is only logged.
    void _keep_rename_list();

    QVBoxLayout* right_layout = nullptr;
    // The list of rows; only the rows on screen are widgets, children of preview_container.
    PreviewList* preview_scroll = nullptr;
    QWidget* preview_container = nullptr;
    QLabel* warning_label = nullptr;
    QLabel* dupe_warning_label = nullptr;
    QLabel* dupe_original_warning_label = nullptr;
    QPushButton* apply_btn = nullptr;
    QPushButton* undo_btn = nullptr;

    QLabel* _edit_refused_label = nullptr;
    QPushButton* _export_list_btn = nullptr;
    ProToolsLink _link;
    InputsSource _inputs;
    UndoStore _store;
    ClipData _clip_data;
    // The preview's rows in display order: clip, new name (edited or not), skip mark. The list
    // writes every skip toggle and finished hand edit into them at once.
    RenameRows _rows;
    // The names behind the two duplicate warnings, as the last checks found them.
    std::vector<std::string> _duplicate_names;
    std::vector<std::string> _duplicate_original_names;
    bool _apply_allowed = false;
};

}  // namespace velmor
