// The rename panel at the sizes users work at, on the offscreen platform.
//
// Preview: a session text of N clips on 20 tracks, read from disk, built into rows, checked and
// laid out in a shown panel (the part of "Generate Preview" after Pro Tools has written the
// file), for 5,000 and 10,000 clips; the goal is under 1.5 s for 5,000, growing linearly. The
// program's look is applied, as its style sheet is what makes each widget costly.
//
// Apply: 2,000 renames through the panel (worker thread, progress dialog, the journal and the
// undo file) against the in-process stand-in, next to its peer: the same 2,000 renames sent as
// bare round trips with the client alone. The goal is a ratio of at most 1.3. Rounds alternate:
// Velmor renames the clips, the peer renames them back.
//
//   rename_panel_bench [PREVIEW_ROUNDS] [APPLY_ROUNDS]      (defaults 5 and 5)
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "common/json.h"
#include "preview_panel_peer.h"
#include "ptsl_client/ptsl_client.h"
#include "standin_server.h"
#include "velmor/app_look.h"
#include "velmor/naming/panels/preview_panel.h"
#include "velmor/naming/rename_batch.h"

namespace {

using velmor::bench::median;
using velmor::bench::Stopwatch;

constexpr int TRACKS = 20;

std::string padded(const std::string& cell, std::size_t width) {
    return cell.size() >= width ? cell : cell + std::string(width - cell.size(), ' ');
}

// A session text as the workstation writes it for the selected tracks: per track its header and
// column titles, then per clip a fade-in row, the clip row and a fade-out row.
std::string session_text(int clips) {
    std::string text = "SESSION NAME:\tBench\nSAMPLE RATE:\t48000.000000\nTIMECODE FORMAT:\t24 Frame\n\n";
    const int per_track = clips / TRACKS;
    for (int t = 0; t < TRACKS; ++t) {
        text +=
            "TRACK NAME:\tTrack " + std::to_string(t + 1) + " (Mono)\nCOMMENTS:\t\nUSER DELAY:\t0 Samples\n";
        text +=
            "STATE: \nCHANNEL \tEVENT   \tCLIP NAME                     \tSTART TIME    \tEND TIME      \t\n";
        for (int c = 0; c < per_track; ++c) {
            const long long start = 480000LL * c;
            const std::string name =
                "Scene" + std::to_string(t + 1) + "_Take_" + std::to_string(c + 1) + ".wav";
            text += "1       \t" + padded(std::to_string(3 * c + 1), 8) + "\t" + padded("(fade in)", 30) +
                    "\t" + std::to_string(start) + "\t" + std::to_string(start + 480) + "\t\n";
            text += "1       \t" + padded(std::to_string(3 * c + 2), 8) + "\t" + padded(name, 30) + "\t" +
                    std::to_string(start + 480) + "\t" + std::to_string(start + 240000) + "\t\n";
            text += "1       \t" + padded(std::to_string(3 * c + 3), 8) + "\t" + padded("(fade out)", 30) +
                    "\t" + std::to_string(start + 240000) + "\t" + std::to_string(start + 240960) + "\t\n";
        }
        text += "\n\n";
    }
    return text;
}

// Names unique across the preview: project, track and a per-track counter.
velmor::NamingInputs numbered_inputs() {
    velmor::NamingInputs inputs;
    inputs.iterator_fields["iter_1"] = {"c", "0001", "1", true};
    inputs.active_elements = {"date", "project", "track", "iter_1"};
    inputs.project_name = "Fjord";
    return inputs;
}

// Presses OK on every message box as it appears, noting when the first one showed.
class BoxCloser : public QObject {
public:
    BoxCloser() { qApp->installEventFilter(this); }
    ~BoxCloser() override { qApp->removeEventFilter(this); }
    Stopwatch* watch = nullptr;
    double shown_after_s = 0.0;
    QString text;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            if (watch) shown_after_s = watch->lap_seconds();
            text = box->text();
            QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
        }
        return false;
    }
};

struct PreviewRound {
    double parse_build_s = 0;  // read, rows, checks
    double total_s = 0;        // the same plus layout and the window's widening
};

