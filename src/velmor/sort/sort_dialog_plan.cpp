// The sort dialog's planning: level rows and palette, the level-mode preview, template mode, the
// destination root with its overlay of what exists, and auto-assign.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "velmor/naming/element_defs.h"
#include "velmor/sort/auto_assign.h"
#include "velmor/sort/folder_tree.h"
#include "velmor/sort/sort_dialog.h"
#include "velmor/sort/sort_plan.h"
#include "velmor/widgets/button_look.h"
#include "velmor/widgets/flow_layout.h"
#include "velmor/widgets/naming_chip.h"

namespace velmor {

namespace {

const char SMALL_BTN_STYLE[] =
    "QPushButton { color: #888; background: #2d2d2d; border: 1px solid #444; border-radius: 3px; font-size: "
    "11px; }";
const char REMOVE_BTN_STYLE[] =
    "QPushButton { color: #cc6666; background: #2d2d2d; border: 1px solid #553333; border-radius: 3px; "
    "font-size: 13px; }";

// Makes the small square buttons of a level row. Their captions are single glyphs such as "↑", so
// the accessible name carries the real meaning, such as "Move … up".
QPushButton* small_button(const QString& text, const char* style, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFixedSize(22, 22);
    button->setStyleSheet(with_disabled_look(QString::fromLatin1(style)));
    button->setAccessibleName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, so without this Enter
    // could press a row's button and reorder or remove a level.
    button->setAutoDefault(false);
    return button;
}

// The last path component; no file-system call (a tree of 100,000 files is named this way).
QString file_name_of(const std::string& path) {
    // "Audio/Kick_01.wav" gives "Kick_01.wav"; a path without a slash is returned whole, and one
    // that ends in a slash gives an empty name.
    const std::size_t slash = path.find_last_of('/');
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The ids in the order of the ELEMENT_DEFS entries. The palette shows its chips in this order, and
// auto-assign gets the same list.
std::vector<std::string> element_ids() {
    std::vector<std::string> ids;
    for (const auto& [id, def] : ELEMENT_DEFS().entries()) ids.push_back(id);
    return ids;
}

// Every folder item of the tree, depth first in tree order.
template <typename Visit>
void for_each_folder(QTreeWidget* tree, Visit visit) {
    // An explicit stack instead of recursion. Items are pushed last to first so that the first is
    // popped first: with folders A (holding A1) and B, the visits run A, A1, B. Children are
    // pushed after the visit, so `visit` must not delete the item it is given.
    std::vector<QTreeWidgetItem*> stack;
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) stack.push_back(tree->topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        // An item that is not a folder is dropped together with whatever lies below it.
        if (item_kind(item) != KIND_FOLDER) continue;
        visit(item);
        for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
    }
}

}  // namespace

// Levels and palette.

void SortToFoldersDialog::_populate_palette() {
    // takeAt hands over the layout item, and deleting that does not delete the widget it manages.
    // The chip is therefore retired separately; a click on one of these chips may be what led
    // here.
    while (QLayoutItem* item = _palette_layout->takeAt(0)) {
        if (auto* chip = qobject_cast<NamingChip*>(item->widget())) chip->retire();
        delete item;
    }
    QWidget* content = _palette_layout->parentWidget();
    for (const std::string& id : element_ids()) {
        // An element already used as a level gets no chip, so the palette and the level rows never
        // show the same element twice.
        if (std::find(_levels.begin(), _levels.end(), id) != _levels.end()) continue;
        auto* chip = new NamingChip(id, content);
        connect(chip, &NamingChip::clicked, this,
                [this](const QString& element_id) { _add_level(element_id.toStdString()); });
        _palette_layout->addWidget(chip);
    }
}

// Refusing an id that is already present keeps the ids in _levels unique, which lets _remove_level
// and _move_level find a level by id alone. The rows are rebuilt before the preview because the
// preview writes its join lines into them by level position.
void SortToFoldersDialog::_add_level(const std::string& element_id) {
    if (std::find(_levels.begin(), _levels.end(), element_id) != _levels.end()) return;
    _levels.push_back(element_id);
    _rebuild_level_rows();
    _populate_palette();
    _refresh_preview();
}

void SortToFoldersDialog::_remove_level(const std::string& element_id) {
    const auto it = std::find(_levels.begin(), _levels.end(), element_id);
    if (it == _levels.end()) return;
    _levels.erase(it);
    _rebuild_level_rows();
    _populate_palette();
    _refresh_preview();
}

// `direction` is -1 for up and +1 for down. A step past either end swaps nothing: with three
// levels, moving the last one down gives at = 2 and other = 3, which is not below 3. The palette
// is left alone, as the set of levels stays the same.
void SortToFoldersDialog::_move_level(const std::string& element_id, int direction) {
    const auto it = std::find(_levels.begin(), _levels.end(), element_id);
    if (it != _levels.end()) {
        // Signed positions, so that moving the first level up gives -1 and fails the range check
        // instead of wrapping to a huge index.
        const std::ptrdiff_t at = it - _levels.begin();
        const std::ptrdiff_t other = at + direction;
        if (other >= 0 && other < std::ptrdiff_t(_levels.size())) std::swap(_levels[at], _levels[other]);
    }
    _rebuild_level_rows();
    _refresh_preview();
}

void SortToFoldersDialog::_rebuild_level_rows() {
    // Every row but the trailing stretch goes; rows are deleted later, as a button of one of
    // them may be what asked for this.
    while (_levels_vbox->count() > 1) {
        QLayoutItem* item = _levels_vbox->takeAt(0);
        if (QWidget* row = item->widget()) {
            // Deletion waits for the event loop, so the old row is hidden now; otherwise it could
            // still be drawn beside the new ones.
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    // The entries point at rows that are about to be deleted. They must go before anything walks
    // _level_rows again.
    _level_rows.clear();
    QWidget* content = _levels_vbox->parentWidget();
    QFont mono(QStringLiteral("Menlo"));
    mono.setFamilies({QStringLiteral("Menlo"), QStringLiteral("Courier New")});
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    for (std::size_t i = 0; i < _levels.size(); ++i) {
        // A copy of the id, which the button handlers below capture by value. They outlast this
        // loop, and _levels may be reordered or shortened before they run, so neither an index nor
        // a reference into the vector would do.
        const std::string id = _levels[i];
        // The row's controls, and below them the line that says when this level ends a run of
        // levels joined into one folder name.
        auto* row = new QWidget(content);
        auto* stack = new QVBoxLayout(row);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        auto* layout = new QHBoxLayout;
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        stack->addLayout(layout);
        // Each level below the first is indented by two more spaces: level 0 has none, level 1 has
        // two, level 2 has four. The fixed-pitch font keeps these steps even.
        auto* marker =
            new QLabel(i == 0 ? QStringLiteral("├─") : QString(int(i) * 2, ' ') + QStringLiteral("└─"), row);
        marker->setFont(mono);
        marker->setStyleSheet(QStringLiteral("color: #888;"));
        // 24 px, or as wide as its text where that is wider: a deep level's indent must not
        // push its branch out of sight.
        marker->setFixedWidth(std::max(24, marker->sizeHint().width()));
        marker->setAccessibleDescription(QStringLiteral("Folder level %1").arg(i + 1));
        layout->addWidget(marker);
        auto* chip = new NamingChip(id, row);
        // No click handler is connected to a chip in a row, so it shows the plain arrow cursor.
        chip->setCursor(Qt::ArrowCursor);
        layout->addWidget(chip);
        layout->addStretch();
        const QString label = chip->accessibleName();
        auto* up =
            small_button(QStringLiteral("↑"), SMALL_BTN_STYLE, QStringLiteral("Move %1 up").arg(label), row);
        auto* down = small_button(QStringLiteral("↓"), SMALL_BTN_STYLE,
                                  QStringLiteral("Move %1 down").arg(label), row);
        auto* remove =
            small_button(QStringLiteral("×"), REMOVE_BTN_STYLE, QStringLiteral("Remove %1").arg(label), row);
        layout->addWidget(up);
        layout->addWidget(down);
        layout->addWidget(remove);
        connect(up, &QPushButton::clicked, this, [this, id] { _move_level(id, -1); });
        connect(down, &QPushButton::clicked, this, [this, id] { _move_level(id, +1); });
        connect(remove, &QPushButton::clicked, this, [this, id] { _remove_level(id); });

        // Stays hidden and takes no room until _show_level_joins gives it a text.
        auto* join = new QLabel(row);
        join->setWordWrap(true);
        join->setStyleSheet(QStringLiteral("color: #9fb4cc; font-size: 11px;"));
        join->hide();
        stack->addWidget(join);

        // Inserting at the level's own index puts the rows in level order and keeps the trailing
        // stretch last.
        _levels_vbox->insertWidget(int(i), row);
        _level_rows.push_back({row, marker, join});
    }
    // Fresh rows start enabled and unfaded, so the state for the current mode has to be applied to
    // them again.
    _show_levels_apply();
}

// Positions in `runs` index both _levels and _level_rows, so the rows must already match the
// levels. For three levels with runs {first 0, count 2} and {first 2, count 1}, one line appears
// under row 1 and none under row 2. An empty list just removes every line.
void SortToFoldersDialog::_show_level_joins(const std::vector<LevelRun>& runs) {
    for (const LevelRow& level : _level_rows) {
        level.join->clear();
        level.join->hide();
    }
    for (const LevelRun& run : runs) {
        // A run of one level joins nothing. A run reaching past the rows is skipped, which keeps
        // the indexing below in range.
        if (run.count < 2 || run.first + run.count > _level_rows.size()) continue;
        QStringList labels;
        for (std::size_t i = run.first; i < run.first + run.count; ++i) {
            // An id without a definition is shown as the id itself.
            const ElementDef* def = ELEMENT_DEFS().find(_levels[i]);
            labels << QString::fromStdString(def ? def->label : _levels[i]);
        }
        // Below the run's last row, lined up with the chip of its first.
        QLabel* note = _level_rows[run.first + run.count - 1].join;
        // setFixedWidth also sets the maximum width, so this value is right even before the row
        // has been laid out, when width() would not be. The 4 matches the spacing between marker
        // and chip.
        note->setContentsMargins(_level_rows[run.first].marker->maximumWidth() + 4, 0, 0, 0);
        note->setText(labels.join(QStringLiteral(" + ")) + QStringLiteral(" → one folder"));
        note->show();
    }
}

void SortToFoldersDialog::_show_levels_apply() {
    const bool apply = _template_root.isEmpty();
    _levels_note->setVisible(!apply);
    // Chips keep their colours when disabled: what does not apply is drawn faded as well.
    auto fade = [apply](QWidget* widget) {
        if (apply) {
            // Setting a null effect makes Qt delete the one installed before, so nothing is left
            // to free here.
            widget->setGraphicsEffect(nullptr);
        } else if (!widget->graphicsEffect()) {
            // The widget takes ownership of the effect. The check above keeps an already faded
            // widget from getting a new one on each call.
            auto* effect = new QGraphicsOpacityEffect(widget);
            effect->setOpacity(0.4);
            widget->setGraphicsEffect(effect);
        }
    };
    for (const LevelRow& level : _level_rows) {
        level.row->setEnabled(apply);
        fade(level.row);
    }
    // A running scan disables the palette without fading it; the fade is tied to template mode
    // alone.
    _palette_scroll->setEnabled(apply && !_scanning);
    fade(_palette_layout->parentWidget());
}

// Preview in level mode.

const ResolvedMap& SortToFoldersDialog::_resolve_files() const {
    // A shared empty map, so that a reference can be returned before any scan result exists.
    // Callers then loop over nothing and need no special case.
    static const ResolvedMap none;
    return _resolve_cache ? *_resolve_cache : none;
}

// The error report comes after the whole rebuild, and also after the early returns inside
// _refresh_preview_impl, so the tree and panel are complete by then.
void SortToFoldersDialog::_refresh_preview() {
    _refresh_preview_impl();
    _maybe_report_scan_error();
}

void SortToFoldersDialog::_fill_unsorted(const std::vector<const ClipFiles*>& groups) {
    // The panel's signals are held back during the bulk insert, so callers must call
    // _update_move_btn themselves afterwards. They also have to clear the panel first, as this
    // only adds.
    const QSignalBlocker quiet(_unassigned);
    // Two groups may list the same file. It is shown once, at the place where it was first met.
    std::unordered_set<std::string> seen;
    QList<QTreeWidgetItem*> items;
    for (const ClipFiles* group : groups)
        for (const std::string& file : group->files)
            if (seen.insert(file).second)
                items << FolderTree::_make_file_item(file_name_of(file), QString::fromStdString(file));
    _unassigned->addTopLevelItems(items);
}

// Rebuilds tree and panel from nothing, so placements made by hand in the tree are lost on a
// change of levels. In template mode it returns at once and leaves both as they are.
void SortToFoldersDialog::_refresh_preview_impl() {
    if (!_template_root.isEmpty()) return;
    _tree->clear();
    _unassigned->clear();
    QTreeWidgetItem* root = FolderTree::_make_folder_item(QStringLiteral("."), QStringLiteral("."));
    const ResolvedMap& resolved = _resolve_files();

    // Without levels there is no plan to compute: each resolved file starts in the unsorted panel,
    // and the tree holds the root item plus whatever the destination overlay adds.
    if (_levels.empty()) {
        _tree->addTopLevelItem(root);
        // Expansion is state of the view, so it has an effect only once the item is in the tree.
        root->setExpanded(true);
        std::vector<const ClipFiles*> groups;
        for (const ClipFiles& group : resolved) groups.push_back(&group);
        _fill_unsorted(groups);
        _overlay_existing_dest();
        _update_move_btn();
        return;
    }

    const PlanResult result = compute_plan(_inputs(), _levels, _clip_data, resolved);
    _show_level_joins(result.runs);
    // Folder items are made detached and put into the tree at once: far cheaper for large plans.
    QList<QTreeWidgetItem*> top = {root};
    // Maps each folder path made so far to its item, including the intermediate folders that hold
    // no files of their own.
    std::unordered_map<std::string, QTreeWidgetItem*> made;
    // Walks the path one component at a time and makes what is missing. "Drums/Kick" makes "Drums"
    // and then "Drums/Kick" below it; a later "Drums/Snare" finds "Drums" in `made` and adds only
    // the last part.
    auto get_or_create = [&](const std::string& subpath) {
        if (const auto it = made.find(subpath); it != made.end()) return it->second;
        QTreeWidgetItem* parent = nullptr;
        std::string running;
        std::size_t start = 0;
        while (start <= subpath.size()) {
            // After the last slash find returns npos, which min turns into the path's length. For
            // "Drums/Kick" the parts are 0–5 and 6–10; start then becomes 11, past the size of 10,
            // and the loop ends.
            const std::size_t end = std::min(subpath.find('/', start), subpath.size());
            const std::string component = subpath.substr(start, end - start);
            running += (running.empty() ? "" : "/") + component;
            auto& item = made[running];
            if (!item) {
                item = FolderTree::_make_folder_item(QString::fromStdString(component),
                                                     QString::fromStdString(running));
                if (parent)
                    parent->addChild(item);
                else
                    top << item;
            }
            parent = item;
            start = end + 1;
        }
        return parent;
    };
    for (const auto& [subpath, files] : result.plan.folders()) {
        QTreeWidgetItem* folder = get_or_create(subpath);
        QList<QTreeWidgetItem*> children;
        for (const std::string& file : files)
            children << FolderTree::_make_file_item(file_name_of(file), QString::fromStdString(file));
        folder->addChildren(children);
    }
    _tree->addTopLevelItems(top);
    _tree->expandAll();

    // The plan reports unresolved clips by display name, so whole groups are matched by that name
    // and all files of such a group go to the panel.
    std::unordered_set<std::string> unresolved(result.unresolved.begin(), result.unresolved.end());
    std::vector<const ClipFiles*> groups;
    for (const ClipFiles& group : resolved)
        if (unresolved.contains(group.display_name)) groups.push_back(&group);
    _fill_unsorted(groups);
    // The overlay must follow the filling of the panel, because it ends with auto-assign, which
    // draws from there. The button comes last, as it counts the files in both places.
    _overlay_existing_dest();
    _update_move_btn();
}

// Template mode.

void SortToFoldersDialog::_load_template() {
    // The chooser opens at the current template, else at the destination, else in the home folder.
    QString start = _template_root;
    if (start.isEmpty()) start = _dest_root;
    if (start.isEmpty()) start = QDir::homePath();
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select Template Folder"), start);
    if (chosen.isEmpty()) return;
    set_template_root(chosen);
}

void SortToFoldersDialog::set_template_root(const QString& path) {
    // cleanPath drops a trailing slash. Without that, "/Jobs/Film/" would give an empty file name
    // for the label, and the later comparison with a listing's root could fail over spelling
    // alone.
    _template_root = QDir::cleanPath(path);
    _tmpl_display->setText(QFileInfo(_template_root).fileName());
    _tmpl_display->setStyleSheet(path_label_style(true));
    _tmpl_clear_btn->setEnabled(true);
    _show_level_joins({});
    _show_levels_apply();
    _dest_root = _template_root;
    _dest_display->setText(_dest_root);
    _dest_display->setStyleSheet(path_label_style(true));
    // One walk serves both: the template's folders and what exists at the (same) destination.
    _template_listing.reset();
    _start_walk(_dest_root);
    // With the listing just reset, this empties the tree and moves every resolved file to the
    // panel. _on_listing calls it again to add the folders once the walk has delivered.
    _populate_template_tree();
}

void SortToFoldersDialog::_populate_template_tree() {
    _tree->clear();
    _unassigned->clear();
    if (_template_listing) {
        std::unordered_map<std::string, QTreeWidgetItem*> made;
        QList<QTreeWidgetItem*> top;
        for (const WalkEntry& entry : _template_listing->entries) {
            // Files found in the template are ignored here; only its folder structure is copied.
            if (!entry.folder) continue;
            QTreeWidgetItem* item = FolderTree::_make_folder_item(QString::fromStdString(entry.name),
                                                                  QString::fromStdString(entry.relative));
            // Parents have to come before their children in the listing: at() below throws if the
            // parent folder has not been made yet.
            made[entry.relative] = item;
            const std::size_t slash = entry.relative.rfind('/');
            if (slash == std::string::npos)
                top << item;
            else
                made.at(entry.relative.substr(0, slash))->addChild(item);
        }
        _tree->addTopLevelItems(top);
        _tree->expandAll();
    }
    std::vector<const ClipFiles*> groups;
    for (const ClipFiles& group : _resolve_files()) groups.push_back(&group);
    _fill_unsorted(groups);
    _overlay_existing_dest();
    // The overlay has already tried this if it ran to its end. The second call covers the case
    // where it returned early because the destination has not been read, so that files can still
    // go to the template's own folders.
    _try_auto_assign_unassigned();
    _update_move_btn();
    _maybe_report_scan_error();
}

// The root is cleared first, since both calls at the end read it to tell the mode. The destination
// stays where the template put it, and its listing is kept, so the rebuilt preview can overlay it
// without another walk.
void SortToFoldersDialog::_clear_template() {
    _template_root.clear();
    _template_listing.reset();
    _tmpl_display->setText(QStringLiteral("(none)"));
    _tmpl_display->setStyleSheet(path_label_style(false));
    _tmpl_clear_btn->setEnabled(false);
    _show_levels_apply();
    _refresh_preview();
}

// Destination root and its overlay.

void SortToFoldersDialog::_pick_dest() {
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select Destination Root"), QDir::homePath());
    if (chosen.isEmpty()) return;
    set_dest_root(chosen);
}

void SortToFoldersDialog::set_dest_root(const QString& path) {
    _dest_root = QDir::cleanPath(path);
    _dest_display->setText(_dest_root);
    _dest_display->setStyleSheet(path_label_style(true));
    // The tree keeps every folder and file the user placed, in level mode as in template mode;
    // only what showed an earlier destination goes. The new overlay follows when the folder has
    // been read.
    _clear_overlay();
    _start_walk(_dest_root);
    // The walk just started makes the dialog busy, so this disables the button until _on_listing
    // updates it again.
    _update_move_btn();
}

void SortToFoldersDialog::_clear_overlay() {
    // Depth first; true when `item` is to go: an existing file, or a folder that only the
    // overlay made and that holds nothing else.
    std::function<bool(QTreeWidgetItem*)> prune = [&](QTreeWidgetItem* item) {
        const QString kind = item_kind(item);
        // Existing files go and files the user placed stay. Folders are decided below, once their
        // children have been pruned.
        if (kind == KIND_EXISTING) return true;
        if (kind != KIND_FOLDER) return false;
        // Backwards, so that taking a child out does not shift those still to be checked.
        // takeChild passes ownership to the caller, hence the delete.
        for (int i = item->childCount() - 1; i >= 0; --i)
            if (prune(item->child(i))) delete item->takeChild(i);
        // Read before the mark is erased on the next line. An overlay folder that now holds a file
        // the user dropped in is kept and loses its mark, so from then on it counts as the user's
        // and later clearings leave it alone.
        const bool made_by_overlay = item->data(0, ROLE_FROM_DESTINATION).toBool();
        item->setData(0, ROLE_FROM_DESTINATION, QVariant());
        item->setData(0, Qt::ForegroundRole, QVariant());
        return made_by_overlay && item->childCount() == 0;
    };
    for (int i = _tree->topLevelItemCount() - 1; i >= 0; --i)
        if (prune(_tree->topLevelItem(i))) delete _tree->takeTopLevelItem(i);
}

void SortToFoldersDialog::_start_walk(const QString& root) {
    // A walk that an earlier choice started still delivers: a template waiting for its folders
    // takes them from whichever walk read its root.
    _dest_listing.reset();
    auto* watcher = new QFutureWatcher<FolderListing>(this);
    // Remembers the latest walk. Comparing against it on delivery tells the current destination's
    // result from one that a newer choice has replaced.
    _dest_walk = watcher;
    // Connected before setFuture, so that a walk which finishes very quickly is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        _when_idle([this, watcher] {
            // Compared when the step runs, not when the walk ends: the step may have waited for a
            // drag or a menu to close, and another destination may have been chosen by then.
            const bool of_destination = watcher == _dest_walk;
            if (of_destination) _dest_walk = nullptr;
            _on_listing(watcher->result(), of_destination);
            watcher->deleteLater();
        });
    });
    // The pool thread gets its own copy of the path and does not touch the dialog; the result
    // comes back through the watcher.
    watcher->setFuture(QtConcurrent::run(walk_folder, root.toStdString(), true, MAX_WALK_DEPTH));
}

