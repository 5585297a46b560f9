// The presets row: its looks, and Save, Load, Delete, Export and Import with their dialogs. Delete
// asks first; Export and Import end in a box that says what they did.
#include "velmor/naming/panels/presets_row.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "common/error.h"
#include "platform/support_dir.h"
#include "velmor/actions/failure_box.h"
#include "velmor/actions/save_file_dialogs.h"
#include "velmor/widgets/auto_width_combo_box.h"
#include "velmor/widgets/button_look.h"

namespace velmor {

// Shows the preset combo with its five buttons and carries out their actions on a JSON object that
// maps preset names to presets. Each action reads that object afresh; Save, Delete and Import
// change it in memory, write it back whole and only then rebuild the combo. The row keeps no
// presets itself, just the names in the combo, whose index 0 is the placeholder and counts as no
// selection. The window is reached through hooks: capture supplies the convention to save, apply
// receives the loaded one and log takes the messages.
const QString PresetsRow::PLACEHOLDER = QStringLiteral("— select preset —");

namespace {

// Every presets-row control is 22 px high with 11 px text and radius 3.
QString button_look(const char* colours, const char* padding, const char* hover, const char* pressed) {
    // `colours`, `hover` and `pressed` are ready-made declarations with their closing semicolons.
    // An empty hover or pressed text leaves that rule out, as Delete does for pressed; a null
    // pointer is not allowed, since the first character is read.
    QString style = QStringLiteral("QPushButton { %1 font-size: 11px; border-radius: 3px; padding: %2; }")
                        .arg(colours, padding);
    if (*hover) style += QStringLiteral(" QPushButton:hover { %1 }").arg(hover);
    if (*pressed) style += QStringLiteral(" QPushButton:pressed { %1 }").arg(pressed);
    return style;
}

// The visible text doubles as the accessible name. The signal is left to the constructor, which
// connects the five buttons together.
QPushButton* make_button(const QString& text, const QString& style, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    button->setStyleSheet(with_disabled_look(style));
    button->setFixedHeight(22);
    return button;
}

}  // namespace

PresetsRow::PresetsRow(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    auto* caption = new QLabel("Presets:", this);
    caption->setStyleSheet("color: #A88DB1; font-size: 11px;");
    row->addWidget(caption);

    preset_combo = new AutoWidthComboBox(this);
    preset_combo->setAccessibleName("Presets");
    preset_combo->setFixedHeight(22);
    preset_combo->setStyleSheet(
        "QComboBox { background: #2d2d2d; color: #d4d4d4; border: 1px solid #444;"
        " border-radius: 3px; padding: 1px 4px; font-size: 11px; }");
    // The constructor adds just this entry; the names appear once _refresh_preset_combo has run.
    preset_combo->addItem(PLACEHOLDER);
    row->addWidget(preset_combo, 1);

    load_btn = make_button("Load",
                           button_look("background: #2d2d2d; color: #d4d4d4; border: 1px solid #444;",
                                       "0px 8px", "background: #3a3a3a;", "background: #1a1a1a;"),
                           this);
    save_btn = make_button("Save",
                           button_look("background: #1a3a1a; color: #4caf50; border: 1px solid #2a5a2a;",
                                       "0px 8px", "background: #2a4a2a;", "background: #0a1a0a;"),
                           this);
    delete_btn = make_button("Delete",
                             button_look("background: #3a1a1a; color: #cc4444; border: 1px solid #552222;",
                                         "0px 6px", "color: #ff6666; background: #551a1a;", ""),
                             this);
    const QString share = button_look("background: #1a2a3a; color: #569cd6; border: 1px solid #2a4a6a;",
                                      "0px 6px", "background: #2a3a4a;", "background: #0a1a2a;");
    export_btn = make_button("Export", share, this);
    export_btn->setToolTip("Export preset to .velmorpreset file");
    import_btn = make_button("Import", share, this);
    import_btn->setToolTip("Import preset from .velmorpreset file");
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::VLine);
    separator->setStyleSheet("color: #444;");
    separator->setFixedHeight(16);

    row->addWidget(load_btn);
    row->addWidget(save_btn);
    row->addWidget(delete_btn);
    row->addWidget(separator);
    row->addWidget(export_btn);
    row->addWidget(import_btn);

