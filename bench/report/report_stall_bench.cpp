// The longest stall of the GUI thread's event loop while the report dialog analyses 200 short
// clips with 2 measuring threads: a 5 ms timer records every gap between its ticks from the
// dialog's creation until its table has been filled and shown, and 300 ms beyond. Goal: under
// 50 ms throughout; the ratio printed is the longest gap against that goal. The gap around the
// results' arrival (table fill included) is printed on its own.
//
// Then "Save PDF Report…" with those results, its dialogs answered as a user would: the longest
// gap while the progress dialog is up (the PDF being written), against the 100 ms goal, and as
// the peer the same report written on the GUI thread itself, which stalls for the whole write.
//
//   report_stall_bench [CLIPS]      (default 200)
#include <sndfile.h>

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "loudness_report_dialog_peer.h"
#include "report_settings_dialog_peer.h"
#include "velmor/report/analysis_options.h"
#include "velmor/report/loudness_report_dialog.h"
#include "velmor/report/render/report_pdf.h"
#include "velmor/report/report_settings_dialog.h"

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

// Swallows the request to open the written PDF in the system viewer.
class NoViewer : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl&) {}
};

// Answers the save flow's windows as they come up: the report settings (Save), the file dialog
// (the given path typed in) and the box after saving (OK). Progress dialogs are left alone.
void answer_save_dialogs(const QString& path) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->property("answered").toBool()) return;
    if (auto* settings = qobject_cast<velmor::ReportSettingsDialog*>(modal)) {
        modal->setProperty("answered", true);
        QTimer::singleShot(0, peer(*settings).save_btn, &QPushButton::click);
    } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
        modal->setProperty("answered", true);
        files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        QTimer::singleShot(0, files, [files] { static_cast<QDialog*>(files)->accept(); });
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        modal->setProperty("answered", true);
        QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmor::bench;
    const int clips = int_argument(argc, argv, 1, 200, 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir support, media;
    qputenv("VELMOR_SUPPORT_DIR", support.path().toUtf8());
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    NoViewer no_viewer;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &no_viewer, "open");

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
        if (done_at < 0 && peer(dialog).save_btn->isEnabled()) {
            done_at = clock.elapsed();
            arrival_gap = gap;  // the tick after the results were shown spans their arrival
        }
        if (done_at >= 0 && clock.elapsed() > done_at + 300) app.quit();
    });
    tick.start(5);
    app.exec();
    tick.stop();
    QObject::disconnect(&tick, nullptr, nullptr, nullptr);

    // The PDF through the dialog's own button: the longest gap while the progress dialog is up.
    const QString pdf = media.filePath(QStringLiteral("report.pdf"));
    qint64 pdf_longest = 0, pdf_ticks = 0;
    bool writing_seen = false;
    QElapsedTimer pdf_clock;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 gap = since_tick.restart();
        answer_save_dialogs(pdf);
        const bool writing = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()) != nullptr;
        if (writing) {
            if (!writing_seen) pdf_clock.start();
            writing_seen = true;
            ++pdf_ticks;
            pdf_longest = std::max(pdf_longest, gap);
        }
    });
    QTimer::singleShot(0, peer(dialog).save_btn, [&] {
        since_tick.start();
        tick.start(5);
        peer(dialog).save_btn->click();  // returns once the whole save flow has ended
        tick.stop();
        app.quit();
    });
    app.exec();
    const double pdf_s = writing_seen ? pdf_clock.elapsed() / 1000.0 : 0.0;

    // The peer: the same document written on the GUI thread, as the dialog did before.
    const std::vector<velmor::LoudnessResult> results(peer(dialog).results().begin(),
                                                      peer(dialog).results().end());
    QElapsedTimer blocking;
    blocking.start();
    velmor::generate_report_pdf(results, media.filePath(QStringLiteral("blocking.pdf")), "Bench");
    const qint64 blocking_ms = blocking.elapsed();
    dialog.reject();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    std::printf("%d clips, 2 measuring threads: analysis and table in %.2f s, %d ticks\n", clips,
                done_at / 1000.0, ticks);
    std::printf("longest gap between 5 ms ticks: %lld ms (at %.2f s); gap spanning the results: %lld ms\n",
                static_cast<long long>(longest), longest_at / 1000.0, static_cast<long long>(arrival_gap));
    std::printf("ratio against the 50 ms goal: %.3f\n", longest / 50.0);
    std::printf(
        "PDF of %d clips written behind the progress dialog in about %.2f s, %lld ticks; "
        "longest gap: %lld ms (goal < 100 ms, ratio %.3f)\n",
        clips, pdf_s, static_cast<long long>(pdf_ticks), static_cast<long long>(pdf_longest),
        pdf_longest / 100.0);
    std::printf("peer, the same PDF written on the GUI thread: one stall of %lld ms\n",
                static_cast<long long>(blocking_ms));
    return QFileInfo::exists(pdf) ? 0 : 1;
}

#include "report_stall_bench.moc"
