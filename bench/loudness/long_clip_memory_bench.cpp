// Peak memory of measuring one long 5.1 clip kept as six mono channel files (a feature-length
// print master), with every measurement on (ffmpeg EBU R128, Leq(m), dialog-gated loudness). The
// files are written piece by piece first; the figure is this process's peak resident memory
// (VmHWM), against the goal of 300 MB and against the clip's size as 32-bit floats, which is what
// holding the clip whole would take. ffmpeg's own peak is shown beside it.
//
//   long_clip_memory_bench [HOURS] [FOLDER]   (defaults 3 and the system temporary folder)
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "bench_audio.h"
#include "velmor/loudness/loudness_worker.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double hours = argc > 1 ? std::atof(argv[1]) : 3.0;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    QTemporaryDir dir(folder + QStringLiteral("/velmor-memory-bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a folder in %s\n", qPrintable(folder));
        return 2;
    }

    const double seconds = hours * 3600;
    velmor::ClipEntry clip{"Print master", "Mix", {}, 0};
    std::uint32_t seed = 7;
    std::printf("writing six mono files of %.2f h (24-bit) ...\n", hours);
    std::fflush(stdout);
    for (const char* role : {"L", "R", "C", "LFE", "Ls", "Rs"}) {
        clip.files.push_back(dir.filePath(QStringLiteral("PM.%1.wav").arg(role)).toStdString());
        velmor::bench::write_noise_file(clip.files.back(), seconds, seed++);
    }
    const std::uint64_t before = velmor::bench::peak_rss_bytes();

    velmor::LoudnessWorker worker({clip}, {}, {true, true, 1});
    QList<velmor::LoudnessResult> results;
    QObject::connect(
        &worker, &velmor::LoudnessWorker::finished, &worker,
        [&](const QList<velmor::LoudnessResult>& r) { results = r; }, Qt::DirectConnection);
    const auto t0 = std::chrono::steady_clock::now();
    worker.run();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::uint64_t peak = velmor::bench::peak_rss_bytes();
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);

    if (results.size() != 1 || results[0].is_error()) {
        std::fprintf(stderr, "measurement failed: %s\n",
                     results.isEmpty() ? "no result" : results[0].error.value_or("").c_str());
        return 1;
    }
    const velmor::LoudnessResult& r = results[0];
    const double as_floats = seconds * 48000 * 6 * 4;
    const double mb = 1024.0 * 1024.0;
    std::printf("measured in %.1f s: %.1f LUFS, LRA %.1f, TP %.1f, Leq(m) %.1f, dialog %s\n", elapsed, r.lufs,
                r.lra, r.true_peak, r.leqm, r.dialog_info.c_str());
    std::printf("peak memory of this process   %8.1f MB (%.1f MB before measuring)\n", peak / mb,
                before / mb);
    std::printf("goal                          %8.1f MB   ratio %.3f (goal <= 1)\n", 300.0,
                peak / mb / 300.0);
    std::printf("the clip as 32-bit floats     %8.1f MB   ratio %.4f\n", as_floats / mb, peak / as_floats);
    std::printf("peak memory of ffmpeg         %8.1f MB\n", children.ru_maxrss / 1024.0);
    return 0;
}
