// "Loudness Report..." as a user drives it: the main window's button and the report flow against
// the stand-in Pro Tools service (in-process, on a free loopback port), with the real ffmpeg, the
// real options and report dialogs and the real message boxes, all answered through their buttons.
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <set>

#include "analysis_options_dialog_peer.h"
#include "diagnostics_log/diagnostics_log.h"
#include "loudness_report_dialog_peer.h"
#include "main_window_peer.h"
#include "make_demo_session/demo_session.h"
#include "ptsl_client/ptsl_client.h"
#include "report_test_support.h"
#include "standin_harness.h"
#include "temp_env.h"
#include "velmor/main_window.h"
#include "velmor/report/analysis_clips.h"
#include "velmor/report/loudness_report_flow.h"

using namespace velmor;
using test::AudioClip;
using test::AudioTrack;
using test::FlowDriver;
using velmor::standin::FaultOptions;

namespace {

// Picks the messages of one level out of the whole log and drops what stands before them. A line
// counts only if it holds the bracketed level, and `prefix` must match at the start of the
// message, not somewhere inside it. With no match the list is empty, which tests use to prove that
// nothing was logged.
QStringList log_lines(const QString& level, const QString& prefix) {
    QStringList found;
    for (const QString& line : read_log_text().split('\n')) {
        const qsizetype at = line.indexOf("] [" + level + "] ");
        if (at < 0) continue;
        // The 5 is the three characters before the level plus the two after it: for "ERROR" the
        // marker is 10 characters long, so the message starts at `at + 10`.
        const QString msg = line.mid(at + level.size() + 5);
        if (msg.startsWith(prefix)) found << msg;
    }
    return found;
}

// What a finished report dialog showed, taken before it is closed.
struct Shown {
    QStringList headers;
    std::vector<QStringList> rows;
    // Same row and column order as `rows`; an empty string marks a cell for which the model gives
    // no background.
    std::vector<QStringList> backgrounds;
    // Tests index this with the same number as `rows`, so the two must stay in the same order.
    QList<LoudnessResult> results;
    QString label;
    QString session_name;
    std::optional<SessionHeader> meta;
    int bar_value = -1;
    int bar_max = -1;
};

// Takes what the dialog shows once its results are in, then presses Close.
std::function<bool(LoudnessReportDialog&)> take_and_close(Shown& shown) {
    return [&shown](LoudnessReportDialog& d) {
        // An enabled Save button is the sign that the results are in. Until then the callback
        // copies nothing, leaves the dialog open and returns false.
        if (!peer(d).save_btn->isEnabled()) return false;
        const QAbstractItemModel* model = peer(d).results_table->model();
        for (int c = 0; c < model->columnCount(); ++c)
            shown.headers << model->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList texts, colours;
            for (int c = 0; c < model->columnCount(); ++c) {
                texts << model->data(model->index(r, c)).toString();
                const QVariant bg = model->data(model->index(r, c), Qt::BackgroundRole);
                // `name()` gives lower-case "#rrggbb", the form that `colour_for` returns, so the
                // two compare as plain strings.
                colours << (bg.isValid() ? bg.value<QBrush>().color().name() : QString());
            }
            shown.rows.push_back(texts);
            shown.backgrounds.push_back(colours);
        }
        shown.results = peer(d).results();
        shown.label = peer(d).status_label->text();
        shown.session_name = peer(d).session_name();
        shown.meta = peer(d).session_meta();
        shown.bar_value = peer(d).progress_bar->value();
        shown.bar_max = peer(d).progress_bar->maximum();
        peer(d).close_btn->click();
        return true;
    };
}

// Expected cell background of a key value: the first colour for a value within its limit, the
// second for one outside it.
QString colour_for(bool pass) { return pass ? QStringLiteral("#1a3a1a") : QStringLiteral("#3a1a1a"); }

}  // namespace

