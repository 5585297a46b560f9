// The ffmpeg child of one clip. Its standard error goes to a temporary file rather than a pipe:
// the measuring thread reads the audio itself while ffmpeg runs and has no event loop to drain a
// pipe, and a three-hour clip's per-block log (about 15 MB) is then read back a line at a time.
#include "velmor/loudness/ffmpeg_measurement.h"

#include <QDir>
#include <QFileInfo>

#include "common/error.h"
#include "velmor/loudness/channel_files.h"
#include "velmor/loudness/ffmpeg_command.h"

namespace velmor {

namespace {

constexpr int kPollMs = 20;

// First `n` code points, never half a surrogate pair.
QString first_code_points(const QString& text, int n) {
    qsizetype i = 0;
    for (int count = 0; i < text.size() && count < n; ++count)
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    return text.left(i);
}

}  // namespace

void ProcessRegistry::add(ChildProcess* child) {
    std::lock_guard lock(_procs_lock);
    _active_procs.insert(child);
    if (cancelled_ && cancelled_->load()) child->request_kill();
}

void ProcessRegistry::remove(ChildProcess* child) {
    std::lock_guard lock(_procs_lock);
    _active_procs.erase(child);
}

void ProcessRegistry::kill_all() {
    std::lock_guard lock(_procs_lock);
    for (ChildProcess* child : _active_procs) child->request_kill();
}

std::size_t ProcessRegistry::running() {
    std::lock_guard lock(_procs_lock);
    return _active_procs.size();
}

FfmpegMeasurement::FfmpegMeasurement(std::vector<std::string> sorted_paths, ProcessRegistry* registry,
                                     const QString& program)
    : paths_(std::move(sorted_paths)),
      registry_(registry),
      program_(program),
      log_file_(QDir::tempPath() + QStringLiteral("/velmor-ebur128-XXXXXX.log")) {
    if (!log_file_.open()) {
        start_error_ = QStringLiteral("cannot create a log file in %1: %2")
                           .arg(QDir::tempPath(), log_file_.errorString());
        return;
    }
    log_file_.close();
    QProcess& p = child_.process();
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(log_file_.fileName());
    p.start(program_, ffmpeg_arguments(paths_));
    if (!p.waitForStarted(-1)) {
        start_error_ = p.errorString();
        return;
    }
    started_ = true;
    if (registry_) {
        registry_->add(&child_);
        registered_ = true;
    }
}

FfmpegMeasurement::~FfmpegMeasurement() {
    if (started_ && child_.process().state() != QProcess::NotRunning) {
        child_.process().kill();
        child_.process().waitForFinished(-1);
    }
    if (registered_) registry_->remove(&child_);
}

void FfmpegMeasurement::poll() {
    if (started_ && child_.kill_requested() && child_.process().state() != QProcess::NotRunning)
        child_.process().kill();
}

void FfmpegMeasurement::kill() {
    if (started_ && child_.process().state() != QProcess::NotRunning) child_.process().kill();
}

void FfmpegMeasurement::wait_for_end() {
    QProcess& p = child_.process();
    while (p.state() != QProcess::NotRunning) {
        poll();
        p.waitForFinished(kPollMs);
    }
    if (registered_) {
        registry_->remove(&child_);
        registered_ = false;
    }
}

EbuR128Measurement FfmpegMeasurement::result() {
    if (!started_)
        throw Error(QStringLiteral("ffmpeg failed to start (%1). ffmpeg path: '%2'")
                        .arg(start_error_, program_)
                        .toStdString());
    wait_for_end();

    // Read line by line: undecodable bytes become U+FFFD, and a multi-byte character never
    // spans a line feed.
    Ebur128LogParser parser;
    QFile file(log_file_.fileName());
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            QByteArray line = file.readLine();
            if (line.endsWith('\n')) line.chop(1);
            parser.add_line(QString::fromUtf8(line));
        }
    }
    if (!parser.has_summary()) {
        for (const std::string& path : paths_)
            if (!QFileInfo::exists(QString::fromStdString(path)))
                throw Error("Audio file not found on disk: " + file_base_name(path));
        const QProcess& p = child_.process();
        // Qt reports the signal number as the exit code of a process a signal ended.
        const int status = p.exitStatus() == QProcess::CrashExit ? -p.exitCode() : p.exitCode();
        const QString output = first_code_points(parser.head().trimmed(), 300);
        throw Error(QStringLiteral("ffmpeg produced no measurement (exit %1). Output: %2")
                        .arg(status)
                        .arg(output.isEmpty() ? QStringLiteral("(no output)") : output)
                        .toStdString());
    }
    return parser.result();
}

EbuR128Measurement measure_ebur128(const std::vector<std::string>& sorted_paths, ProcessRegistry* registry) {
    FfmpegMeasurement m(sorted_paths, registry);
    return m.result();
}

}  // namespace velmor
