// SessionScanWorker: reads the open Pro Tools session for the sort on a thread of its own. It has
// Pro Tools export the selected tracks' session text into a private temporary file, parses it,
// asks for the timeline's files and the clip list, and resolves the clips to their files. It
// holds a ClientAccess and its export file, never a widget: a scan left running when its dialog
// closes ends on its own and its result is dropped. It writes no log line and does no connection
// handling; the dialog does both on the GUI thread.
#pragma once

#include <QMetaType>
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/clip_table.h"
#include "ptsl_client/media_resolution.h"

namespace velmor {

class PrivateExportFile;
class PTSLClient;

// The current-client accessor a scan reads from, which can be cut off. The accessor reads the
// main window's client; a scan parked when its dialog closed may still be running when the
// program quits, so at quit every accessor is cut before the window goes, and a scan reading it
// afterwards finds no client and fails quietly.
class ClientAccess {
public:
    using ClientSource = std::function<std::shared_ptr<PTSLClient>()>;

    // A new accessor, registered so that cut_all() reaches it.
    static std::shared_ptr<ClientAccess> make(ClientSource source);
    // The current client, or nullptr once cut. Any thread.
    std::shared_ptr<PTSLClient> get();
    // After this returns, the source is never called again (a read in progress is waited for).
    void cut();
    // Cuts every accessor still alive.
    static void cut_all();

    explicit ClientAccess(ClientSource source) : _source(std::move(source)) {}

private:
    std::mutex _mutex;
    ClientSource _source;
};

// What a scan found. On failure: what was obtained before it, empty for the rest, and the error.
struct ScanResult {
    ClipData clip_data;
    ResolvedMap resolved;
    std::optional<ScanStatistics> stats;  // nothing when the enumeration did not finish
    std::string error;                    // "" on success; Pro Tools' messages, never its JSON document
};

class SessionScanWorker : public QObject {
    Q_OBJECT
public:
    // `export_file` is where Pro Tools writes the session text; it lives as long as the worker.
    SessionScanWorker(std::shared_ptr<ClientAccess> current_client,
                      std::unique_ptr<PrivateExportFile> export_file, double timeout_s = SORT_SCAN_TIMEOUT_S);
    ~SessionScanWorker() override;

    // Does the scan once and emits finished exactly once.
    void run();

    // Waits at most `timeout_ms` for scans still running anywhere in the process (at quit, so
    // that none is cut off mid-call); true when none is left.
    static bool wait_for_running_scans(int timeout_ms);

signals:
    void finished(const velmor::ScanResult& result);

private:
    std::shared_ptr<ClientAccess> _current_client;
    std::unique_ptr<PrivateExportFile> _export_file;
    double _timeout_s;
};

}  // namespace velmor

Q_DECLARE_METATYPE(velmor::ScanResult)