// Each test serves a session (or points the link at a port nobody serves), prepares a `FlowDriver`
// with its answers, starts the flow and then checks what the driver and a `Shown` recorded. The
// answers must be set before the flow starts, because the dialogs are handled while that call is
// still running. Qt Test calls `init` and `cleanup` around each test and each data row, so
// `harness_` and `link_` are not shared between runs.
class ReportWorkflowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void demo_session_from_the_window();
    void optional_measurements_follow_the_ticks_data();
    void optional_measurements_follow_the_ticks();
    void malformed_wav_is_one_row_among_measured_clips();
    void pro_tools_not_running_shows_no_clips();
    void nothing_selected_shows_no_clips();
    void cancelled_options_run_nothing_and_write_nothing();
    void session_name_falls_back_to_session();
    void session_name_has_a_deadline();

private:
    void serve(const QString& session, const FaultOptions& faults = {});
    QString small_session();

    std::unique_ptr<test::StandinHarness> harness_;
    // Null until `serve` or the test itself creates it; it is declared after `harness_`, so it is
    // also destroyed first.
    std::unique_ptr<test::TestLink> link_;
};

void ReportWorkflowTest::init() { harness_ = std::make_unique<test::StandinHarness>(); }

// The link goes first, since it points at the address of the server that the harness owns.
void ReportWorkflowTest::cleanup() {
    link_.reset();
    harness_.reset();
}

// The harness has to serve before the link is made, because the link takes the server's address.
// Calling this again in one test replaces the link, so take `link_->link()` anew afterwards.
void ReportWorkflowTest::serve(const QString& session, const FaultOptions& faults) {
    harness_->serve(session, faults);
    link_ = std::make_unique<test::TestLink>(harness_->server().address());
}

// Two short tones on two tracks and an unselected track that must stay out.
QString ReportWorkflowTest::small_session() {
    // The trailing `false` is what leaves "Guide" unselected. Flows on this session should
    // therefore show two rows, one for "Line_A" and one for the two-channel "Cue_1".
    return test::write_audio_session(
        harness_->session_path(), {{"Dx", "Mono", {{"Line_A", test::tone(2.0, -18.0)}}},
                                   {"Mx", "Stereo", {{"Cue_1", test::tone(1.5, -12.0, 2), {}, {"L", "R"}}}},
                                   {"Guide", "Mono", {{"Temp", test::tone(1.0, -20.0)}}, false}});
}

