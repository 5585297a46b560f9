// The window users work in. For now it shows the product, the version and whether Pro Tools
// answered; the chips, the naming settings and the three jobs move in here as they land.
#pragma once

#include <QMainWindow>
#include <memory>

class QLabel;

namespace velmor {

class PTSLClient;

class MainWindow : public QMainWindow {
public:
    MainWindow();
    ~MainWindow() override;

private:
    void try_connect();

    QLabel* _pt_status_lbl = nullptr;
    QLabel* _session_lbl = nullptr;
    std::shared_ptr<PTSLClient> client;
};

}  // namespace velmor
