// The two lists: items, drags, drops, the folder menu and reading the plan back.
#include "velmor/sort/folder_tree.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <map>
#include <unordered_set>

#include "velmor/sort/channel_groups.h"

namespace velmor {

namespace {

const char TREE_STYLE[] =
    "QTreeWidget { background: #1e1e1e; border: 1px solid #3a3a3a; border-radius: 4px; color: #d4d4d4; }"
    "QTreeWidget::item { padding-top: 2px; padding-bottom: 2px; }"
    "QTreeWidget::item:selected { background: #2a3a4a; }"
    "QTreeWidget::item:hover { background: #252525; }"
    "QTreeWidget::branch { background: #1e1e1e; }";

const char PANEL_STYLE[] =
    "QTreeWidget { background: #181818; border: 1px solid #3a3a3a; border-radius: 4px; color: #d4d4d4; }"
    "QTreeWidget::item { padding-top: 2px; padding-bottom: 2px; }"
    "QTreeWidget::item:selected { background: #2a3a4a; }"
    "QTreeWidget::item:hover { background: #252525; }";

const char MENU_STYLE[] =
    "QMenu { background: #2d2d2d; border: 1px solid #555; color: #d4d4d4; }"
    "QMenu::item:selected { background: #3a4a5a; }"
    "QMenu::item:disabled { color: #555; }";

// The drag carries only this marker text; the items themselves travel through
// FolderTree::_current_drag. A drag without mime data is refused as well.
bool is_marker(const QMimeData* mime) { return mime && mime->text() == DRAG_MARKER; }

// The subpath with its last component cut, or "" when it has one component only.
QString parent_part(const QString& subpath) {
    // For example, "Drums/Kick" gives "Drums", and "Drums" has no slash and gives "".
    const qsizetype slash = subpath.lastIndexOf('/');
    return slash < 0 ? QString() : subpath.left(slash);
}

// A typed folder name, made safe as a relative path (it may hold "/" to add depth); "" when it
// names no folder at all ("." or "./").
QString safe_name(const QString& typed) {
    // Normalising comes first so that every spelling of the root is caught as "." before the name
    // is sanitised. Empty text counts as the root too, so it also returns "".
    const std::string normal = normalize_subpath(typed.toStdString());
    return normal == "." ? QString() : QString::fromStdString(sanitize_subpath(normal));
}

// `name` below the folder whose subpath is `parent` (the root's is ".").
QString child_subpath(const QString& parent, const QString& name) {
    return QString::fromStdString(join_subpath(parent.toStdString(), name.toStdString()));
}

// Meaningful for file items only: their ROLE_DATA is the source path, while a folder's is its
// subpath.
std::string channel_key_of(const QTreeWidgetItem* item) {
    return channel_group_key(item->data(0, ROLE_DATA).toString().toStdString());
}

// What holds `item`: its parent, or the top level of its list.
QTreeWidgetItem* holder_of(QTreeWidgetItem* item) {
    // A top-level item has no parent item, so the invisible root stands in, and callers can walk
    // childCount() and child() the same way at any depth. The item must already be in a list,
    // because treeWidget() is used unchecked.
    return item->parent() ? item->parent() : item->treeWidget()->invisibleRootItem();
}

// `items` with the other channel files of their clips that lie beside them (in the same folder,
// or at the top level of the same list), so that a clip's channels travel together. Each group
// comes in list order, where the first of its dragged items stood.
QList<QTreeWidgetItem*> with_channel_partners(const QList<QTreeWidgetItem*>& items) {
    // First the channel keys wanted in each holder are gathered, then each holder is scanned once,
    // however many of its items are dragged. Keying by holder keeps a clip of the same name in
    // another folder out of the drag.
    std::map<QTreeWidgetItem*, std::unordered_set<std::string>> wanted;
    for (QTreeWidgetItem* item : items) wanted[holder_of(item)].insert(channel_key_of(item));
    std::map<std::pair<QTreeWidgetItem*, std::string>, QList<QTreeWidgetItem*>> members;
    for (const auto& [holder, keys] : wanted) {
        for (int i = 0; i < holder->childCount(); ++i) {
            QTreeWidgetItem* child = holder->child(i);
            // Folders and files already on disk are never pulled into a drag, even when their text
            // would give a matching key.
            if (item_kind(child) != KIND_FILE) continue;
            std::string key = channel_key_of(child);
            if (keys.contains(key)) members[{holder, std::move(key)}] << child;
        }
    }
    QList<QTreeWidgetItem*> widened;
    QSet<QTreeWidgetItem*> taken;
    // The first dragged item of a group brings in the whole group, and its later members are
    // skipped through `taken`. With L and R side by side, dragging x and then R yields x, L, R,
    // each once.
    for (QTreeWidgetItem* item : items) {
        if (taken.contains(item)) continue;
        for (QTreeWidgetItem* member : members[{holder_of(item), channel_key_of(item)}])
            if (!taken.contains(member)) {
                taken.insert(member);
                widened << member;
            }
    }
    return widened;
}

}  // namespace

// Shared by both lists: startDrag fills it, dropEvent reads it, and it is cleared once the drag is
// over. The pointers are borrowed; the items stay owned by their tree.
QList<QTreeWidgetItem*> FolderTree::_current_drag;

QString item_kind(const QTreeWidgetItem* item) {
    return item ? item->data(0, ROLE_TYPE).toString() : QString();
}

// Interactions nest, so they are counted. Add Subfolder from the context menu takes the count from
// 1 to 2, then back through 1 to 0, and interaction_ended is emitted once, at the end.
SortList::Interaction::Interaction(SortList* list) : list(list) { ++list->_interactions; }

SortList::Interaction::~Interaction() {
    if (--list->_interactions == 0) emit list->interaction_ended();
}

SortList::SortList(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
}

QList<QTreeWidgetItem*> SortList::dragged_items() const {
    QList<QTreeWidgetItem*> items;
    for (QTreeWidgetItem* item : selectedItems())
        if (item_kind(item) == KIND_FILE) items << item;
    return items;
}

// Replaces the view's own startDrag, which would remove the selected rows after a move. Here
// dropEvent has already moved the items, so nothing may be removed afterwards.
void SortList::startDrag(Qt::DropActions) {
    const QList<QTreeWidgetItem*> items = with_channel_partners(dragged_items());
    if (items.isEmpty()) return;
    // Taken only after the empty check, so a drag with nothing to carry does not emit
    // interaction_ended.
    const Interaction interaction(this);
    // Must be set before the drag runs, because the drop is delivered while exec() is still on the
    // stack.
    FolderTree::_current_drag = items;
    QPointer<SortList> self(this);
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(DRAG_MARKER);
    drag->setMimeData(mime);
    if (_drag_runner)
        _drag_runner(drag);
    else
        drag->exec(Qt::MoveAction);
    // Cleared whether the drag was dropped or cancelled, so dropEvent refuses a marker that
    // arrives without a running drag.
    FolderTree::_current_drag.clear();
    if (self) drag_ended();
}

FolderTree::FolderTree(QWidget* parent) : SortList(parent) {
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setStyleSheet(QString::fromLatin1(TREE_STYLE));
    setAccessibleName(QStringLiteral("Destination"));
    connect(this, &QWidget::customContextMenuRequested, this, &FolderTree::_show_context_menu);
}

// Folders take drops but lack the drag flag, so they stay where they are. The item comes back
// without a parent, and the caller must add it to a tree.
QTreeWidgetItem* FolderTree::_make_folder_item(const QString& label, const QString& subpath) {
    auto* item = new QTreeWidgetItem(QStringList{label});
    item->setData(0, ROLE_TYPE, KIND_FOLDER);
    item->setData(0, ROLE_DATA, subpath);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsSelectable);
    return item;
}