// The acceptance run: the demo session through the window's button; first use ticks every
// standard; every clip of the selected tracks is a row, the 5.1 channel files are one row of six
// channels, and the key values are coloured against the fixed limits.
void ReportWorkflowTest::demo_session_from_the_window() {
    serve(demo::make_demo_session(harness_->session_path()).session_file);
    MainWindow window;
    // With its timer stopped, the window makes no timed connection attempt in the middle of the
    // test.
    peer(window).connect_timer->stop();
    window.show();

    int ticked = 0, spin_max = 0, spin_value = 0;
    Shown shown;
    FlowDriver driver;
    // Only reads the dialog, so the run goes on with the ticks and worker count it opened with.
    driver.on_options = [&](AnalysisOptionsDialog& d) {
        for (const auto& [key, box] : peer(d).standard_boxes) ticked += box->isChecked() ? 1 : 0;
        spin_max = peer(d).workers_spin->maximum();
        spin_value = peer(d).workers_spin->value();
    };
    driver.on_report = take_and_close(shown);
    QTest::mouseClick(peer(window).loudness_btn, Qt::LeftButton);

    QCOMPARE(driver.boxes.size(), std::size_t(0));
    QCOMPARE(driver.options_seen, 1);
    QCOMPARE(ticked, 7);
    // The processor count caps both the limit and the default: 6 processors give a maximum of 6
    // and a value of 4, while 2 give 2 for both.
    QCOMPARE(spin_max, std::min(8, processor_count()));
    QCOMPARE(spin_value, std::min(4, processor_count()));
    QCOMPARE(driver.reports_seen, 1);

    // Every clip of the selected tracks, once, in session order.
    QStringList want;
    const std::optional<standin::Session> session = harness_->server().session();
    for (const standin::Track& track : session->tracks) {
        if (!track.selected) continue;
        // A clip name that occurs again is listed only at its first place: A, B, A becomes A, B.
        // Names are compared across tracks too, because `want` covers the whole session.
        for (const standin::Clip& clip : track.clips)
            if (!want.contains(QString::fromStdString(clip.name))) want << QString::fromStdString(clip.name);
    }
    QStringList got;
    for (const QStringList& row : shown.rows) got << row[0];
    QCOMPARE(got, want);
    QCOMPARE(shown.label, QStringLiteral("Done — %1 clip(s) analysed.").arg(want.size()));
    QCOMPARE(shown.bar_value, shown.bar_max);
    QCOMPARE(shown.session_name, QStringLiteral("Velmor Demo"));
    QVERIFY(shown.meta.has_value());
    // The fixed columns, then a verdict column per ticked standard.
    QCOMPARE(shown.headers.size(), 13 + 7);
    // Columns 0 to 12 are the fixed ones, so `mid(13)` leaves just the verdict columns, and their
    // order is checked as well.
    QCOMPARE(shown.headers.mid(13), (QStringList{"EBU", "NFLX", "AMZN", "USB", "YT", "THEA", "TRLR"}));

    // Proves that the "Amb" branch below ran; without it, a missing surround row would skip the
    // channel checks and still pass.
    bool saw_surround = false;
    for (std::size_t r = 0; r < shown.rows.size(); ++r) {
        const LoudnessResult& result = shown.results[qsizetype(r)];
        QVERIFY2(!result.is_error(), result.error.value_or("").c_str());
        if (shown.rows[r][1] == "Amb") {
            QCOMPARE(shown.rows[r][3], QStringLiteral("48000 / 24b / 6ch"));
            QCOMPARE(result.ch_labels.size(), std::size_t(6));
            saw_surround = true;
        }
        // Columns are found by their header text, so the colour checks don't depend on where these
        // columns stand.
        const int lufs = int(shown.headers.indexOf("LUFS I"));
        const int peak = int(shown.headers.indexOf("dBTP"));
        // Both ends count as a pass: -24.0 and -22.0 get the pass colour, -21.9 the other one. For
        // the peak below, -1.0 passes and -0.9 doesn't.
        QCOMPARE(shown.backgrounds[r][lufs], colour_for(result.lufs >= -24.0 && result.lufs <= -22.0));
        QCOMPARE(shown.backgrounds[r][peak], colour_for(result.true_peak <= -1.0));
    }
    QVERIFY(saw_surround);

    // The choices were saved as the analysis began.
    const std::optional<Json> saved = read_analysis_opts();
    QVERIFY(saved.has_value());
    QCOMPARE((*saved)["enabled_standards"].size(), std::size_t(7));
}

// Each row names the standards to untick and says which optional column must remain. The "DG LUFS"
// column stays while Netflix or Amazon is ticked, so leaving out Netflix alone keeps it; "Leq(m)"
// depends on Cinema Trailer.
void ReportWorkflowTest::optional_measurements_follow_the_ticks_data() {
    QTest::addColumn<QStringList>("untick");
    QTest::addColumn<bool>("dg_column");
    QTest::addColumn<bool>("leqm_column");
    QTest::newRow("no streaming") << QStringList{"Netflix", "Amazon"} << false << true;
    QTest::newRow("no trailer") << QStringList{"Cinema Trailer"} << true << false;
    QTest::newRow("neither") << QStringList{"Netflix", "Amazon", "Cinema Trailer"} << false << false;
    QTest::newRow("only Netflix left out") << QStringList{"Netflix"} << true << true;
}

void ReportWorkflowTest::optional_measurements_follow_the_ticks() {
    QFETCH(QStringList, untick);
    QFETCH(bool, dg_column);
    QFETCH(bool, leqm_column);
    serve(small_session());

    Shown shown;
    FlowDriver driver;
    driver.on_options = [&](AnalysisOptionsDialog& d) {
        // `click()` toggles, so this unticks a box only because every standard starts ticked when
        // no choices have been saved.
        for (auto& [key, box] : peer(d).standard_boxes)
            if (untick.contains(QString::fromStdString(key))) box->click();
    };
    driver.on_report = take_and_close(shown);
    open_loudness_report(nullptr, link_->link());

    QCOMPARE(shown.rows.size(), std::size_t(2));
    QCOMPARE(shown.headers.contains("DG LUFS"), dg_column);
    QCOMPARE(shown.headers.contains("Leq(m)"), leqm_column);
    for (const QString& key : untick)
        QVERIFY(!shown.headers.contains(QString::fromStdString(_standard_short_code(key.toStdString()))));
    QVERIFY(shown.headers.contains("EBU"));
    for (const LoudnessResult& r : shown.results) {
        QVERIFY(!r.is_error());
        // Without a gated standard the speech detection does not run at all.
        QCOMPARE(r.dialog_info.empty(), !dg_column);
        // The value itself must be non-finite when the measurement is off, not merely hidden from
        // the table.
        QCOMPARE(std::isfinite(r.leqm), leqm_column);
    }
}

