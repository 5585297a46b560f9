// The longest stall of the GUI thread's event loop while the report dialog analyses 200 short
// clips with 2 measuring threads: a 5 ms timer records every gap between its ticks from the
// dialog's creation until its table has been filled and shown, and 300 ms beyond. Goal: under
// 50 ms throughout; the ratio printed is the longest gap against that goal. The gap around the
// results' arrival (table fill included) is printed on its own.
//
//   report_stall_bench [CLIPS]      (default 200)
#include <sndfile.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "velmor/report/analysis_options.h"
#include "velmor/report/loudness_report_dialog.h"

namespace {

// A 1.5 s mono tone, 24-bit, at a level that varies from clip to clip.
bool write_tone(const std::string& path, double dbfs) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    std::vector<float> samples(72000);
    const double amp = std::pow(10.0, dbfs / 20.0);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(amp * std::sin(2 * M_PI * 997.0 * i / 48000.0));
    sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmor::bench;
    const int clips = int_argument(argc, argv, 1, 200, 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir support, media;
    qputenv("VELMOR_SUPPORT_DIR", support.path().toUtf8());
    QApplication app(argc, argv);

    velmor::ClipFileMap map;
    for (int i = 0; i < clips; ++i) {
        const std::string name = "Clip_" + std::to_string(i);
        const std::string path = media.filePath(QString::fromStdString(name + ".wav")).toStdString();
        if (!write_tone(path, -40.0 + i % 35)) return 1;
        map.push_back({name, "Track " + std::to_string(i % 8), {path}, 48000LL * i});
    }

    QElapsedTimer clock, since_tick;
    qint64 longest = 0, longest_at = 0, arrival_gap = 0, done_at = -1;
    int ticks = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);

    clock.start();
    velmor::LoudnessReportDialog dialog(map, "Bench", std::nullopt,
                                        velmor::make_analysis_opts(velmor::known_standards(), 2));
    dialog.show();
    since_tick.start();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 gap = since_tick.restart();
        ++ticks;
        if (gap > longest) {
            longest = gap;
            longest_at = clock.elapsed();
        }
        if (done_at < 0 && dialog.save_btn->isEnabled()) {
            done_at = clock.elapsed();
            arrival_gap = gap;  // the tick after the results were shown spans their arrival
        }
        if (done_at >= 0 && clock.elapsed() > done_at + 300) app.quit();
    });
    tick.start(5);
    app.exec();
    dialog.reject();

    std::printf("%d clips, 2 measuring threads: analysis and table in %.2f s, %d ticks\n", clips,
                done_at / 1000.0, ticks);
    std::printf("longest gap between 5 ms ticks: %lld ms (at %.2f s); gap spanning the results: %lld ms\n",
                static_cast<long long>(longest), longest_at / 1000.0, static_cast<long long>(arrival_gap));
    std::printf("ratio against the 50 ms goal: %.3f\n", longest / 50.0);
    return 0;
}