QTreeWidgetItem* FolderTree::_make_file_item(const QString& filename, const QString& src_path) {
    // The leading spaces are for display only; the plan is read from ROLE_DATA, never from the
    // label.
    auto* item = new QTreeWidgetItem(QStringList{QStringLiteral("   ") + filename});
    item->setData(0, ROLE_TYPE, KIND_FILE);
    item->setData(0, ROLE_DATA, src_path);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsSelectable);
    return item;
}

QTreeWidgetItem* FolderTree::_make_existing_item(const QString& filename, const QString& path) {
    auto* item = new QTreeWidgetItem(QStringList{QStringLiteral("   ") + filename});
    item->setData(0, ROLE_TYPE, KIND_EXISTING);
    item->setData(0, ROLE_DATA, path);
    // Enabled only: a file already on disk can be neither selected nor dragged.
    item->setFlags(Qt::ItemIsEnabled);
    item->setForeground(0, QColor(QString::fromLatin1(EXISTING_COLOR)));
    return item;
}

// Climbs from the item under the cursor, so a drop on a file lands in the folder holding it.
// Returns null over empty space or when no ancestor is a folder.
QTreeWidgetItem* FolderTree::_folder_at(const QPoint& pos) const {
    QTreeWidgetItem* item = itemAt(pos);
    while (item && item_kind(item) != KIND_FOLDER) item = item->parent();
    return item;
}