void ReportWorkflowTest::malformed_wav_is_one_row_among_measured_clips() {
    // The broken file sits between two good ones, to show that its failure neither stops the run
    // nor shifts its neighbours. Its length is passed explicitly because the bytes contain nulls:
    // 20 header bytes, 15 of text and the literal's closing null make 36.
    serve(test::write_audio_session(
        harness_->session_path(),
        {{"FX",
          "Mono",
          {{"Good_1", test::tone(1.0, -20.0)},
           {"Mangled", {}, QByteArray("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00garbage-garbage", 36)},
           {"Good_2", test::tone(1.0, -23.0)}}}}));
    Shown shown;
    FlowDriver driver;
    driver.on_report = take_and_close(shown);
    open_loudness_report(nullptr, link_->link());

    QCOMPARE(shown.rows.size(), std::size_t(3));
    // The first number counts all rows, the failed one included.
    QCOMPARE(shown.label, QStringLiteral("Done — 3 clips analysed, 1 error(s)."));
    QCOMPARE(shown.rows[1][0], QStringLiteral("Mangled"));
    QVERIFY(shown.results[1].is_error());
    // An error row carries the first 40 characters of its message in column 2, and a dash in each
    // column from 3 on.
    QCOMPARE(shown.rows[1][2], QString::fromStdString(*shown.results[1].error).left(40));
    for (int c = 3; c < shown.rows[1].size(); ++c) QCOMPARE(shown.rows[1][c], QStringLiteral("—"));
    for (int r : {0, 2}) {
        QVERIFY(!shown.results[r].is_error());
        QVERIFY(std::isfinite(shown.results[r].lufs));
    }
    // The clips' starts reach the worker with the session's start timecode.
    QCOMPARE(shown.meta->start_tc, std::string("01:00:00:00"));
    QCOMPARE(shown.results[0].start_tc, std::string("01:00:01:00"));
}

void ReportWorkflowTest::pro_tools_not_running_shows_no_clips() {
    // Nothing is served here: the link gets a port that was free when asked for, so connecting has
    // to fail.
    link_ = std::make_unique<test::TestLink>("127.0.0.1:" + std::to_string(test::free_port()));
    FlowDriver driver;
    open_loudness_report(nullptr, link_->link());

    QCOMPARE(driver.boxes.size(), std::size_t(1));
    QCOMPARE(driver.boxes[0].title, QStringLiteral("No Clips"));
    QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(
        driver.boxes[0].text,
        QStringLiteral("No clips found on selected tracks.\n\nMake sure Pro Tools is connected, a session "
                       "is open, and the tracks you want to analyse are selected in Pro Tools."));
    const QStringList lines = log_lines("ERROR", "Loudness clip resolve failed: ");
    // Exactly one line: the failure must be logged, and not repeated.
    QCOMPARE(lines.size(), 1);
    // Either wording of a refused connection is accepted, as the text comes from the transport
    // underneath.
    QVERIFY2(lines[0].contains("UNAVAILABLE") || lines[0].contains("failed to connect"),
             qPrintable(lines[0]));
    QCOMPARE(driver.options_seen, 0);
}

