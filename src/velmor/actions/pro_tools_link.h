// What a feature needs of the main window's Pro Tools connection, as a small value: the shared
// holder of the current client, the at-once connection attempt before an operation, and the way
// to record a new connection state (a feature that sees Pro Tools gone marks the link down so the
// header says so).
//
// Features (the preview, the report, the sort) hold this instead of the window. The holder is
// shared, not a way back into the window, so a client read from it stays valid after the window
// has gone. The current client may be read from any thread; the other two run on the GUI thread
// only.
#pragma once

#include <functional>
#include <memory>

#include "ptsl_client/current_client.h"

namespace velmor {

class PTSLClient;

struct ProToolsLink {
    // The holder the window installs each new client in; null in a link without Pro Tools.
    std::shared_ptr<CurrentClient> client;
    // One connection attempt when not connected; true when connected afterwards.
    std::function<bool()> ensure_connected;
    // Records and shows a new connection state.
    std::function<void(bool connected)> set_connected;

    // The one current client (never null once the window is built), read on the GUI thread and
    // handed to a worker, which keeps it alive until its call returns even when the window has
    // replaced it meanwhile. The copy holds the link (CurrentClient::get_held): while any copy
    // lives, supervision sends no liveness request and never closes the client, so keep it only
    // while the action runs.
    std::shared_ptr<PTSLClient> current_client() const { return client ? client->get_held() : nullptr; }
};

}  // namespace velmor
