// Filling the report dialog's results table: 2,000 and 20,000 results handed to the dialog as the
// worker delivers them, timed until the table is laid out and painted once. Goals: under 300 ms
// for 2,000 results and under 2 s for 20,000. The peer, measured in the same run on the same
// table, is the least any fill that looks at every row must do: every cell's text built once.
//
//   report_table_bench [ROUNDS]      (default 5)
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "loudness_report_dialog_peer.h"
#include "velmor/report/analysis_options.h"
#include "velmor/report/loudness_report_dialog.h"

namespace {

// Measured records with varied names and values, one in fifty an error record.
QList<velmor::LoudnessResult> results(int count) {
    QList<velmor::LoudnessResult> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const std::string name = "Sc" + std::to_string(i / 40) + "_Take_" + std::to_string(i) +
                                 (i % 7 == 0 ? "_alt_long_name_for_the_column" : "");
        const std::string track = "Track " + std::to_string(i % 24);
        if (i % 50 == 49) {
            list.push_back(velmor::LoudnessResult::error_record(
                name, track, "/x/" + name + ".wav",
                "Error opening '/x/" + name + ".wav': Format not recognised."));
            continue;
        }
        velmor::LoudnessResult r;
        r.name = name;
        r.track = track;
        r.duration = 3.0 + i % 600;
        r.sample_rate = 48000;
        r.bit_depth = 24;
        r.channels = 1 + i % 6;
        r.lufs = -30.0 + (i % 160) / 10.0;
        r.dialog_lufs = i % 3 == 0 ? velmor::kNaN : -27.0 + (i % 40) / 10.0;
        r.dialog_info = "DI on C | 42/100 blocks speech (42%)";
        r.true_peak = -6.0 + (i % 70) / 10.0;
        r.lra = (i % 200) / 10.0;
        r.leqm = 70.0 + (i % 200) / 10.0;
        r.dialnorm = int(r.lufs);
        r.clip_count = i % 11 == 0 ? i % 5 : 0;
        list.push_back(std::move(r));
    }
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmor::bench;
    const int rounds = int_argument(argc, argv, 1, 5, 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir support;
    qputenv("VELMOR_SUPPORT_DIR", support.path().toUtf8());
    QApplication app(argc, argv);

    long long sink = 0;
    for (const int count : {200, 2000, 20000}) {
        const QList<velmor::LoudnessResult> list = results(count);
        std::vector<double> fill_ms, peer_ms;
        for (int r = 0; r < rounds; ++r) {
            // An empty analysis: its worker finishes at once and idles; the results come from here.
            velmor::LoudnessReportDialog dialog({}, "Bench", std::nullopt,
                                                velmor::make_analysis_opts(velmor::known_standards(), 2));
            dialog.show();
            while (!peer(dialog).save_btn->isEnabled())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            Stopwatch watch;
            peer(dialog)._on_finished(list);
            dialog.repaint();
            QApplication::processEvents();
            fill_ms.push_back(watch.lap_ms());
            const QAbstractItemModel* model = peer(dialog).results_table->model();
            for (int row = 0; row < model->rowCount(); ++row)
                for (int column = 0; column < model->columnCount(); ++column)
                    sink += model->data(model->index(row, column)).toString().size();
            peer_ms.push_back(watch.lap_ms());
            dialog.reject();
        }
        const double fill = median(fill_ms), peer = median(peer_ms);
        const double goal = count <= 2000 ? 300.0 : 2000.0;
        std::printf("%6d results: fill %8.1f ms (median of %d); goal %.0f ms, ratio %.3f\n", count, fill,
                    rounds, goal, fill / goal);
        std::printf("%6d results: peer, every cell text built once:    %8.1f ms; ratio fill / peer %.2f\n",
                    count, peer, fill / peer);
    }
    std::printf("(sink %lld)\n", sink);
    return 0;
}
