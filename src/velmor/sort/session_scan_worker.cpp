// The scan's three steps: export and parse, enumerate, resolve.
#include "velmor/sort/session_scan_worker.h"

#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <exception>
#include <vector>

#include "ptsl_client/ptsl_client.h"
#include "ptsl_client/ptsl_response.h"
#include "velmor/naming/edl_export.h"
#include "velmor/naming/edl_parser.h"

namespace velmor {

namespace {

std::atomic<int> running_scans{0};

struct RunningMark {
    RunningMark() { ++running_scans; }
    ~RunningMark() { --running_scans; }
};

std::mutex registry_mutex;
std::vector<std::weak_ptr<ClientAccess>>& registry() {
    static std::vector<std::weak_ptr<ClientAccess>> accessors;
    return accessors;
}

}  // namespace

std::shared_ptr<ClientAccess> ClientAccess::make(ClientSource source) {
    auto access = std::make_shared<ClientAccess>(std::move(source));
    std::lock_guard lock(registry_mutex);
    auto& all = registry();
    std::erase_if(all, [](const std::weak_ptr<ClientAccess>& w) { return w.expired(); });
    all.push_back(access);
    return access;
}

std::shared_ptr<PTSLClient> ClientAccess::get() {
    std::lock_guard lock(_mutex);
    return _source ? _source() : nullptr;
}

void ClientAccess::cut() {
    std::lock_guard lock(_mutex);
    _source = nullptr;
}

void ClientAccess::cut_all() {
    std::vector<std::shared_ptr<ClientAccess>> alive;
    {
        std::lock_guard lock(registry_mutex);
        for (const auto& w : registry())
            if (auto access = w.lock()) alive.push_back(std::move(access));
        registry().clear();
    }
    for (const auto& access : alive) access->cut();
}

SessionScanWorker::SessionScanWorker(std::shared_ptr<ClientAccess> current_client,
                                     std::unique_ptr<PrivateExportFile> export_file, double timeout_s)
    : _current_client(std::move(current_client)),
      _export_file(std::move(export_file)),
      _timeout_s(timeout_s) {
    qRegisterMetaType<velmor::ScanResult>();
}

SessionScanWorker::~SessionScanWorker() = default;

void SessionScanWorker::run() {
    const RunningMark mark;
    ScanResult result;
    try {
        std::shared_ptr<PTSLClient> client = _current_client ? _current_client->get() : nullptr;
        if (!client) throw std::runtime_error("Pro Tools is not connected.");
        export_track_edl(*client, _export_file->path());
        result.clip_data = parse_edl(_export_file->path());
    } catch (const std::exception& e) {
        result.error = "EDL export failed: " + readable_error_text(e.what());
        emit finished(result);
        return;
    }
    try {
        const auto t0 = std::chrono::steady_clock::now();
        std::shared_ptr<PTSLClient> client = _current_client ? _current_client->get() : nullptr;
        if (!client) throw std::runtime_error("Pro Tools is not connected.");
        const SessionMedia media = _enumerate_session_media(*client, _timeout_s);
        auto [resolved, stats] = _build_resolved_map(result.clip_data, media, t0);
        result.resolved = std::move(resolved);
        result.stats = stats;
    } catch (const std::exception& e) {
        result.error = readable_error_text(e.what());
    }
    emit finished(result);
}

bool SessionScanWorker::wait_for_running_scans(int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    while (running_scans.load() > 0) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

}  // namespace velmor
