// Wall time of the loudness engine against ffmpeg's EBU R128 measurement alone, on the same clips
// at the same parallelism, measured in the same run. The clip set mixes mono files, stereo and
// 5.1 channel files, 11 minutes of audio in all. The peer is the plain measurement with ffmpeg's
// own true peak (one file: -filter:a ebur128=peak=true; channel files: joined first), N at a time,
// with nothing else. The engine runs ffmpeg without its true-peak mode and adds reading the audio,
// our own true peak, peaks, envelope, Leq(m), dialog-gated loudness (when the speech-detection
// library is present), log parsing and the BWF chunk. The ffmpeg command the engine runs is timed
// alone too, so the cost of what we add on top of it shows as well.
//
//   engine_vs_ffmpeg_bench [JOBS] [ROUNDS] [SCALE]   (defaults 2, 3, 1.0; SCALE stretches the clips)
#include <sys/resource.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "bench_audio.h"
#include "platform/resources.h"
#include "velmor/loudness/ffmpeg_command.h"
#include "velmor/loudness/loudness_worker.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// CPU seconds (user and system) of this process and of its ended children so far.
double cpu_seconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    }
    return total;
}

struct Timing {
    double wall, cpu;
};

// The engine's ffmpeg command lines with ffmpeg's true-peak mode switched on.
QStringList with_true_peak(QStringList args) {
    for (QString& a : args) {
        if (a == QStringLiteral("ebur128")) a = QStringLiteral("ebur128=peak=true");
        a.replace(QStringLiteral("ebur128[out]"), QStringLiteral("ebur128=peak=true[out]"));
    }
    return args;
}

// The plain ffmpeg runs, `jobs` at a time.
Timing run_ffmpeg_alone(const velmor::ClipFileMap& clips, int jobs, bool true_peak) {
    const auto t0 = Clock::now();
    const double c0 = cpu_seconds();
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int j = 0; j < jobs; ++j) {
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < clips.size(); i = next++) {
                std::vector<std::string> files = clips[i].files;
                std::sort(files.begin(), files.end());
                QProcess p;
                p.setStandardInputFile(QProcess::nullDevice());
                p.setStandardOutputFile(QProcess::nullDevice());
                p.setStandardErrorFile(QProcess::nullDevice());
                const QStringList args = velmor::ffmpeg_arguments(files);
                p.start(velmor::FFMPEG(), true_peak ? with_true_peak(args) : args);
                p.waitForFinished(-1);
            }
        });
    }
    for (auto& t : pool) t.join();
    return {seconds_since(t0), cpu_seconds() - c0};
}

Timing run_engine(const velmor::ClipFileMap& clips, int jobs, bool run_di, bool run_leqm, int* errors) {
    velmor::LoudnessWorker worker(clips, {}, {run_di, run_leqm, jobs});
    QObject::connect(
        &worker, &velmor::LoudnessWorker::finished, &worker,
        [errors](const QList<velmor::LoudnessResult>& r) {
            for (const auto& x : r) {
                if (!x.is_error()) continue;
                ++*errors;
                std::fprintf(stderr, "%s: %s\n", x.name.c_str(), x.error->c_str());
            }
        },
        Qt::DirectConnection);
    const auto t0 = Clock::now();
    const double c0 = cpu_seconds();
    worker.run();
    return {seconds_since(t0), cpu_seconds() - c0};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int jobs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const double scale = argc > 3 ? std::max(0.01, std::atof(argv[3])) : 1.0;

    QTemporaryDir dir;
    auto path = [&](const std::string& name) {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    };
    velmor::ClipFileMap clips;
    std::uint32_t seed = 1;
    double audio_seconds = 0;
    auto add_clip = [&](const std::string& name, std::vector<std::string> suffixes, double seconds) {
        velmor::ClipEntry clip{name, "Bench", {}, 0};
        for (const std::string& s : suffixes) {
            clip.files.push_back(path(name + s + ".wav"));
            velmor::bench::write_noise_file(clip.files.back(), seconds * scale, seed++);
        }
        audio_seconds += seconds * scale;
        clips.push_back(std::move(clip));
    };
    add_clip("MonoA", {""}, 120);
    add_clip("MonoB", {""}, 120);
    add_clip("StereoA", {".L", ".R"}, 120);
    add_clip("StereoB", {".L", ".R"}, 120);
    add_clip("Surround", {".L", ".R", ".C", ".LFE", ".Ls", ".Rs"}, 180);
    std::printf("%zu clips, %.1f min of audio, %d at a time, %d rounds\n", clips.size(), audio_seconds / 60,
                jobs, rounds);

    // Rounds interleave the runs so that load from elsewhere falls on all of them alike. CPU time
    // (this process and its ffmpeg children) is printed beside wall time: on a busy machine it is
    // the steadier of the two, and with every core busy the wall-time ratio tends to it.
    std::vector<Timing> alone, engine_ffmpeg, all, leqm_only, base;
    int errors = 0;
    for (int r = 0; r < rounds; ++r) {
        alone.push_back(run_ffmpeg_alone(clips, jobs, true));
        engine_ffmpeg.push_back(run_ffmpeg_alone(clips, jobs, false));
        all.push_back(run_engine(clips, jobs, true, true, &errors));
        leqm_only.push_back(run_engine(clips, jobs, false, true, &errors));
        base.push_back(run_engine(clips, jobs, false, false, &errors));
    }
    auto wall = [](const std::vector<Timing>& t) {
        std::vector<double> v;
        for (const Timing& x : t) v.push_back(x.wall);
        return median(v);
    };
    auto cpu = [](const std::vector<Timing>& t) {
        std::vector<double> v;
        for (const Timing& x : t) v.push_back(x.cpu);
        return median(v);
    };
    const double aw = wall(alone), ac = cpu(alone);
    std::printf("%-38s %7s %7s %9s %9s\n", "", "wall s", "ratio", "CPU s", "ratio");
    std::printf("%-38s %7.2f %7s %9.2f %9s\n", "ffmpeg alone (ebur128=peak=true)", aw, "", ac, "");
    const std::pair<const char*, const std::vector<Timing>*> rows[] = {
        {"ffmpeg as the engine runs it (ebur128)", &engine_ffmpeg},
        {"engine, Leq(m) and dialog-gated", &all},
        {"engine, Leq(m), no dialog-gated", &leqm_only},
        {"engine, neither (EBU R128 standards)", &base},
    };
    for (const auto& [what, t] : rows)
        std::printf("%-38s %7.2f %7.3f %9.2f %9.3f\n", what, wall(*t), wall(*t) / aw, cpu(*t), cpu(*t) / ac);
    std::printf("goal: engine with everything at most 1.15 x ffmpeg alone\n");
    std::printf("what the engine adds to the ffmpeg it runs: %.3f x wall, %.3f x CPU\n",
                wall(all) / wall(engine_ffmpeg), cpu(all) / cpu(engine_ffmpeg));
    if (errors) std::printf("%d clip errors (see standard error)\n", errors);
    return errors ? 1 : 0;
}
