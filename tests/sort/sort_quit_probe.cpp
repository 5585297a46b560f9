// A child process for the quit test: the main window opens the sort dialog, the dialog is closed
// while its scan waits on Pro Tools, and the program quits at once, as a user who closes the
// dialog and then the program would. Prints "QUITTING" just before the event loop ends.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "main_window_peer.h"
#include "velmor/main_window.h"
#include "velmor/sort/sort_dialog.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmor::MainWindow window;
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        QTimer::singleShot(500, [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<velmor::SortToFoldersDialog*>(widget)) dialog->reject();
            std::printf("QUITTING\n");
            std::fflush(stdout);
            QApplication::quit();
        });
        peer(window).open_sort_dialog();
    });
    return app.exec();
}
