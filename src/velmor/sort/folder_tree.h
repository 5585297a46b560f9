// FolderTree and UnassignedPanel: the two lists of the sort dialog that the user edits by hand.
// The tree shows destination folders (drop targets), the files planned into them (draggable) and
// the files already at the destination (inert); a context menu on a folder adds, renames and
// deletes folders. The panel lists the files that have no folder yet and is a drag source only.
// Files travel by drag and drop inside the application: the drag carries the marker text and the
// items themselves wait in FolderTree::_current_drag. A drag takes the other channel files of a
// dragged file's clip along from where it lies (channel_groups.h), so a clip's channels stay in
// one folder.
//
// While a drag, the context menu or a folder-name prompt is open, the items they hold must not be
// deleted: `interacting()` says so, and `interaction_ended` fires when the last one closes.
#pragma once

#include <QList>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "velmor/sort/sort_plan.h"

class QDrag;

namespace velmor {

inline constexpr int ROLE_TYPE = Qt::UserRole;      // "folder", "file" or "existing"
inline constexpr int ROLE_DATA = Qt::UserRole + 1;  // subpath, or absolute path
// True on a folder item that only the overlay of the destination's contents made.
inline constexpr int ROLE_FROM_DESTINATION = Qt::UserRole + 2;
inline const QString DRAG_MARKER = QStringLiteral("velmor_file_drag");
inline const QString KIND_FOLDER = QStringLiteral("folder");
inline const QString KIND_FILE = QStringLiteral("file");
inline const QString KIND_EXISTING = QStringLiteral("existing");
inline constexpr char EXISTING_COLOR[] = "#5588bb";

// What both lists share: the drag start, the hook a test uses to stand in for the platform's
// drag loop (the offscreen platform has none), and the interaction count.
class SortList : public QTreeWidget {
    Q_OBJECT
public:
    using DragRunner = std::function<Qt::DropAction(QDrag*)>;

    explicit SortList(QWidget* parent = nullptr);

    void set_drag_runner(DragRunner runner) { _drag_runner = std::move(runner); }
    bool interacting() const { return _interactions > 0; }

    // Starts a drag of the dragged items and the channel files beside them of the same clips (none
    // selected: no drag) and returns when it ends.
    void startDrag(Qt::DropActions supported_actions) override;

signals:
    void changed();
    void interaction_ended();

protected:
    // The selected file items; the panel takes only its top-level ones, in list order.
    virtual QList<QTreeWidgetItem*> dragged_items() const;
    // Emitted after every drag that started here.
    virtual void drag_ended() {}

    struct Interaction {
        explicit Interaction(SortList* list);
        ~Interaction();
        SortList* list;
    };

private:
    DragRunner _drag_runner;
    int _interactions = 0;
};

class FolderTree : public SortList {
    Q_OBJECT
public:
    explicit FolderTree(QWidget* parent = nullptr);

    // The items of the drag in progress, shared by both lists; empty between drags.
    static QList<QTreeWidgetItem*> _current_drag;

    QTreeWidgetItem* _folder_at(const QPoint& pos) const;
    void _show_context_menu(const QPoint& pos);
    void _add_subfolder(QTreeWidgetItem* parent_item);
    void _rename_folder(QTreeWidgetItem* item);
    void _repath_subtree(QTreeWidgetItem* item, const QString& old_prefix, const QString& new_prefix);
    void _delete_folder(QTreeWidgetItem* item);

    static QTreeWidgetItem* _make_folder_item(const QString& label, const QString& subpath);
    static QTreeWidgetItem* _make_file_item(const QString& filename, const QString& src_path);
    static QTreeWidgetItem* _make_existing_item(const QString& filename, const QString& path);

    // The plan the tree holds, and the files outside any folder.
    PlanResult read_plan() const;

    // The menu while it is open (tests pick its actions), else nullptr.
    QMenu* open_menu() const { return _open_menu; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QMenu* _open_menu = nullptr;
};

class UnassignedPanel : public SortList {
    Q_OBJECT
public:
    explicit UnassignedPanel(QWidget* parent = nullptr);

    void add_file(const QString& filename, const QString& src_path);
    int file_count() const { return topLevelItemCount(); }

protected:
    QList<QTreeWidgetItem*> dragged_items() const override;
    void drag_ended() override { emit changed(); }
};

// Item kind of `item` (ROLE_TYPE).
QString item_kind(const QTreeWidgetItem* item);

}  // namespace velmor