    connect(load_btn, &QPushButton::clicked, this, &PresetsRow::load_preset);
    connect(save_btn, &QPushButton::clicked, this, &PresetsRow::save_preset);
    connect(delete_btn, &QPushButton::clicked, this, &PresetsRow::delete_preset);
    connect(export_btn, &QPushButton::clicked, this, &PresetsRow::export_preset);
    connect(import_btn, &QPushButton::clicked, this, &PresetsRow::import_preset);
}

// A new store is made for each call, so no preset data is held here between two actions.
PresetStore PresetsRow::store() const { return PresetStore(app_support_dir()); }

Json PresetsRow::_load_preset_file() const { return store().load(); }

// Returns false after the user has been told about an Error, and callers then stop before they
// touch the combo, which goes on showing the names it had. `title` names the action that failed.
bool PresetsRow::_save_preset_file(const Json& data, const QString& title) {
    try {
        store().save(data);
        return true;
    } catch (const Error& e) {
        const QString reason = QString::fromStdString(e.what());
        report_action_failure(this, {.log_line = QStringLiteral("Saving presets failed: ") + reason,
                                     .title = title,
                                     .message = QStringLiteral("Could not save presets:\n") + reason});
        return false;
    }
}

void PresetsRow::_refresh_preset_combo() {
    const Json presets = _load_preset_file();
    // Remembered before clear(), which would lose it, so that the selection survives the rebuild.
    const QString current = preset_combo->currentText();
    // Keeps listeners from seeing the combo pass through its empty and half-filled states.
    const QSignalBlocker quiet(preset_combo);
    preset_combo->clear();
    preset_combo->addItem(PLACEHOLDER);
    for (const auto& [name, preset] : presets.items()) preset_combo->addItem(QString::fromStdString(name));
    // After a delete the old name is no longer found, findText gives -1 and max turns it into 0,
    // the placeholder.
    preset_combo->setCurrentIndex(std::max(0, preset_combo->findText(current)));
}

// Signals are not blocked here, unlike in the refresh. A name the combo lacks selects the
// placeholder.
void PresetsRow::select(const QString& name) {
    preset_combo->setCurrentIndex(std::max(0, preset_combo->findText(name)));
}

// Goes by index, not text: 0 is the placeholder and -1 an empty combo, and both give an empty
// string, which the actions take as nothing selected.
std::string PresetsRow::selected_name() const {
    return preset_combo->currentIndex() <= 0 ? std::string() : preset_combo->currentText().toStdString();
}

void PresetsRow::save_preset() {
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, QStringLiteral("Save Preset"), QStringLiteral("Preset name:"),
                              QLineEdit::Normal, QString(), &ok)
            .trimmed();
    // `ok` is false on Cancel. A name of nothing but spaces is empty after trimming and is treated
    // the same way.
    if (!ok || name.isEmpty()) return;
    // The whole object is read first because saving writes it whole; the other presets are kept by
    // being written back.
    Json presets = _load_preset_file();
    presets[name.toStdString()] = preset_to_json(hooks_.capture());
    if (!_save_preset_file(presets, QStringLiteral("Save Preset"))) return;
    // The refresh must come first: until then a new name is not in the combo, and select() would
    // fall back to the placeholder.
    _refresh_preset_combo();
    select(name);
}

void PresetsRow::load_preset() {
    const std::string name = selected_name();
    if (name.empty()) return;
    const Json presets = _load_preset_file();
    const auto it = presets.find(name);
    // The names in the combo date from the last refresh, so the file may no longer hold this one;
    // the window then stays as it is.
    if (it == presets.end()) return;
    // Everything the window will use is read and checked before any field is removed.
    const ConventionRecord record = preset_from_json(*it);
    hooks_.apply(record);
}