// One listing can serve as destination, template or both. If template /T is chosen and then
// destination /D before /T has been read, /T arrives with of_destination false and fills the
// template tree, while /D only adds its overlay.
void SortToFoldersDialog::_on_listing(const FolderListing& listing, bool of_destination) {
    // Stored first, because _populate_template_tree below overlays the destination from this
    // member.
    if (of_destination) _dest_listing = listing;
    if (!_template_root.isEmpty() && !_template_listing && listing.root == _template_root.toStdString()) {
        _template_listing = listing;
        _populate_template_tree();  // overlays the destination too, when read
        return;
    }
    if (!of_destination) return;
    _overlay_existing_dest();
    _update_move_btn();
}

void SortToFoldersDialog::_overlay_existing_dest() {
    // A listing counts only while its root is still the chosen destination.
    if (_dest_root.isEmpty() || !_dest_listing || _dest_listing->root != _dest_root.toStdString()) return;
    std::unordered_map<std::string, QTreeWidgetItem*> index;
    for_each_folder(_tree, [&](QTreeWidgetItem* item) {
        // If two folders carry the same path, the first in tree order keeps the entry and receives
        // the overlay's children.
        index.try_emplace(item->data(0, ROLE_DATA).toString().toStdString(), item);
    });
    // New children are gathered per parent and inserted at once; items made in this pass are
    // still detached and take theirs directly.
    std::unordered_set<QTreeWidgetItem*> fresh;
    std::map<QTreeWidgetItem*, QList<QTreeWidgetItem*>> pending;
    QList<QTreeWidgetItem*> top;
    std::vector<QTreeWidgetItem*> to_expand;
    const QColor blue(QString::fromLatin1(EXISTING_COLOR));
    auto attach = [&](QTreeWidgetItem* parent, QTreeWidgetItem* child) {
        if (fresh.contains(parent))
            parent->addChild(child);
        else
            pending[parent] << child;
    };
    for (const WalkEntry& entry : _dest_listing->entries) {
        const std::size_t slash = entry.relative.rfind('/');
        const std::string parent_path =
            slash == std::string::npos ? std::string() : entry.relative.substr(0, slash);
        if (entry.folder) {
            if (const auto it = index.find(entry.relative); it != index.end()) {
                // The folder exists both in the tree and on disk: it only turns blue. It gets no
                // destination mark, so _clear_overlay removes the colour but keeps the folder.
                it->second->setForeground(0, blue);
                continue;
            }
            QTreeWidgetItem* item = FolderTree::_make_folder_item(QString::fromStdString(entry.name),
                                                                  QString::fromStdString(entry.relative));
            item->setForeground(0, blue);
            // The mark by which _clear_overlay later recognises a folder that came only from the
            // disk.
            item->setData(0, ROLE_FROM_DESTINATION, true);
            fresh.insert(item);
            to_expand.push_back(item);
            // "Mix" has no parent path and becomes a top-level item; "Mix/Old" is hung below the
            // item indexed as "Mix".
            const auto parent = parent_path.empty() ? index.end() : index.find(parent_path);
            if (parent != index.end())
                attach(parent->second, item);
            else
                top << item;
            // Indexed at once, so that entries further down the listing can find this folder as
            // their parent.
            index[entry.relative] = item;
            continue;
        }
        if (parent_path.empty()) continue;  // files directly in the root are not shown
        const auto parent = index.find(parent_path);
        if (parent == index.end()) continue;
        attach(parent->second, FolderTree::_make_existing_item(QString::fromStdString(entry.name),
                                                               QString::fromStdString(entry.path)));
    }
    for (auto& [parent, children] : pending) parent->addChildren(children);
    _tree->addTopLevelItems(top);
    // Expanded only now, when the items are part of the tree; on detached items it would have no
    // effect.
    for (QTreeWidgetItem* item : to_expand) item->setExpanded(true);
    for (auto& [parent, children] : pending) parent->setExpanded(true);
    // The overlay may have brought folders that suit files still unsorted, so they are tried
    // against the enlarged tree.
    _try_auto_assign_unassigned();
}