void FolderTree::dragEnterEvent(QDragEnterEvent* event) {
    // Only the marker is checked here; whether the position is a valid target is decided on each
    // move and again at the drop.
    if (is_marker(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FolderTree::dragMoveEvent(QDragMoveEvent* event) {
    // The view's own handling scrolls a long tree near its edges; the decision is ours.
    QTreeWidget::dragMoveEvent(event);
    if (is_marker(event->mimeData()) && _folder_at(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FolderTree::dropEvent(QDropEvent* event) {
    QTreeWidgetItem* target = _folder_at(event->position().toPoint());
    if (!is_marker(event->mimeData()) || !target || _current_drag.isEmpty()) {
        event->ignore();
        return;
    }
    // A copy, so the loops below do not depend on the shared list.
    const QList<QTreeWidgetItem*> moved = _current_drag;
    for (QTreeWidgetItem* item : moved) {
        // The item may come from either list, at the top level or inside a folder. It must be
        // detached first, because addChild() ignores an item that still belongs to a tree.
        if (QTreeWidgetItem* parent = item->parent()) {
            parent->removeChild(item);
        } else if (QTreeWidget* holder = item->treeWidget()) {
            holder->takeTopLevelItem(holder->indexOfTopLevelItem(item));
        }
        // Appends at the end, so a file dropped on its own folder moves behind the other children.
        target->addChild(item);
    }
    target->setExpanded(true);
    clearSelection();
    for (QTreeWidgetItem* item : moved) item->setSelected(true);
    event->setDropAction(Qt::MoveAction);
    event->accept();
    emit changed();
}

void FolderTree::_show_context_menu(const QPoint& pos) {
    QTreeWidgetItem* item = itemAt(pos);
    if (!item || item_kind(item) != KIND_FOLDER) return;
    const Interaction interaction(this);
    QMenu menu(this);
    menu.setStyleSheet(QString::fromLatin1(MENU_STYLE));
    QAction* add = menu.addAction(QStringLiteral("Add Subfolder"));
    QAction* rename = menu.addAction(QStringLiteral("Rename"));
    menu.addSeparator();
    QAction* remove = menu.addAction(QStringLiteral("Delete"));
    // Files already on disk count as children too, so only a folder showing nothing can be
    // deleted.
    remove->setEnabled(item->childCount() == 0);
    _open_menu = &menu;
    // Returns null when the menu is dismissed, and then no branch below matches.
    QAction* chosen = menu.exec(viewport()->mapToGlobal(pos));
    _open_menu = nullptr;
    if (chosen == add)
        _add_subfolder(item);
    else if (chosen == rename)
        _rename_folder(item);
    else if (chosen == remove)
        _delete_folder(item);
}

void FolderTree::_add_subfolder(QTreeWidgetItem* parent_item) {
    const Interaction interaction(this);
    bool ok = false;
    const QString typed =
        QInputDialog::getText(this, QStringLiteral("New Folder"), QStringLiteral("Folder name:"),
                              QLineEdit::Normal, QString(), &ok)
            .trimmed();
    // A name with "/" makes one item: "A/B" typed below "Drums" is labelled "A/B" and carries the
    // whole path.
    const QString name = safe_name(typed);
    if (!ok || name.isEmpty()) return;
    const QString subpath = child_subpath(parent_item->data(0, ROLE_DATA).toString(), name);
    parent_item->addChild(_make_folder_item(name, subpath));
    parent_item->setExpanded(true);
    emit changed();
}

void FolderTree::_rename_folder(QTreeWidgetItem* item) {
    const Interaction interaction(this);
    bool ok = false;
    const QString typed =
        QInputDialog::getText(this, QStringLiteral("Rename Folder"), QStringLiteral("New name:"),
                              QLineEdit::Normal, item->text(0).trimmed(), &ok)
            .trimmed();
    const QString name = safe_name(typed);
    if (!ok || name.isEmpty()) return;
    const QString old_subpath = item->data(0, ROLE_DATA).toString();
    const QString new_subpath = child_subpath(parent_part(old_subpath), name);
    // Subfolders store their full subpath, so they must follow the rename. Renaming "Drums/Kick"
    // to "Snare" gives "Drums/Snare", and everything below gets that new prefix.
    _repath_subtree(item, old_subpath, new_subpath);
    item->setText(0, name);
    item->setData(0, ROLE_DATA, new_subpath);
    emit changed();
}

void FolderTree::_repath_subtree(QTreeWidgetItem* item, const QString& old_prefix,
                                 const QString& new_prefix) {
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        // Files hold a source path, which a folder rename must not touch.
        if (item_kind(child) != KIND_FOLDER) continue;
        const QString old_subpath = child->data(0, ROLE_DATA).toString();
        // Below the root "." a subpath does not repeat the prefix: all of it is the rest.
        const QString rest =
            old_prefix == QLatin1String(".") ? old_subpath : old_subpath.mid(old_prefix.size());
        child->setData(0, ROLE_DATA, child_subpath(new_prefix, rest));
        // The same prefixes serve at every depth, since each descendant still carries the old one
        // until its own turn. From "Drums" to "Perc", "Drums/Kick/In" leaves the rest "/Kick/In",
        // which is joined to "Perc".
        _repath_subtree(child, old_prefix, new_prefix);
    }
}

void FolderTree::_delete_folder(QTreeWidgetItem* item) {
    if (QTreeWidgetItem* parent = item->parent())
        parent->removeChild(item);
    else
        takeTopLevelItem(indexOfTopLevelItem(item));
    // Taking an item out of the tree hands it to the caller, so it is deleted here, before
    // `changed` tells listeners to look again.
    delete item;
    emit changed();
}

PlanResult FolderTree::read_plan() const {
    PlanResult result;
    // The files of one folder come one after another: its key is worked out once for them.
    const QTreeWidgetItem* keyed = nullptr;
    std::string key;
    // A depth-first walk without recursion. Children are pushed last to first so that they pop in
    // display order: with A holding a1 and a2, followed by B, the visits are A, a1, a2, B. Items
    // already on disk match neither branch and stay out of the plan.
    std::vector<QTreeWidgetItem*> stack;
    for (int i = topLevelItemCount() - 1; i >= 0; --i) stack.push_back(topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        const QString kind = item_kind(item);
        if (kind == KIND_FOLDER) {
            for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
        } else if (kind == KIND_FILE) {
            const std::string path = item->data(0, ROLE_DATA).toString().toStdString();
            QTreeWidgetItem* parent = item->parent();
            if (parent && item_kind(parent) == KIND_FOLDER) {
                if (parent != keyed) {
                    // One spelling per folder: "", "." and "./" all mean the root.
                    key = normalize_subpath(parent->data(0, ROLE_DATA).toString().toStdString());
                    keyed = parent;
                }
                result.plan.folder(key).push_back(path);
            } else {
                // A file that does not sit directly in a folder has no destination and is reported
                // apart from the plan.
                result.unresolved.push_back(path);
            }
        }
    }
    return result;
}

UnassignedPanel::UnassignedPanel(QWidget* parent) : SortList(parent) {
    // Files can be dragged out of this list, but it accepts no drops.
    setDragDropMode(QAbstractItemView::DragOnly);
    setAcceptDrops(false);
    setStyleSheet(QString::fromLatin1(PANEL_STYLE));
    setAccessibleName(QStringLiteral("Unsorted Clips"));
}

void UnassignedPanel::add_file(const QString& filename, const QString& src_path) {
    // Built by the same maker as the tree's files, so a drop can move the item across as it is.
    addTopLevelItem(FolderTree::_make_file_item(filename, src_path));
    emit changed();
}

QList<QTreeWidgetItem*> UnassignedPanel::dragged_items() const {
    QList<QTreeWidgetItem*> items;
    // Walks the list rather than selectedItems(), so the files are dragged in the order shown, not
    // the order they were selected.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (item->isSelected() && item_kind(item) == KIND_FILE) items << item;
    }
    return items;
}

}  // namespace velmor
