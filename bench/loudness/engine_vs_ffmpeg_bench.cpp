// Wall time of the loudness engine against ffmpeg's EBU R128 measurement alone, on the same clips
// at the same parallelism, measured in the same run, on two clip sets:
//   - mixed clips: two mono files, two stereo pairs and a 5.1 set of channel files of band-limited
//     noise with a slow level swing, 11 minutes of audio in all;
//   - a mix deliverable: two 5-minute mono files, a 5-minute stereo pair and a 3-minute 5.1 set of
//     six channel files of pink noise, with no speech anywhere (the speech detector runs on every
//     dialogue channel and finds nothing).
// The peer is the plain measurement with ffmpeg's own true peak (one file: -filter:a
// ebur128=peak=true; channel files: joined first), N at a time, with nothing else. The engine runs
// ffmpeg without its true-peak mode and adds reading the audio, our own true peak, peaks,
// envelope, Leq(m), dialog-gated loudness (when the speech-detection library is present), log
// parsing and the BWF chunk. The ffmpeg command the engine runs is timed alone too, so the cost of
// what we add on top of it shows as well.
//
//   engine_vs_ffmpeg_bench [JOBS] [ROUNDS] [SCALE] [SET]
//   (defaults 2, 3, 1.0 and both; SCALE stretches the clips; SET is mixed, mix or both)
#include <sys/resource.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "bench_audio.h"
#include "bench_stats.h"
#include "platform/resources.h"
#include "velmor/loudness/ffmpeg_command.h"
#include "velmor/loudness/loudness_worker.h"

namespace {

using velmor::bench::median_of;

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

Timing timed(const std::function<void()>& run) {
    const double c0 = cpu_seconds();
    velmor::bench::Stopwatch watch;
    run();
    const double wall = watch.lap_seconds();
    return {wall, cpu_seconds() - c0};
}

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
    return timed([&] {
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
    });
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
    return timed([&] { worker.run(); });
}

// One clip of a set: a file per suffix ("" for a single file), `seconds` long before scaling.
struct ClipSpec {
    const char* name;
    std::vector<std::string> suffixes;
    double seconds;
};

// What a set is made of; `pink` writes steady pink noise instead of band-limited noise with a
// level swing.
struct ClipSetSpec {
    const char* key;  // as the SET argument names it
    const char* name;
    bool pink;
    std::vector<ClipSpec> clips;
};

const std::vector<std::string> kMono = {""}, kStereo = {".L", ".R"},
                               kSurround = {".L", ".R", ".C", ".LFE", ".Ls", ".Rs"};

const ClipSetSpec kClipSets[] = {
    {"mixed",
     "mixed clips",
     false,
     {{"MonoA", kMono, 120},
      {"MonoB", kMono, 120},
      {"StereoA", kStereo, 120},
      {"StereoB", kStereo, 120},
      {"Surround", kSurround, 180}}},
    {"mix",
     "mix deliverable, pink noise, no speech",
     true,
     {{"MixMonoA", kMono, 300},
      {"MixMonoB", kMono, 300},
      {"MixStereo", kStereo, 300},
      {"Mix51", kSurround, 180}}},
};

struct ClipSet {
    const char* name;
    velmor::ClipFileMap clips;
    double audio_seconds = 0;
};

// Writes the files of one set into `dir`, each with a noise seed of its own (`seed` goes on
// counting from one set to the next), the clips stretched by `scale`.
ClipSet write_clip_set(const ClipSetSpec& spec, const QTemporaryDir& dir, double scale, std::uint32_t& seed) {
    ClipSet set{spec.name, {}};
    for (const ClipSpec& c : spec.clips) {
        velmor::ClipEntry clip{c.name, "Bench", {}, 0};
        for (const std::string& suffix : c.suffixes) {
            clip.files.push_back(
                dir.filePath(QString::fromStdString(c.name + suffix + ".wav")).toStdString());
            if (spec.pink)
                velmor::bench::write_pink_noise_file(clip.files.back(), c.seconds * scale, seed++);
            else
                velmor::bench::write_noise_file(clip.files.back(), c.seconds * scale, seed++);
        }
        set.audio_seconds += c.seconds * scale;
        set.clips.push_back(std::move(clip));
    }
    return set;
}

