// The two windows around saving a file the user asked for: the save dialog with its suffix rule,
// and the box that says where the file went with "Show in Folder" (the platform's reveal).
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace velmor {

// `path` with `suffix` (".csv") appended unless it ends so in any letter case.
QString with_suffix(const QString& path, const QString& suffix);

// `name` in the user's documents folder (the name alone when there is none). A bare file name would
// open the save dialog in the working folder, "/" for an application started from the Finder.
QString in_documents_folder(const QString& name);

// Asks for a file with a save dialog titled `title` proposing `proposed` (a name or a path) with
// `filter`, and adds `suffix` when the chosen name lacks it. The dialog has already asked about
// replacing the name as typed, so a name that only exists with the suffix is asked about here
// once more: "levels" must not silently replace an existing "levels.csv". Empty when the user
// cancelled either question.
QString ask_save_path(QWidget* parent, const QString& title, const QString& proposed, const QString& filter,
                      const QString& suffix);

// A box with OK and "Show in Folder"; the latter reveals `shown` in the file manager.
void show_reveal_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                     const QString& shown);

}  // namespace velmor