void SortToFoldersDialog::_try_auto_assign_unassigned() {
    if (_unassigned->file_count() == 0) return;
    std::vector<std::string> subpaths;
    std::unordered_map<std::string, QTreeWidgetItem*> first_item;
    for_each_folder(_tree, [&](QTreeWidgetItem* item) {
        std::string subpath = item->data(0, ROLE_DATA).toString().toStdString();
        if (subpath.empty()) return;
        // Where a path occurs twice, files matched to either entry go to the first folder in tree
        // order.
        first_item.try_emplace(subpath, item);
        subpaths.push_back(std::move(subpath));
    });
    if (subpaths.empty()) return;

    std::vector<std::string> files;
    files.reserve(std::size_t(_unassigned->file_count()));
    // `files` follows the panel's row order, and the loop further down relies on files[i] and
    // all[i] being the same row.
    for (int i = 0; i < _unassigned->file_count(); ++i)
        files.push_back(_unassigned->topLevelItem(i)->data(0, ROLE_DATA).toString().toStdString());
    AutoAssigner assigner(_inputs(), element_ids(), _clip_data, _resolve_files());
    // For each file an index into `subpaths`, negative when none fits. With subpaths {"Drums",
    // "Bass"} and best {1, -1}, the first file goes to "Bass" and the second stays unsorted.
    const std::vector<int> best = assigner.assign(files, subpaths);

    std::map<QTreeWidgetItem*, QList<QTreeWidgetItem*>> placed;
    // Takes all rows out in one step, and with them their ownership: each item must either go back
    // to the panel or be deleted.
    QList<QTreeWidgetItem*> all = _unassigned->invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem*> remaining;
    for (qsizetype i = 0; i < all.size(); ++i) {
        QTreeWidgetItem* folder =
            best[std::size_t(i)] >= 0 ? first_item.at(subpaths[std::size_t(best[std::size_t(i)])]) : nullptr;
        if (!folder) {
            remaining << all[i];
            continue;
        }
        placed[folder] << FolderTree::_make_file_item(file_name_of(files[std::size_t(i)]),
                                                      QString::fromStdString(files[std::size_t(i)]));
        // The tree gets a newly made item for this path, so the detached panel row is freed here.
        delete all[i];
    }
    _unassigned->addTopLevelItems(remaining);
    // Each folder receives its files in one insert and is opened, so that the user can check what
    // was placed automatically.
    for (auto& [folder, items] : placed) {
        folder->addChildren(items);
        folder->setExpanded(true);
    }
}

}  // namespace velmor
