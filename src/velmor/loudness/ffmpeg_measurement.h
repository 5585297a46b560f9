// Running ffmpeg's EBU R128 measurement for one clip as a child process, tracked in the worker's
// set of running children so that a cancel stops it, and turning its log into the clip's
// integrated loudness, loudness range and short-term series.
#pragma once

#include <QProcess>
#include <QTemporaryFile>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "velmor/loudness/ebur128_log.h"

namespace velmor {

// One running ffmpeg child. The QProcess belongs to the thread that started it; other threads
// only ask for it to be killed, and the owner kills it within a poll interval (about 20 ms).
class ChildProcess {
public:
    void request_kill() { kill_requested_.store(true); }
    bool kill_requested() const { return kill_requested_.load(); }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    std::atomic<bool> kill_requested_{false};
};

// The set of running children of one analysis and the lock that guards it.
class ProcessRegistry {
public:
    // `cancelled`: the analysis's cancel flag; a child registered after it is set is killed at
    // once, so a cancel never waits for a process that started in the same instant.
    explicit ProcessRegistry(const std::atomic<bool>* cancelled = nullptr) : cancelled_(cancelled) {}

    void add(ChildProcess* child);
    void remove(ChildProcess* child);
    // Asks every running child to die. Safe from any thread.
    void kill_all();
    std::size_t running();

    std::set<ChildProcess*> _active_procs;
    std::mutex _procs_lock;

private:
    const std::atomic<bool>* cancelled_;
};

// One clip's measurement in flight. The constructor starts ffmpeg and returns at once, so the
// caller can read the audio itself meanwhile; result() waits for the end. The destructor kills a
// child that is still running and waits for it, so no ffmpeg outlives its measurement.
//
// ffmpeg never opens the clip's files by name: the constructor opens each one itself (regular
// files only, so a named pipe can neither block ffmpeg nor this thread) and the child inherits
// the descriptors as "/dev/fd/N". So ffmpeg reads exactly the files that were checked, and a
// name that is not valid UTF-8 (which a QProcess argument cannot carry) reaches it intact.
class FfmpegMeasurement {
public:
    // `sorted_paths`: the clip's files in ascending order, at least one. `registry` may be null.
    // `program`: the ffmpeg to run, FFMPEG() unless a test brings its own.
    FfmpegMeasurement(std::vector<std::string> sorted_paths, ProcessRegistry* registry,
                      const QString& program = FFMPEG());
    ~FfmpegMeasurement();
    FfmpegMeasurement(const FfmpegMeasurement&) = delete;
    FfmpegMeasurement& operator=(const FfmpegMeasurement&) = delete;

    // False when ffmpeg could not be started or a file could not be opened for it; result() then
    // throws at once.
    bool started() const { return started_; }

    // Owner thread only: applies a pending kill request. Cheap; call it between units of other work.
    void poll();
    // Owner thread only: kills the child now.
    void kill();

    // Waits for the child to end and parses its log. Throws velmor::Error with the failure
    // messages: missing file ("Audio file not found on disk: <name>"), a file that is not a
    // regular file or cannot be opened, start failure, no measurement, unconvertible summary value.
    EbuR128Measurement result();

private:
    void wait_for_end();

    std::vector<std::string> paths_;
    ProcessRegistry* registry_;
    QString program_;
    ChildProcess child_;
    QTemporaryFile log_file_;
    bool started_ = false;
    bool registered_ = false;
    QString start_error_;
    std::string input_error_;
    QStringList inputs_;  // "/dev/fd/N", one per path
};

// Starts and waits: the whole measurement on the calling thread.
EbuR128Measurement measure_ebur128(const std::vector<std::string>& sorted_paths, ProcessRegistry* registry);

}  // namespace velmor
