// The sort dialog's tree at scale, offscreen: filling it with a plan of 100,000 files (20,000
// clips on 200 tracks, one level), reading the plan back (it runs on every change, through the
// transfer button's update), and the overlay of a destination holding 100,000 files in 5,000
// folders (read on a pool thread, items added on the GUI thread). A 1 ms timer measures the
// longest stall of the event loop while the dialog works. Peer for read_plan: visiting every item
// of the same tree and reading its two data roles, nothing else.
//
//   sort_tree_bench [ROUNDS] [DEST_FOLDERS] [FILES_PER_FOLDER]      (defaults 5, 5000, 20)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <cstdio>

#include "bench_stats.h"
#include "sort_dialog_peer.h"
#include "velmor/sort/folder_tree.h"
#include "velmor/sort/sort_dialog.h"

using namespace velmor;

namespace {

// Longest gap between ticks of a 1 ms timer, in ms, while it runs.
class StallMeter : public QObject {
public:
    StallMeter() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start(1);
    }
    qint64 longest_ms() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// A dialog without Pro Tools (its failure box answered), then given a scan result by hand.
std::unique_ptr<SortToFoldersDialog> make_dialog(const ClipData& clip_data, const ResolvedMap& resolved) {
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->accept();
    });
    closer.start(5);
    ProToolsLink link{nullptr, [] { return false; }, [](bool) {}};
    auto dialog = std::make_unique<SortToFoldersDialog>(link, [] {
        NamingInputs in;
        in.today = [] { return QDate(2026, 3, 1); };
        return in;
    });
    dialog->show();
    peer(*dialog)._clip_data = clip_data;
    peer(*dialog)._resolve_cache = resolved;
    peer(*dialog)._resolve_error.clear();
    return dialog;
}

void wait_idle(SortToFoldersDialog& dialog) {
    while (peer(dialog).busy()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = bench::int_argument(argc, argv, 1, 5, 1);
    const int dest_folders = bench::int_argument(argc, argv, 2, 5000, 1);
    const int per_folder = bench::int_argument(argc, argv, 3, 20, 1);

    ClipData clip_data;
    ResolvedMap resolved;
    for (int i = 0; i < 20000; ++i) {
        if (i % 100 == 0) clip_data.push_back({"Track " + std::to_string(i / 100), {}});
        const std::string name = "Take_" + std::to_string(i);
        clip_data.back().clips.push_back({name, name, 0, 1});
        ClipFiles group{name, {}};
        for (int c = 0; c < 5; ++c)
            group.files.push_back("/Media/" + name + ".c" + std::to_string(c) + ".wav");
        resolved.push_back(std::move(group));
    }

    {
        auto dialog = make_dialog(clip_data, resolved);
        std::vector<double> fill_ms, read_ms, peer_ms;
        qint64 stall = 0;
        for (int r = 0; r < rounds; ++r) {
            StallMeter meter;
            bench::Stopwatch watch;
            if (r % 2 == 0)
                peer(*dialog)._add_level("track");
            else
                peer(*dialog)._move_level("track", -1);  // a rebuild with the same plan
            fill_ms.push_back(watch.lap_ms());
            QApplication::processEvents();
            stall = std::max(stall, meter.longest_ms());
            watch.lap_ms();
            const PlanResult plan = peer(*dialog)._tree->read_plan();
            read_ms.push_back(watch.lap_ms());
            std::size_t sink = 0;
            for (QTreeWidgetItemIterator it(peer(*dialog)._tree); *it; ++it)
                sink +=
                    (*it)->data(0, ROLE_TYPE).toString().size() + (*it)->data(0, ROLE_DATA).toString().size();
            peer_ms.push_back(watch.lap_ms());
            if (plan.plan.file_count() != 100000 || sink == 0) std::printf("unexpected plan size\n");
        }
        std::printf(
            "tree fill, 100000 file items in 200 folders: %8.1f ms (median); longest event-loop stall %lld "
            "ms\n",
            bench::median(fill_ms), static_cast<long long>(stall));
        std::printf(
            "read_plan over 100201 items: %8.2f ms (median, goal < 100); peer, visit and read roles: %8.2f "
            "ms; "
            "ratio %.2f\n",
            bench::median(read_ms), bench::median(peer_ms), bench::median(read_ms) / bench::median(peer_ms));
    }

    QTemporaryDir dest;
    {
        bench::Stopwatch watch;
        for (int f = 0; f < dest_folders; ++f) {
            const QString folder = dest.filePath(QStringLiteral("Group %1/Folder %2").arg(f % 50).arg(f));
            QDir().mkpath(folder);
            for (int i = 0; i < per_folder; ++i)
                QFile(folder + QStringLiteral("/file_%1.wav").arg(i)).open(QIODevice::WriteOnly);
        }
        std::printf("destination made: %d folders, %d files in %.1f s\n", dest_folders + 50,
                    dest_folders * per_folder, watch.lap_seconds());
    }
    std::vector<double> overlay_ms;
    qint64 stall = 0;
    for (int r = 0; r < rounds; ++r) {
        auto dialog = make_dialog({}, {});
        wait_idle(*dialog);
        StallMeter meter;
        bench::Stopwatch watch;
        peer(*dialog).set_dest_root(dest.path());
        wait_idle(*dialog);
        overlay_ms.push_back(watch.lap_ms());
        stall = std::max(stall, meter.longest_ms());
    }
    std::printf(
        "destination overlay (walk on a pool thread + items): %8.1f ms (median, goal < 2000); longest "
        "event-loop stall %lld ms\n",
        bench::median(overlay_ms), static_cast<long long>(stall));
    return 0;
}
