// The save dialog and the box after saving.
#include "velmor/actions/save_file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>

#include "platform/reveal.h"

namespace velmor {

// Settles where a file is to be written and, after saving, offers to show it. ask_save_path runs
// the file dialog, completes the answer through with_suffix and returns an empty string when
// nothing should be written. in_documents_folder can supply the starting path, and show_reveal_box
// is a separate step for after the save.
QString with_suffix(const QString& path, const QString& suffix) {
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

QString in_documents_folder(const QString& name) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? name : QDir(documents).filePath(name);
}

QString ask_save_path(QWidget* parent, const QString& title, const QString& proposed, const QString& filter,
                      const QString& suffix) {
    const QString chosen = QFileDialog::getSaveFileName(parent, title, proposed, filter);
    if (chosen.isEmpty()) return {};
    const QString path = with_suffix(chosen, suffix);
    // The two differ only when the suffix was added here: "levels.csv" or "levels.CSV" passes
    // straight through, while "levels" turns into a name the dialog never checked.
    if (path != chosen && QFileInfo::exists(path)) {
        const auto answer =
            QMessageBox::question(parent, title,
                                  QStringLiteral("\"%1\" already exists.\nDo you want to replace it?")
                                      .arg(QFileInfo(path).fileName()),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return {};
    }
    return path;
}

void show_reveal_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                     const QString& shown) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    QPushButton* reveal = box.addButton(QStringLiteral("Show in Folder"), QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    // The button belongs to the box, so the comparison has to happen while the box still exists.
    if (box.clickedButton() == reveal) reveal_in_file_manager(shown);
}

}  // namespace velmor
