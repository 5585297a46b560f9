// What a widget test against the stand-in Pro Tools sets up for each case: a private support
// folder, an update host nothing listens on (the window's update check must never leave the
// machine), a folder for the session, and the in-process stand-in on a free loopback port with
// VELMOR_PTSL_ADDRESS pointing at it; and a link over one real client, as the window gives
// features. Header only: the tests that use it link the stand-in core and Qt Network.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "ptsl_client/ptsl_client.h"
#include "standin_server.h"
#include "temp_env.h"
#include "velmor/actions/pro_tools_link.h"

namespace velmor::test {

// A loopback port that nothing listens on: bound once to find it free, then released.
inline int free_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class StandinHarness {
public:
    StandinHarness()
        : update_env_("VELMOR_UPDATE_HOST", QByteArray("127.0.0.1:") + QByteArray::number(free_port())) {}
    ~StandinHarness() { stop(); }
    StandinHarness(const StandinHarness&) = delete;
    StandinHarness& operator=(const StandinHarness&) = delete;

    // Serves `session_file` (replacing a server already running) on `address`.
    void serve(const QString& session_file, const standin::FaultOptions& faults = {},
               const std::string& address = "127.0.0.1:0") {
        stop();
        server_ = std::make_unique<standin::StandinServer>();
        server_->start(session_file.toStdString(), address, faults);
        address_env_ =
            std::make_unique<ScopedEnv>("VELMOR_PTSL_ADDRESS", QByteArray::fromStdString(server_->address()));
    }

    void stop() {
        if (server_) server_->stop();
        server_.reset();
        address_env_.reset();
    }

    const TempSupportDir& support() const { return support_; }
    QString session_path() const { return session_dir_.path(); }
    QString session_file_path(const QString& name) const { return session_dir_.filePath(name); }
    // The running server; only after serve().
    standin::StandinServer& server() { return *server_; }

private:
    TempSupportDir support_;
    ScopedEnv update_env_;
    QTemporaryDir session_dir_;
    std::unique_ptr<standin::StandinServer> server_;
    std::unique_ptr<ScopedEnv> address_env_;
};

// A link over one real client to the stand-in at `address`, recording the states it is told.
struct TestLink {
    explicit TestLink(std::string address) : address(std::move(address)) {}

    ProToolsLink link() {
        return {client,
                [this] {
                    if (connected) return true;
                    client->exchange(std::make_shared<PTSLClient>(address));
                    try {
                        client->get()->connect(5.0);
                        connected = true;
                    } catch (const std::exception&) {
                    }
                    return connected;
                },
                [this](bool up) {
                    connected = up;
                    states.push_back(up);
                }};
    }

    std::string address;
    std::shared_ptr<CurrentClient> client =
        std::make_shared<CurrentClient>(std::make_shared<PTSLClient>(address));
    bool connected = false;
    std::vector<bool> states;
};

}  // namespace velmor::test
