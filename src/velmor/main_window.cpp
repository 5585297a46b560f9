#include "velmor/main_window.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "diagnostics_log/diagnostics_log.h"
#include "ptsl_client/ptsl_client.h"

namespace velmor {

MainWindow::MainWindow() {
    setWindowTitle("Velmor");
    setMinimumWidth(610);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);

    auto* title = new QLabel("Velmor 1.0.0", central);
    title->setStyleSheet("font-size: 20px; font-weight: bold; color: #569cd6;");
    _pt_status_lbl = new QLabel("Connecting to Pro Tools...", central);
    _pt_status_lbl->setStyleSheet("color: #e8a030; font-size: 12px;");
    _session_lbl = new QLabel(central);
    _session_lbl->setStyleSheet("color: #888; font-size: 12px;");
    layout->addWidget(title);
    layout->addWidget(_pt_status_lbl);
    layout->addWidget(_session_lbl);
    layout->addStretch(1);
    setCentralWidget(central);
    resize(610, 240);

    try_connect();
}

MainWindow::~MainWindow() = default;

void MainWindow::try_connect() {
    client = std::make_shared<PTSLClient>();
    try {
        client->connect(5.0);
        const Json name = client->send_command("CId_GetSessionName");
        _pt_status_lbl->setText("Connected to Pro Tools");
        _pt_status_lbl->setStyleSheet("color: #4caf50; font-size: 12px;");
        log("Connected to Pro Tools", "info");
        if (name.contains("session_name") && name["session_name"].is_string())
            _session_lbl->setText(QString::fromStdString("Session: " + name["session_name"].get<std::string>()));
    } catch (const std::exception& e) {
        _pt_status_lbl->setText("Waiting for Pro Tools...");
        log("Waiting for Pro Tools...", "warning");
        _session_lbl->setText(QString::fromStdString(e.what()));
    }
}

}  // namespace velmor