void ReportWorkflowTest::nothing_selected_shows_no_clips() {
    serve(test::write_audio_session(harness_->session_path(),
                                    {{"Guide", "Mono", {{"Temp", test::tone(1.0, -20.0)}}, false}}));
    FlowDriver driver;
    open_loudness_report(nullptr, link_->link());
    QCOMPARE(driver.boxes.size(), std::size_t(1));
    QCOMPARE(driver.boxes[0].title, QStringLiteral("No Clips"));
    // The user sees the same box as when the service can't be reached, but here the request
    // succeeded, so no error may be logged.
    QVERIFY(log_lines("ERROR", "Loudness clip resolve failed: ").isEmpty());
    QCOMPARE(driver.options_seen, 0);

    // The export went to a folder of our own in the temporary folder, gone afterwards.
    std::string output_path;
    // The last request with an `output_path` wins. If there was none, the path stays empty and the
    // file name check below fails.
    for (const standin::RequestRecord& record : harness_->server().recent_requests())
        if (record.body.find("output_path") != std::string::npos)
            output_path = Json::parse(record.body).at("output_path").get<std::string>();
    const QFileInfo exported(QString::fromStdString(output_path));
    QCOMPARE(exported.fileName(), QStringLiteral("session_info_velmor.txt"));
    QVERIFY2(exported.dir().dirName().startsWith("velmor-report-"), qPrintable(exported.path()));
    // Both sides are made absolute before comparing; the export folder must lie directly in the
    // temporary folder.
    QCOMPARE(QFileInfo(exported.path()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QVERIFY(!QFileInfo::exists(exported.path()));
}

void ReportWorkflowTest::cancelled_options_run_nothing_and_write_nothing() {
    serve(small_session());
    FlowDriver driver;
    driver.accept_options = false;
    open_loudness_report(nullptr, link_->link());
    QCOMPARE(driver.options_seen, 1);
    QCOMPARE(driver.reports_seen, 0);
    QVERIFY(!QFile::exists(harness_->support().file("analysis_opts.json")));

    // Choices saved earlier stay as they were.
    write_analysis_opts(make_analysis_opts({"EBU R128"}, 1));
    // The raw bytes are kept rather than the parsed choices, so even a rewrite with equal content
    // but another layout would be noticed.
    const QByteArray before = [&] {
        QFile f(harness_->support().file("analysis_opts.json"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Changes one tick before the dialog is cancelled; with unchanged choices, a wrongful save
    // could go undetected. `accept_options` is still false from the first run.
    driver.on_options = [](AnalysisOptionsDialog& d) { peer(d).standard_boxes[1].second->click(); };
    open_loudness_report(nullptr, link_->link());
    QFile after(harness_->support().file("analysis_opts.json"));
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
    QCOMPARE(driver.reports_seen, 0);
}

void ReportWorkflowTest::session_name_falls_back_to_session() {
    // Only the name request fails; clips are still resolved and measured, and the report opens
    // without a message box.
    FaultOptions faults;
    faults.error[standin::Command::GetSessionName] = "No session name today";
    serve(small_session(), faults);
    Shown shown;
    FlowDriver driver;
    driver.on_report = take_and_close(shown);
    open_loudness_report(nullptr, link_->link());
    QCOMPARE(shown.session_name, QStringLiteral("Session"));
    QCOMPARE(driver.boxes.size(), std::size_t(0));
}

void ReportWorkflowTest::session_name_has_a_deadline() {
    FaultOptions faults;
    // The answer takes 3 s and the deadline is 0.3 s. The 2.5 s bound leaves room for a slow
    // machine yet stays below the full delay.
    faults.delay_ms[standin::Command::GetSessionName] = 3000;
    serve(small_session(), faults);
    ProToolsLink link = link_->link();
    // Connecting before the clock starts keeps the connection time out of the measurement.
    QVERIFY(link.ensure_connected());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(session_name(link, 0.3), std::string());
    QVERIFY2(clock.elapsed() < 2500, "the deadline must cut a stalled answer short");

    // Serves again without the delay and with a new, unconnected link; the local `link` above
    // still belongs to the earlier one.
    serve(small_session());
    QCOMPARE(session_name(link_->link(), SESSION_NAME_TIMEOUT_S), std::string());  // not connected yet
    QVERIFY(link_->link().ensure_connected());
    QCOMPARE(session_name(link_->link()), std::string("Report Test"));
}

// Supplies `main` with the application object that the widgets need. The include after it is
// required because a `Q_OBJECT` class is defined in this source file.
QTEST_MAIN(ReportWorkflowTest)
#include "report_workflow_test.moc"
