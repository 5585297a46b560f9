// The measurement worker. Each measuring thread runs a clip's ffmpeg and, while it runs, reads the
// clip's audio itself; results are stored by the clip's index so the list keeps map order.
#include "velmor/loudness/loudness_worker.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <numeric>
#include <thread>

#include "common/error.h"
#include "velmor/loudness/audio_file.h"
#include "velmor/loudness/bext_reader.h"
#include "velmor/loudness/channel_files.h"
#include "velmor/loudness/clip_audio.h"
#include "velmor/loudness/timecode.h"

namespace velmor {

namespace {

// The order the clips are measured in: the largest first (by the bytes of their files, a file
// that cannot be sized counting none), so that the threads end on short clips and finish close
// together instead of one thread measuring the longest clip alone at the end.
std::vector<std::size_t> measuring_order(const ClipFileMap& clips) {
    std::vector<std::uintmax_t> bytes(clips.size(), 0);
    for (std::size_t i = 0; i < clips.size(); ++i) {
        for (const std::string& path : clips[i].files) {
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(path, error);
            if (!error) bytes[i] += size;
        }
    }
    std::vector<std::size_t> order(clips.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return bytes[a] > bytes[b]; });
    return order;
}

}  // namespace

LoudnessWorker::LoudnessWorker(ClipFileMap clip_file_map, std::optional<SessionHeader> session_meta,
                               AnalysisOptions analysis_opts, QObject* parent)
    : QObject(parent),
      clip_file_map_(std::move(clip_file_map)),
      session_meta_(std::move(session_meta)),
      analysis_opts_(analysis_opts) {
    qRegisterMetaType<velmor::LoudnessResult>();
    qRegisterMetaType<QList<velmor::LoudnessResult>>();
}

LoudnessWorker::~LoudnessWorker() = default;

void LoudnessWorker::cancel() {
    _cancelled.store(true);
    _procs.kill_all();
}

LoudnessResult LoudnessWorker::_analyse(const std::string& name, const std::string& track,
                                        const std::vector<std::string>& filepaths, std::int64_t start_samples,
                                        const AnalysisOptions& analysis_opts) {
    std::vector<std::string> paths = filepaths;
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) throw Error("The clip has no audio files");

    // A pipe or other non-regular file, a header with an implausible rate or channel count, and
    // channel files that do not belong together fail before ffmpeg sees them (it would block on
    // the pipe, allocate for the header's rate, or resample). A file libsndfile cannot decode at
    // all is left for ffmpeg, whose message comes first.
    open_clip_files(paths, true);

    // ffmpeg runs while this thread reads the audio; its failure still comes first.
    FfmpegMeasurement ffmpeg(paths, &_procs);
    if (!ffmpeg.started()) ffmpeg.result();  // throws the start failure
    std::optional<ClipAudio> audio;
    std::optional<Error> audio_failure;
    try {
        audio = analyse_clip_audio(paths, {analysis_opts.run_leqm, analysis_opts.run_di}, &_cancelled,
                                   [&] { ffmpeg.poll(); });
    } catch (const Error& e) {
        audio_failure = e;
    }
    if (_cancelled.load()) throw Error("Cancelled");
    EbuR128Measurement ebu = ffmpeg.result();
    if (audio_failure) throw *audio_failure;

    LoudnessResult r;
    r.name = name;
    r.track = track;
    r.file = paths.size() == 1
                 ? paths.front()
                 : file_base_name(paths.front()) + " (+" + std::to_string(paths.size() - 1) + " ch files)";
    r.duration = double(audio->frames) / double(audio->sample_rate);
    r.sample_rate = audio->sample_rate;
    r.channels = audio->channels;
    r.bit_depth = bit_depth_of_format(audio->format);
    r.encoding = sndfile_subtype_name(audio->format);
    r.lufs = ebu.lufs;
    r.lra = ebu.lra;
    r.true_peak = audio->true_peak;
    r.st_data = std::move(ebu.st_data);
    r.max_momentary = ebu.max_momentary;
    r.max_short_term = ebu.max_short_term;
    r.leqm = audio->leqm;
    r.peak_time = audio->peak_time;
    r.wf_max = std::move(audio->wf_max);
    r.wf_min = std::move(audio->wf_min);
    r.clip_count = audio->clip_count;
    r.ch_peaks_db = std::move(audio->ch_peaks_db);
    r.ch_labels = std::move(audio->ch_labels);

    // A session rate of 0 or less would divide by zero: it counts as absent.
    const int header_rate = session_meta_ ? int(session_meta_->sample_rate) : 0;
    const int session_rate = header_rate > 0 ? header_rate : audio->sample_rate;
    // A frame rate no picture runs at comes from a damaged header and counts as absent.
    const double fps = session_meta_ ? session_meta_->fps : 24.0;
    r.fps = fps >= kMinTimecodeFps && fps <= kMaxTimecodeFps ? fps : 24.0;
    r.start_tc = _samples_to_tc(start_samples, session_rate, r.fps,
                                session_meta_ ? session_meta_->start_tc : std::string("00:00:00:00"));
    r.bwf_time_ref = _read_bext_time_reference(paths.front());
    if (!std::isnan(r.lufs)) r.dialnorm = int(std::nearbyint(r.lufs));
    r.dialog_lufs = audio->dialog_lufs;
    r.dialog_info = audio->dialog_info;
    for (const std::string& warning : audio->warnings) r.warning += (r.warning.empty() ? "" : "; ") + warning;
    return r;
}