void PresetsRow::delete_preset() {
    const std::string name = selected_name();
    if (name.empty()) return;
    Json presets = _load_preset_file();
    // A click too many must not cost a convention: asked first, No keeps it.
    if (presets.contains(name) &&
        QMessageBox::question(this, QStringLiteral("Delete Preset"),
                              QStringLiteral("Delete the preset “%1”?").arg(QString::fromStdString(name)),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // A name already gone from the file gets here without a question; the refresh below then takes
    // it out of the combo.
    presets.erase(name);
    if (!_save_preset_file(presets, QStringLiteral("Delete Preset"))) return;
    _refresh_preset_combo();
}

void PresetsRow::export_preset() {
    const std::string name = selected_name();
    // Load and Delete silently do nothing without a selection; Export says what is needed.
    if (name.empty()) {
        QMessageBox::warning(this, QStringLiteral("Export Preset"),
                             QStringLiteral("Please select a preset to export."));
        return;
    }
    const Json presets = _load_preset_file();
    const auto it = presets.find(name);
    if (it == presets.end()) return;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Preset"),
                                                      QString::fromStdString(name) + PRESET_SUFFIX,
                                                      QStringLiteral("VELMOR Preset (*.velmorpreset)"));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty()) return;
    try {
        write_preset_export(path, name, *it);
    } catch (const Error& e) {
        const QString reason = QString::fromStdString(e.what());
        report_action_failure(this, {.log_line = QStringLiteral("Preset export failed: ") + reason,
                                     .title = QStringLiteral("Export Preset"),
                                     .message = QStringLiteral("Could not write file:\n") + reason});
        return;
    }
    // Both values go into one arg() call, which fills the markers in a single pass. With chained
    // calls, a preset name containing "%2" would itself be filled with the path.
    hooks_.log(QStringLiteral("Preset \"%1\" exported to %2").arg(QString::fromStdString(name), path),
               "info");
    show_reveal_box(this, QMessageBox::Information, QStringLiteral("Export Preset"),
                    QStringLiteral("The preset “%1” was exported to:\n%2")
                        .arg(QString::fromStdString(name), QDir::toNativeSeparators(path)),
                    path);
}

// Merges the file's presets into the stored ones in memory and saves once, after all questions are
// answered. If the save fails, none of them is reported as imported and the combo stays unchanged.
void PresetsRow::import_preset() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Import Preset"), QString(),
                                     QStringLiteral("VELMOR Preset (*.velmorpreset);;JSON (*.json)"));
    if (path.isEmpty()) return;
    Json imported;
    try {
        imported = read_preset_import(path);
    } catch (const Error& e) {
        const QString reason = QString::fromStdString(e.what());
        report_action_failure(this, {.log_line = QStringLiteral("Preset import failed: ") + reason,
                                     .level = "warning",
                                     .title = QStringLiteral("Import Error"),
                                     .message = QStringLiteral("Could not read file:\n") + reason});
        return;
    }
    Json presets = _load_preset_file();
    QString last;
    ImportTally tally;
    // Say the file holds A, B and C, the store has B and C, and the user answers Yes for B and No
    // for C. A is added, B replaced and C kept, and C, the last name seen, ends up selected.
    for (const auto& [name, preset] : imported.items()) {
        const QString shown = QString::fromStdString(name);
        last = shown;
        const bool exists = presets.contains(name);
        if (exists && QMessageBox::question(this, QStringLiteral("Preset exists"),
                                            QStringLiteral("Preset \"") + shown +
                                                QStringLiteral("\" already exists. Overwrite?"),
                                            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            // The stored preset stays untouched, and the name is noted so the summary can account
            // for it.
            tally.kept.push_back(name);
            continue;
        }
        (exists ? tally.replaced : tally.added).push_back(name);
        presets[name] = preset;
    }
    if (!_save_preset_file(presets, QStringLiteral("Import Error"))) return;
    _refresh_preset_combo();
    select(last);
    const QString summary = import_summary(QFileInfo(path).fileName(), tally);
    const QStringList lines = summary.split(u'\n');
    // Folds the summary into one log line: the first line, a space, then the rest joined by "; ",
    // so lines X, Y and Z become "X Y; Z". split() returns at least one element even for empty
    // text, so front() is valid.
    hooks_.log(lines.front() + u' ' + lines.mid(1).join(QStringLiteral("; ")), "info");
    QMessageBox::information(this, QStringLiteral("Import Preset"), summary);
}

}  // namespace velmor
