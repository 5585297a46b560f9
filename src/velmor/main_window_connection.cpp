// Supervision of the Pro Tools link: the 4-second step (liveness request when connected, a new
// client when not), the at-once attempt before operations, and the status line on each change.
#include <QPushButton>
#include <QWidget>

#include "ptsl_client/ptsl_client.h"
#include "velmor/main_window.h"
#include "velmor/naming/panels/preview_panel.h"

namespace velmor {

namespace {

// Deadlines in seconds: the liveness request of a connected step, and a connection attempt
// (channel, registration, session identifier).
constexpr double LIVENESS_DEADLINE_S = 3.0;
constexpr double CONNECT_DEADLINE_S = 5.0;

}  // namespace

void MainWindow::try_connect() {
    if (_pt_connected) {
        // A user action is using the link: its own calls tell whether Pro Tools still answers.
        // A liveness request beside them would wait behind them (Pro Tools answers in turn) and
        // miss its deadline, and the next step would then close the client under the action.
        if (client->held()) return;
        // A lost link is only noted here; reconnecting waits for the next step.
        try {
            client->get()->send_command("CId_GetPTSLVersion", Json::object(), LIVENESS_DEADLINE_S);
        } catch (const std::exception&) {
            _apply_pt_status(false);
        }
        return;
    }

    // The new client is current before it connects, so a worker never picks up the old one.
    auto fresh = std::make_shared<PTSLClient>();
    const std::shared_ptr<PTSLClient> old = client->exchange(fresh);
    bool connected = false;
    try {
        fresh->connect(CONNECT_DEADLINE_S);
        connected = true;
    } catch (const std::exception&) {
    }
    _apply_pt_status(connected);
    // A held client is left to its action, which keeps it alive and lets it go when done (its
    // channel closes then); closing it now would cancel a call Pro Tools may be carrying out.
    if (old && old != fresh && !client->held()) {
        try {
            old->disconnect();
        } catch (const std::exception&) {
        }
    }
}

ProToolsLink MainWindow::pro_tools_link() {
    return {client, [this] { return _ensure_pt_connection(); },
            [this](bool connected) { _apply_pt_status(connected); }};
}

bool MainWindow::_ensure_pt_connection() {
    if (!_pt_connected) try_connect();
    return _pt_connected;
}

void MainWindow::_apply_pt_status(bool connected) {
    if (connected == _pt_connected) return;
    _pt_connected = connected;
    if (connected) {
        _set_velmor_logo_color("#4caf50", "Connected to Pro Tools");
        return;
    }
    _set_velmor_logo_color("#e8a030", "Waiting for Pro Tools...");
    // Reconnecting does not enable Apply again; only a new preview does.
    if (preview_panel) preview_panel->on_connection_lost();
}

}  // namespace velmor
