// The ffmpeg child of one clip. Its standard error goes to a temporary file rather than a pipe:
// the measuring thread reads the audio itself while ffmpeg runs and has no event loop to drain a
// pipe, and a three-hour clip's per-block log (about 15 MB) is then read back a line at a time.
#include "velmor/loudness/ffmpeg_measurement.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>

#include "common/error.h"
#include "platform/regular_file.h"
#include "velmor/loudness/channel_files.h"
#include "velmor/loudness/ffmpeg_command.h"

namespace velmor {

namespace {

constexpr int kPollMs = 20;
// Longest log line kept; the filter's own lines are under 200 bytes.
constexpr qint64 kMaxLogLine = 64 * 1024;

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

    // Close-on-exec here, so no other thread's child inherits them; only ours, below, keeps them.
    std::vector<int> fds;
    auto close_all = [&] {
        for (int fd : fds) ::close(fd);
    };
    for (const std::string& path : paths_) {
        const OpenedFile opened = open_regular_file(path);
        if (!opened.ok()) {
            input_error_ = opened.kind == FileKind::Missing
                               ? "Audio file not found on disk: " + file_base_name(path)
                               : "Cannot read audio file " + file_base_name(path) + ": " + opened.reason();
            close_all();
            return;
        }
        fds.push_back(opened.fd);
        inputs_ << QStringLiteral("/dev/fd/%1").arg(opened.fd);
    }

    QProcess& p = child_.process();
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(log_file_.fileName());
    // Runs in the child between fork and exec: fcntl is async-signal-safe and the vector is only read.
    p.setChildProcessModifier([fds] {
        for (int fd : fds) ::fcntl(fd, F_SETFD, 0);
    });
    p.start(program_, ffmpeg_arguments(paths_, inputs_));
    const bool running = p.waitForStarted(-1);
    close_all();  // the child has its own copies
    if (!running) {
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
    if (!input_error_.empty()) throw Error(input_error_);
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
            QByteArray line = file.readLine(kMaxLogLine);
            if (line.endsWith('\n')) {
                line.chop(1);
            } else {
                // The rest of an overlong line (a file's huge metadata tag echoed by ffmpeg) is
                // skipped rather than held in memory.
                char c;
                while (file.getChar(&c) && c != '\n') {
                }
            }
            parser.add_line(QString::fromUtf8(line));
        }
    }
    if (!parser.has_summary()) {
        for (const std::string& path : paths_)
            if (file_kind(path) == FileKind::Missing)
                throw Error("Audio file not found on disk: " + file_base_name(path));
        const QProcess& p = child_.process();
        // Qt reports the signal number as the exit code of a process a signal ended.
        const int status = p.exitStatus() == QProcess::CrashExit ? -p.exitCode() : p.exitCode();
        // ffmpeg names its inputs by descriptor; the user knows them by name.
        QString head = parser.head();
        for (qsizetype i = 0; i < inputs_.size(); ++i)
            head.replace(inputs_[i], QString::fromStdString(file_base_name(paths_[std::size_t(i)])));
        const QString output = first_code_points(head.trimmed(), 300);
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