// Runs every configuration `rounds` times and prints the table; returns the engine's wall ratio
// with everything on against ffmpeg alone.
double run_set(const ClipSet& set, int jobs, int rounds, int* errors) {
    std::printf("\n%s: %zu clips, %.1f min of audio, %d at a time, %d rounds\n", set.name, set.clips.size(),
                set.audio_seconds / 60, jobs, rounds);
    std::fflush(stdout);
    // Rounds interleave the runs so that load from elsewhere falls on all of them alike. CPU time
    // (this process and its ffmpeg children) is printed beside wall time: on a busy machine it is
    // the steadier of the two, and with every core busy the wall-time ratio tends to it.
    std::vector<Timing> alone, engine_ffmpeg, all, leqm_only, base;
    for (int r = 0; r < rounds; ++r) {
        alone.push_back(run_ffmpeg_alone(set.clips, jobs, true));
        engine_ffmpeg.push_back(run_ffmpeg_alone(set.clips, jobs, false));
        all.push_back(run_engine(set.clips, jobs, true, true, errors));
        leqm_only.push_back(run_engine(set.clips, jobs, false, true, errors));
        base.push_back(run_engine(set.clips, jobs, false, false, errors));
    }
    const double aw = median_of(alone, &Timing::wall), ac = median_of(alone, &Timing::cpu);
    std::printf("%-38s %7s %7s %9s %9s\n", "", "wall s", "ratio", "CPU s", "ratio");
    std::printf("%-38s %7.2f %7s %9.2f %9s\n", "ffmpeg alone (ebur128=peak=true)", aw, "", ac, "");
    const std::pair<const char*, const std::vector<Timing>*> rows[] = {
        {"ffmpeg as the engine runs it (ebur128)", &engine_ffmpeg},
        {"engine, Leq(m) and dialog-gated", &all},
        {"engine, Leq(m), no dialog-gated", &leqm_only},
        {"engine, neither (EBU R128 standards)", &base},
    };
    for (const auto& [what, t] : rows) {
        const double w = median_of(*t, &Timing::wall), c = median_of(*t, &Timing::cpu);
        std::printf("%-38s %7.2f %7.3f %9.2f %9.3f\n", what, w, w / aw, c, c / ac);
    }
    std::printf("what the engine adds to the ffmpeg it runs: %.3f x wall, %.3f x CPU\n",
                median_of(all, &Timing::wall) / median_of(engine_ffmpeg, &Timing::wall),
                median_of(all, &Timing::cpu) / median_of(engine_ffmpeg, &Timing::cpu));
    return median_of(all, &Timing::wall) / aw;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using namespace velmor::bench;
    const int jobs = int_argument(argc, argv, 1, 2, 1);
    const int rounds = int_argument(argc, argv, 2, 3, 1);
    const double scale = double_argument(argc, argv, 3, 1.0, 0.01);
    const std::string which = argc > 4 ? argv[4] : "both";

    QTemporaryDir dir;
    std::uint32_t seed = 1;
    std::vector<ClipSet> sets;
    for (const ClipSetSpec& spec : kClipSets)
        if (which == "both" || which == spec.key) sets.push_back(write_clip_set(spec, dir, scale, seed));
    if (sets.empty()) {
        std::fprintf(stderr, "SET is mixed, mix or both, not %s\n", which.c_str());
        return 2;
    }

    int errors = 0;
    std::vector<double> ratios;
    for (const ClipSet& set : sets) ratios.push_back(run_set(set, jobs, rounds, &errors));
    std::printf("\ngoal: engine with everything at most 1.0 x ffmpeg alone (wall)\n");
    for (std::size_t i = 0; i < sets.size(); ++i)
        std::printf("  %-40s %.3f%s\n", sets[i].name, ratios[i], ratios[i] <= 1.0 ? "" : "  (over the goal)");
    if (errors) std::printf("%d clip errors (see standard error)\n", errors);
    return errors ? 1 : 0;
}
