// What the sort dialog tests share: naming inputs that do not depend on the day the test runs,
// and the drivers of the dialog's real widgets offscreen (folder choosers, the folder menu and its
// prompts, drops onto the tree) with readers of the tree.
#pragma once

#include <QApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "velmor/naming/naming_inputs.h"
#include "velmor/sort/folder_tree.h"

namespace velmor::test {

// Project "MyFilm", today 1 January 2025.
inline NamingInputs fixed_inputs() {
    NamingInputs inputs;
    inputs.project_name = "MyFilm";
    inputs.today = [] { return QDate(2025, 1, 1); };
    return inputs;
}

// Runs `act` on the next visible top-level widget of type T (or the open popup) that it has not
// handled yet, polling the event loop every 10 ms while nested loops (menus, prompts) run.
template <typename T>
class NextWidget : public QObject {
public:
    explicit NextWidget(std::function<void(T*)> act) : act_(std::move(act)) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (done_) return;
            QList<QWidget*> candidates = QApplication::topLevelWidgets();
            if (QWidget* popup = QApplication::activePopupWidget()) candidates.prepend(popup);
            for (QWidget* widget : candidates) {
                auto* typed = qobject_cast<T*>(widget);
                if (!typed || !typed->isVisible()) continue;
                done_ = true;
                act_(typed);
                return;
            }
        });
        timer_.start(10);
    }
    bool done() const { return done_; }

private:
    std::function<void(T*)> act_;
    QTimer timer_;
    bool done_ = false;
};

// Answers the next folder chooser with the folder `path`: opens it in the chooser and waits
// until the chooser has read it and shows it as its choice, steadily (the chooser reads folders
// on a thread of its own, and its answer on a loaded machine was once the parent folder), then
// presses its Choose button.
inline std::unique_ptr<NextWidget<QFileDialog>> choose_folder(const QString& path, QString* title = nullptr) {
    return std::make_unique<NextWidget<QFileDialog>>([path, title](QFileDialog* chooser) {
        if (title) *title = chooser->windowTitle();
        const QString target = QDir::cleanPath(path);
        auto shows_target = [&] {
            const QStringList chosen = chooser->selectedFiles();
            return QDir::cleanPath(chooser->directory().absolutePath()) == target && chosen.size() == 1 &&
                   QDir::cleanPath(chosen[0]) == target;
        };
        chooser->setDirectory(target);
        QDeadlineTimer deadline(60000);
        for (int steady = 0; steady < 5 && !deadline.hasExpired(); QTest::qWait(20)) {
            if (shows_target()) {
                ++steady;
            } else {
                steady = 0;
                chooser->setDirectory(target);
            }
        }
        QMetaObject::invokeMethod(chooser, "accept");  // what its Choose button does
    });
}

// Picks `text` in the next open menu through the menu itself.
inline std::unique_ptr<NextWidget<QMenu>> pick_in_menu(const QString& text,
                                                       std::function<void(QMenu*)> look = {}) {
    return std::make_unique<NextWidget<QMenu>>([text, look](QMenu* menu) {
        if (look) look(menu);
        for (QAction* action : menu->actions())
            if (!text.isEmpty() && action->text() == text) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        menu->close();
    });
}

// Types `text` into the next prompt and presses OK (empty `text`: Cancel).
inline std::unique_ptr<NextWidget<QInputDialog>> answer_prompt(const QString& text, QString* seen = nullptr) {
    return std::make_unique<NextWidget<QInputDialog>>([text, seen](QInputDialog* prompt) {
        if (seen) *seen = prompt->windowTitle() + "|" + prompt->labelText() + "|" + prompt->textValue();
        if (text.isEmpty()) {
            prompt->reject();
            return;
        }
        prompt->setTextValue(text);
        prompt->accept();
    });
}

// Every folder of the tree as "subpath: file names", depth first; existing files marked "+".
inline QStringList tree_lines(const QTreeWidget* tree) {
    QStringList lines;
    std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* item) {
        if (item_kind(item) != KIND_FOLDER) return;
        QString line = item->data(0, ROLE_DATA).toString() + ":";
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            if (item_kind(child) == KIND_FILE) line += " " + child->text(0).trimmed();
            if (item_kind(child) == KIND_EXISTING) line += " +" + child->text(0).trimmed();
        }
        lines << line;
        for (int i = 0; i < item->childCount(); ++i) visit(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) visit(tree->topLevelItem(i));
    return lines;
}

inline QStringList panel_names(const UnassignedPanel* panel) {
    QStringList names;
    for (int i = 0; i < panel->file_count(); ++i) names << panel->topLevelItem(i)->text(0).trimmed();
    return names;
}

inline QTreeWidgetItem* folder_item(QTreeWidget* tree, const QString& subpath) {
    QTreeWidgetItem* found = nullptr;
    std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* item) {
        if (found) return;
        if (item_kind(item) == KIND_FOLDER && item->data(0, ROLE_DATA).toString() == subpath) found = item;
        for (int i = 0; i < item->childCount(); ++i) visit(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) visit(tree->topLevelItem(i));
    return found;
}

// The centre of `item` in the tree's viewport, scrolled into view.
inline QPoint centre_of(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    return tree->visualItemRect(item).center();
}

// Sends the drag enter, move and drop of `mime` at `pos` in the tree's viewport; returns whether
// the drop was accepted.
inline bool drop_at(FolderTree* tree, const QPoint& pos, const QMimeData* mime) {
    QDragEnterEvent enter(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent move(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    QDropEvent drop(QPointF(pos), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
    return drop.isAccepted();
}

// Makes the next drag of `source` drop at the centre of `target` (the platform's drag loop,
// which the offscreen platform does not have, is what this stands in for).
inline void drag_to(SortList* source, FolderTree* tree, QTreeWidgetItem* target, bool* accepted = nullptr,
                    std::function<void()> meanwhile = {}) {
    source->set_drag_runner([=](QDrag* drag) {
        if (meanwhile) meanwhile();
        const bool ok = drop_at(tree, centre_of(tree, target), drag->mimeData());
        if (accepted) *accepted = ok;
        return ok ? Qt::MoveAction : Qt::IgnoreAction;
    });
}

// Drags `item` of `list` with the mouse as a user does: presses on it (the view selects it as a
// click would), moves past the drag distance with the button held, which makes the view start
// its drag, then lets go. Where the drag drops is up to the list's drag runner (drag_to).
inline void mouse_drag(SortList* list, QTreeWidgetItem* item) {
    const QPoint start = centre_of(list, item);
    const QPoint step(QApplication::startDragDistance() + 2, 0);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(list->viewport(), start + step);
    QTest::mouseMove(list->viewport(), start + 2 * step);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, start + 2 * step);
}

// The file item of `tree` (or panel) showing the file name `name`, at any depth; nullptr if none.
inline QTreeWidgetItem* file_item(QTreeWidget* tree, const QString& name) {
    QTreeWidgetItem* found = nullptr;
    std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* item) {
        if (found) return;
        if (item_kind(item) == KIND_FILE && item->text(0).trimmed() == name) found = item;
        for (int i = 0; i < item->childCount(); ++i) visit(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) visit(tree->topLevelItem(i));
    return found;
}

}  // namespace velmor::test