LoudnessResult LoudnessWorker::analyse_one(std::size_t index) {
    const ClipEntry& entry = clip_file_map_.at(index);
    if (_cancelled.load()) return LoudnessResult::error_record(entry.name, "", "", "Cancelled");
    LoudnessResult r;
    try {
        r = _analyse(entry.name, entry.track, entry.files, entry.start, analysis_opts_);
    } catch (const std::exception& e) {
        r = LoudnessResult::error_record(entry.name, entry.track,
                                         entry.files.empty() ? "" : entry.files.front(), e.what());
    }
    std::lock_guard lock(count_lock_);
    ++done_;
    emit progress(done_ - 1, int(clip_file_map_.size()));
    return r;
}

void LoudnessWorker::run() {
    const std::size_t total = clip_file_map_.size();
    std::vector<std::optional<LoudnessResult>> stored(total);

    // Completed tasks, in completion order, for run() to collect.
    std::mutex queue_lock;
    std::condition_variable queue_ready;
    std::deque<std::pair<std::size_t, LoudnessResult>> completed;
    const std::vector<std::size_t> order = measuring_order(clip_file_map_);
    std::atomic<std::size_t> next{0};

    std::vector<std::thread> pool;
    try {
        const std::size_t threads = std::min<std::size_t>(
            std::size_t(std::max(analysis_opts_.max_workers, 1)), std::max<std::size_t>(total, 1));
        for (std::size_t t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                for (std::size_t k = next++; k < total; k = next++) {
                    LoudnessResult r = analyse_one(order[k]);
                    std::lock_guard lock(queue_lock);
                    completed.emplace_back(order[k], std::move(r));
                    queue_ready.notify_one();
                }
            });
        }
        for (std::size_t collected = 0; collected < total; ++collected) {
            std::unique_lock lock(queue_lock);
            queue_ready.wait(lock, [&] { return !completed.empty(); });
            auto [index, result] = std::move(completed.front());
            completed.pop_front();
            // Once cancelled, nothing more is collected.
            if (_cancelled.load()) break;
            stored[index] = std::move(result);
        }
    } catch (const std::exception& e) {
        cancel();
        for (std::thread& t : pool) t.join();
        emit error(QString::fromStdString(e.what()));
        return;
    }
    for (std::thread& t : pool) t.join();

    QList<LoudnessResult> results;
    for (auto& slot : stored)
        if (slot) results.push_back(std::move(*slot));
    emit progress(int(total), int(total));
    emit finished(results);
}

}  // namespace velmor
