// The application menu of the main window ("About Velmor", the agreement, the two diagnostics
// entries) and the update banner's announcement.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStringList>
#include <cstdio>

#include "diagnostics_log/diagnostics_log.h"
#include "platform/reveal.h"
#include "velmor/actions/console_log.h"
#include "velmor/eula_dialog.h"
#include "velmor/main_window.h"
#include "velmor/update/about_dialog.h"

namespace velmor {

// Fills the menu bar's one menu. Each entry gets an explicit menu role, because on macOS Qt
// otherwise decides from the entry's text whether it belongs in the application menu.
void MainWindow::_build_menu() {
    QMenu* menu = menuBar()->addMenu("Velmor");
    QAction* about = menu->addAction("About Velmor", this, &MainWindow::_show_about);
    about->setMenuRole(QAction::AboutRole);
    // Qt shows a doubled ampersand as one "&".
    QAction* eula = menu->addAction(QStringLiteral("License Agreement && Privacy Policy…"), this,
                                    &MainWindow::_show_eula);
    QAction* copy = menu->addAction("Copy Diagnostics to Clipboard", this, &MainWindow::_copy_diagnostics);
    QAction* reveal =
        menu->addAction("Show Diagnostics Log in Finder", this, &MainWindow::_show_diagnostics_log);
    for (QAction* action : {eula, copy, reveal}) action->setMenuRole(QAction::ApplicationSpecificRole);
}

// The dialog lives on the stack and exec() runs its own event loop, so this returns only once the
// dialog is closed.
void MainWindow::_show_about() {
    AboutDialog dialog(this);
    dialog.exec();
}

void MainWindow::_show_eula() {
    EulaDialog dialog(true);
    dialog.exec();
}

void MainWindow::_copy_diagnostics() {
    QApplication::clipboard()->setText(read_log_text());
    QMessageBox::information(this, "Diagnostics", "Copied to clipboard.");
}

// The log file may not exist yet, so its path is checked first and a message takes the place of
// revealing a missing file.
void MainWindow::_show_diagnostics_log() {
    const QString path = log_file_path();
    if (!QFile::exists(path)) {
        QMessageBox::information(this, "Diagnostics", "Nothing has been logged yet.");
        return;
    }
    reveal_in_file_manager(path);
}

void MainWindow::_show_update_banner(const QString& version, const QString& url) {
    const QString text = "Update available: v" + version;
    log(text, "info");
    _update_lbl->setText(text);
    // Stored before the banner shows, because the Download button reads _update_url at click time.
    // A later announcement replaces the text and the address together.
    _update_url = url;
    _update_banner->show();
}

// The velmor:: qualifier is needed: a bare _log here would find this member again and recurse
// without end.
void MainWindow::_log(const QString& msg, const char* level) { velmor::_log(msg, level); }

}  // namespace velmor
