// Fitting the main window's height when custom-field rows come and go (the rule itself is in
// window_height.h).
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "velmor/main_window.h"
#include "velmor/window_height.h"

namespace velmor {

namespace {

int available_screen_height() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() : 0;
}

// Qt's "no maximum" for a widget's height.
constexpr int UNBOUNDED_H = 16777215;

}  // namespace

int MainWindow::field_row_count() const {
    // Every row sits before the layout's closing stretch.
    return custom_fields_layout->count() - 1;
}

void MainWindow::_capture_base_height() {
    if (_base_window_h) return;
    adjustSize();
    _base_window_h = base_window_height(height(), available_screen_height());
}

void MainWindow::_update_scroll_height() {
    const int rows = field_row_count();
    custom_fields_scroll->setVisible(rows > 0);
    custom_fields_scroll->setMaximumHeight(rows > 0 ? UNBOUNDED_H : 0);
    QTimer::singleShot(0, this, &MainWindow::_fit_window_height);
}

void MainWindow::_fit_window_height() {
    const HeightFit fit = fit_window_height(field_row_count(), _custom_fields_container->sizeHint().height(),
                                            _base_window_h, height(), available_screen_height());
    custom_fields_scroll->setMaximumHeight(fit.scroll_max_h);
    resize(width(), fit.window_h);
}

}  // namespace velmor
