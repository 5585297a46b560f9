// The scan's three steps: export and parse, enumerate, resolve.
#include "velmor/sort/session_scan_worker.h"

#include <chrono>
#include <exception>

#include "ptsl_client/ptsl_client.h"
#include "ptsl_client/ptsl_response.h"
#include "velmor/naming/edl_export.h"
#include "velmor/naming/edl_parser.h"

namespace velmor {

SessionScanWorker::SessionScanWorker(std::shared_ptr<PTSLClient> client,
                                     std::unique_ptr<PrivateExportFile> export_file, double timeout_s)
    : _client(std::move(client)), _export_file(std::move(export_file)), _timeout_s(timeout_s) {
    qRegisterMetaType<velmor::ScanResult>();
}

SessionScanWorker::~SessionScanWorker() = default;

void SessionScanWorker::run() {
    // Taken out of the worker so that the link is let go as the run ends, not when the worker is
    // deleted later.
    const std::shared_ptr<PTSLClient> client = std::move(_client);
    ScanResult result;
    try {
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
        const SessionMedia media = _enumerate_session_media(*client, _timeout_s);
        auto [resolved, stats] = _build_resolved_map(result.clip_data, media, t0);
        result.resolved = std::move(resolved);
        result.stats = stats;
    } catch (const std::exception& e) {
        result.error = readable_error_text(e.what());
    }
    emit finished(result);
}

}  // namespace velmor
