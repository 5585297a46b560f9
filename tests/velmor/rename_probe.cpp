// A child process for the rename crash test: the main window against VELMOR_PTSL_ADDRESS, with
// the application-support folder of VELMOR_SUPPORT_DIR; it generates the preview and applies it.
// The test kills it with SIGKILL while the batch runs, as a crash would end Velmor.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "main_window_peer.h"
#include "preview_panel_peer.h"
#include "velmor/main_window.h"
#include "velmor/naming/panels/preview_panel.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmor::MainWindow window;
    window.show();
    QTimer::singleShot(0, &window, [&window, &app] {
        peer(window).preview_btn->click();
        if (!peer(peer(window).preview_panel).apply_btn->isEnabled()) {
            std::fprintf(stderr, "rename_probe: the preview did not enable Apply\n");
            app.exit(1);
            return;
        }
        peer(peer(window).preview_panel).apply_btn->click();  // returns after the batch; killed before
        std::fprintf(stderr, "rename_probe: the batch ended before it was killed\n");
        app.exit(2);
    });
    return app.exec();
}
