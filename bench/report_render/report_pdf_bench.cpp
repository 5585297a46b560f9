// A 200-clip report with graphs and short-term panels (2-minute clips, every tenth one failed):
// wall time, peak resident memory and file size, against a 20-clip report in the same run for
// the cost of one clip section. Goals: under 3 s (the graphs drawn on all cores), under 300 MB,
// under 25 MB.
//
//   report_pdf_bench [CLIPS] [KEEP_PATH]   (default 200; the report is kept at KEEP_PATH)
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "bench_stats.h"
#include "report_fixtures.h"
#include "velmor/report/render/report_pdf.h"

namespace {

std::uint64_t peak_rss_bytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    // /proc files have no size: read them whole rather than testing for their end.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toULongLong() * 1024;
    }
    return 0;
}

std::vector<velmor::LoudnessResult> clips(int n) {
    std::vector<velmor::LoudnessResult> results;
    for (int i = 0; i < n; ++i) {
        const std::string name = "Reel1_Dialog_" + std::to_string(i);
        results.push_back(i % 10 == 9 ? velmor::test::failed_clip(name, "ffmpeg could not decode the file")
                                      : velmor::test::measured_clip(name, 120.0));
    }
    return results;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    QTemporaryDir dir;
    const QString path =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("report.pdf"));
    velmor::ReportOptions opts;
    opts.author_name = "Bench";

    const std::vector<velmor::LoudnessResult> small = clips(20);
    const std::vector<velmor::LoudnessResult> large = clips(n);
    const std::uint64_t rss_before = peak_rss_bytes();
    const double small_s = velmor::bench::seconds_of([&] {
        velmor::generate_report_pdf(small, dir.filePath(QStringLiteral("small.pdf")), "Bench", opts);
    });
    const double large_s =
        velmor::bench::seconds_of([&] { velmor::generate_report_pdf(large, path, "Bench", opts); });
    const std::uint64_t rss_after = peak_rss_bytes();
    const double size_mb = QFileInfo(path).size() / 1e6;
    std::printf("%d-clip report: %.2f s (goal < 3 s), %.1f MB file (goal < 25 MB)\n", n, large_s, size_mb);
    std::printf("peak resident memory: %.0f MB (goal < 300 MB; %.0f MB before writing)\n", rss_after / 1e6,
                rss_before / 1e6);
    std::printf("20-clip report: %.2f s; cost per clip section: %.1f ms\n", small_s,
                1000 * (large_s - small_s) / double(n - 20));
    return 0;
}
