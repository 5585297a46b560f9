// Writing the PDF report on a worker thread (WorkerThread), so the window keeps answering while a
// long report is laid out. The worker touches no widget: it reports the clip sections placed and
// its end through queued signals, and stops at the next section once cancelled, leaving no file.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <string>
#include <vector>

#include "velmor/loudness/loudness_result.h"
#include "velmor/report/render/report_settings.h"

namespace velmor {

class PdfWriteWorker : public QObject {
    Q_OBJECT

public:
    PdfWriteWorker(std::vector<LoudnessResult> results, QString path, std::string session_name,
                   ReportOptions opts);

    // Writes the report (generate_report_pdf). Runs on the worker's thread.
    void run();
    // Safe from any thread: the writing stops at the next clip section and nothing is written.
    void cancel() { _cancelled = true; }

signals:
    void progress(int sections_placed, int sections_total);
    // `error` is empty when the file was written; `cancelled` is true when cancel() stopped it.
    void finished(const QString& error, bool cancelled);

private:
    std::vector<LoudnessResult> _results;
    QString _path;
    std::string _session_name;
    ReportOptions _opts;
    std::atomic<bool> _cancelled{false};
};

}  // namespace velmor
