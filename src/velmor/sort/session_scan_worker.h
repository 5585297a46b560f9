// SessionScanWorker: reads the open Pro Tools session for the sort on a thread of its own. It has
// Pro Tools export the selected tracks' session text into a private temporary file, parses it,
// asks for the timeline's files and the clip list, and resolves the clips to their files. It
// holds the client the dialog read on the GUI thread and its export file, never a widget or a way
// back into the window: a scan left running when its dialog closes ends on its own, and its result
// is dropped. It writes no log line and does no connection handling; the dialog does both on the
// GUI thread.
#pragma once

#include <QMetaType>
#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include "common/clip_table.h"
#include "ptsl_client/media_resolution.h"

namespace velmor {

class PrivateExportFile;
class PTSLClient;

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
    // `client` is the current client as the link gives it (held; null when there is none): the
    // scan uses it for every step and lets go of it when its run ends. `export_file` is where Pro
    // Tools writes the session text; it lives as long as the worker.
    SessionScanWorker(std::shared_ptr<PTSLClient> client, std::unique_ptr<PrivateExportFile> export_file,
                      double timeout_s = SORT_SCAN_TIMEOUT_S);
    ~SessionScanWorker() override;

    // Does the scan once and emits finished exactly once.
    void run();

signals:
    void finished(const velmor::ScanResult& result);

private:
    std::shared_ptr<PTSLClient> _client;
    std::unique_ptr<PrivateExportFile> _export_file;
    double _timeout_s;
};

}  // namespace velmor

Q_DECLARE_METATYPE(velmor::ScanResult)
