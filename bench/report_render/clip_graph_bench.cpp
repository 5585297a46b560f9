// The clip graph of a 3-hour clip (108,000 short-term points) against a 1-minute clip (600
// points), drawn and compressed the way the PDF report asks for them (deflated RGB rows, on one
// of its pool threads): the best of several rounds each, and their ratio (goals: under 150 ms, at
// most 2x the short clip).
//
//   clip_graph_bench [ROUNDS]   (default 15)
#include <QGuiApplication>
#include <cstdio>

#include "bench_stats.h"
#include "report_fixtures.h"
#include "velmor/report/render/clip_graph.h"
#include "velmor/report/render/page_layout.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const velmor::LoudnessResult long_clip = velmor::test::measured_clip("long", 3 * 3600.0);
    const velmor::LoudnessResult short_clip = velmor::test::measured_clip("short", 60.0);
    std::printf("short-term points: long %zu, short %zu\n", long_clip.st_data.size(),
                short_clip.st_data.size());
    const auto for_pdf = [](const velmor::LoudnessResult& clip) {
        return velmor::layout::deflate_image(velmor::render_clip_graph_image(clip));
    };
    for_pdf(short_clip);  // fonts loaded once, outside the timing
    const double short_s = velmor::bench::best_seconds(rounds, [&] { for_pdf(short_clip); });
    const double long_s = velmor::bench::best_seconds(rounds, [&] { for_pdf(long_clip); });
    const double short_image_s =
        velmor::bench::best_seconds(rounds, [&] { velmor::render_clip_graph_image(short_clip); });
    const double long_image_s =
        velmor::bench::best_seconds(rounds, [&] { velmor::render_clip_graph_image(long_clip); });
    std::printf("1-minute clip graph: %.1f ms (drawing alone %.1f ms)\n", 1000 * short_s,
                1000 * short_image_s);
    std::printf("3-hour clip graph:   %.1f ms (drawing alone %.1f ms; goal < 150 ms)\n", 1000 * long_s,
                1000 * long_image_s);
    std::printf("ratio: %.2fx (goal <= 2x)\n", long_s / short_s);
    return 0;
}
