// LoudnessWorker measures every clip of one loudness analysis on a background thread, several
// clips at a time on a pool of measuring threads, and delivers one LoudnessResult per clip in the
// clips' order. The report dialog and velmor-measure both run it: moved to its own QThread, run()
// connected to the thread's started signal, results through queued signals only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/session_header.h"
#include "velmor/loudness/analysis_opts.h"
#include "velmor/loudness/ffmpeg_measurement.h"
#include "velmor/loudness/loudness_result.h"

namespace velmor {

// One clip to measure: its display name, track, audio files (one interleaved file or one mono
// file per channel) and start on the session timeline in samples from the session start.
struct ClipEntry {
    std::string name;
    std::string track;
    std::vector<std::string> files;
    std::int64_t start = 0;
};

// Ordered by display name as the clips were resolved; names are unique.
using ClipFileMap = std::vector<ClipEntry>;

class LoudnessWorker : public QObject {
    Q_OBJECT

public:
    // The start timecodes are computed from `session_meta`; without one (or with a sample rate of
    // 0 or less) from the first file's sample rate, 24.0 fps and "00:00:00:00".
    LoudnessWorker(ClipFileMap clip_file_map, std::optional<SessionHeader> session_meta,
                   AnalysisOptions analysis_opts, QObject* parent = nullptr);
    ~LoudnessWorker() override;

    // Callable from any thread while run() works: no new ffmpeg starts, running ones are killed
    // and the measuring threads stop within a piece of audio (milliseconds).
    void cancel();
    bool is_cancelled() const { return _cancelled.load(); }

    // One clip's measured record; throws velmor::Error with the failure message.
    LoudnessResult _analyse(const std::string& name, const std::string& track,
                            const std::vector<std::string>& filepaths, std::int64_t start_samples,
                            const AnalysisOptions& analysis_opts);

    // The task of one entry of the map: a "Cancelled" record at once when cancelled, else the
    // measured or error record, with the progress emission.
    LoudnessResult analyse_one(std::size_t index);

    // Number of ffmpeg children running now.
    std::size_t running_processes() { return _procs.running(); }

public slots:
    // The thread's entry: measures all clips, then emits progress(total, total) and finished(results),
    // or error(message) when the pool itself fails.
    void run();

signals:
    void progress(int current, int total);
    void finished(const QList<velmor::LoudnessResult>& results);
    void error(const QString& message);

private:
    ClipFileMap clip_file_map_;
    std::optional<SessionHeader> session_meta_;
    AnalysisOptions analysis_opts_;

    std::atomic<bool> _cancelled{false};
    // The running ffmpeg children (_procs._active_procs) under _procs._procs_lock.
    ProcessRegistry _procs{&_cancelled};

    std::mutex count_lock_;  // the finished-clip count and its progress emission
    int done_ = 0;
};

}  // namespace velmor

Q_DECLARE_METATYPE(velmor::LoudnessResult)