void bench_preview(int clips, int rounds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("session_info_velmor.txt");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(session_text(clips)));
    file.close();

    std::vector<double> totals;
    std::size_t rows = 0;
    for (int r = 0; r < rounds; ++r) {
        velmor::PreviewPanel panel(
            {}, [] { return numbered_inputs(); }, velmor::UndoStore(dir.path()));
        Stopwatch watch;
        peer(panel).preview_from_export(path.toStdString());
        QCoreApplication::processEvents();  // whatever layout is still pending
        totals.push_back(watch.lap_seconds());
        rows = 0;
        for (const velmor::TrackRows& track : peer(panel).rows()) rows += track.rows.size();
        if (!peer(panel).apply_btn->isEnabled()) std::fprintf(stderr, "preview: Apply stayed disabled\n");
    }
    std::printf("preview %6zu clips on %d tracks: median %.3f s (min of %d rounds %.3f s), %.1f us per row\n",
                rows, TRACKS, median(totals), rounds, *std::min_element(totals.begin(), totals.end()),
                1e6 * median(totals) / double(rows));
}

// A stand-in session of `clips` mono clips without fades on 20 tracks, with empty files.
QString write_session(const QString& dir, int clips) {
    QDir(dir).mkpath("Audio Files");
    velmor::Json files = velmor::Json::array();
    velmor::Json tracks = velmor::Json::array();
    const int per_track = clips / TRACKS;
    for (int t = 0; t < TRACKS; ++t) {
        velmor::Json list = velmor::Json::array();
        for (int c = 0; c < per_track; ++c) {
            const std::string name = "Scene" + std::to_string(t + 1) + "_Take_" + std::to_string(c + 1);
            const std::string id = "f" + std::to_string(t * per_track + c);
            files.push_back({{"file_id", id}, {"path", "Audio Files/" + name + ".wav"}});
            QFile(QDir(dir).filePath(QString::fromStdString("Audio Files/" + name + ".wav")))
                .open(QIODevice::WriteOnly);
            list.push_back(
                {{"name", name}, {"start", 480000LL * c}, {"end", 480000LL * c + 240000}, {"files", {id}}});
        }
        tracks.push_back({{"name", "Track " + std::to_string(t + 1)}, {"clips", list}});
    }
    const QString path = QDir(dir).filePath("Session.json");
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray::fromStdString(velmor::Json({{"files", files}, {"tracks", tracks}}).dump()));
    return path;
}

void bench_apply(int clips, int rounds) {
    QTemporaryDir session_dir;
    velmor::standin::StandinServer server;
    server.start(write_session(session_dir.path(), clips).toStdString());
    auto client = std::make_shared<velmor::PTSLClient>(server.address());
    client->connect();

    velmor::ProToolsLink link;
    link.client = std::make_shared<velmor::CurrentClient>(client);
    link.ensure_connected = [] { return true; };
    link.set_connected = [](bool) {};
    velmor::PreviewPanel panel(
        link, [] { return numbered_inputs(); }, velmor::UndoStore::in_support_dir());

    std::vector<double> velmor_s, bare_s, ratios;
    for (int r = 0; r < rounds; ++r) {
        panel.generate_preview();
        const velmor::RenameRows rows = peer(panel).rows();

        BoxCloser closer;
        Stopwatch watch;
        closer.watch = &watch;
        peer(panel).apply_btn->click();
        const double apply = closer.shown_after_s;
        const std::string expected = "Successfully renamed " + std::to_string(clips) + " clip(s)!";
        if (closer.text.toStdString() != expected)
            std::fprintf(stderr, "apply: unexpected message: %s\n", closer.text.toUtf8().constData());

        // The peer: the same renames back, one bare round trip each.
        Stopwatch peer;
        for (const velmor::TrackRows& track : rows)
            for (const velmor::RenameRow& row : track.rows)
                client->send_command(
                    velmor::RENAME_COMMAND,
                    velmor::rename_command_body(row.new_name, velmor::current_clip_name(row.clip)));
        const double bare = peer.lap_seconds();
        velmor_s.push_back(apply);
        bare_s.push_back(bare);
        ratios.push_back(apply / bare);
    }
    std::printf(
        "apply   %6d renames: Velmor median %.3f s, bare round trips median %.3f s, ratio median %.2f "
        "(goal <= 1.3)\n",
        clips, median(velmor_s), median(bare_s), median(ratios));
    server.stop();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The diagnostics log and the undo file go to a folder of the run, never the user's own.
    QTemporaryDir support_dir;
    qputenv("VELMOR_SUPPORT_DIR", support_dir.path().toUtf8());
    QApplication app(argc, argv);
    velmor::apply_velmor_look(app);  // the program's style sheet: every widget pays for it
    const int preview_rounds = velmor::bench::int_argument(argc, argv, 1, 5, 1);
    const int apply_rounds = velmor::bench::int_argument(argc, argv, 2, 5, 1);
    bench_preview(5000, preview_rounds);
    bench_preview(10000, preview_rounds);
    bench_apply(2000, apply_rounds);
    return 0;
}
