// The measurement worker end to end with real ffmpeg: records in map order, progress in order,
// channel files grouped, malformed files as error records beside measured clips, queued signals
// across threads, and a cancel that returns at once and leaves no ffmpeg behind.
#include "velmor/loudness/loudness_worker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cmath>
#include <mutex>

#include "file_bytes.h"
#include "test_audio.h"

namespace velmor {
namespace {

using test::AudioDir;
using test::kRate;
using test::sine;
using test::write_audio;

// Runs a worker on the calling thread and records what it emits.
struct Recorder {
    std::mutex lock;
    std::vector<std::pair<int, int>> progress;
    std::optional<QList<LoudnessResult>> finished;
    std::optional<QString> error;

    void attach(LoudnessWorker& w) {
        QObject::connect(
            &w, &LoudnessWorker::progress, &w,
            [this](int c, int t) {
                std::lock_guard g(lock);
                progress.emplace_back(c, t);
            },
            Qt::DirectConnection);
        QObject::connect(
            &w, &LoudnessWorker::finished, &w, [this](const QList<LoudnessResult>& r) { finished = r; },
            Qt::DirectConnection);
        QObject::connect(
            &w, &LoudnessWorker::error, &w, [this](const QString& m) { error = m; }, Qt::DirectConnection);
    }
};

// ffmpeg processes whose parent is this test process.
int ffmpeg_children() {
    int count = 0;
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QString line = QString::fromLatin1(stat.readAll());
        const qsizetype close = line.lastIndexOf(')');
        const QString comm = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
        const QStringList rest = line.mid(close + 2).split(' ');
        if (comm == "ffmpeg" && rest.size() > 1 && rest[1] == self) ++count;
    }
    return count;
}

TEST(LoudnessWorker, EmptyMap) {
    LoudnessWorker w({}, {}, {});
    Recorder rec;
    rec.attach(w);
    w.run();
    ASSERT_TRUE(rec.finished);
    EXPECT_TRUE(rec.finished->isEmpty());
    EXPECT_EQ(rec.progress, (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST(LoudnessWorker, MeasuresClipsInMapOrder) {
    AudioDir dir;
    const auto tone = sine(1000, test::db_to_amplitude(-23), 3);
    write_audio(dir.path("Dia.L.wav"), {tone}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    write_audio(dir.path("Dia.R.wav"), {tone}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    write_audio(dir.path("Dia.C.wav"), {tone}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    // A long first clip finishes last with two workers: the list still keeps map order.
    write_audio(dir.path("Long.wav"), {sine(440, 0.5, 40), sine(440, 0.5, 40)}, kRate,
                SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    write_audio(dir.path("Short.wav"), {sine(1000, 0.1, 1.0)}, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    ClipFileMap map = {
        {"Long", "Music", {dir.path("Long.wav")}, 0},
        {"Dia",
         "Dialog",
         {dir.path("Dia.R.wav"), dir.path("Dia.L.wav"), dir.path("Dia.C.wav")},
         48000LL * 3600},
        {"Short", "FX", {dir.path("Short.wav")}, 48000},
    };
    SessionHeader meta{48000, 25.0, "01:00:00:00"};
    LoudnessWorker w(map, meta, {false, true, 2});
    Recorder rec;
    rec.attach(w);
    w.run();
    ASSERT_TRUE(rec.finished);
    const QList<LoudnessResult>& r = *rec.finished;
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].name, "Long");
    EXPECT_EQ(r[1].name, "Dia");
    EXPECT_EQ(r[2].name, "Short");
    for (const LoudnessResult& x : r) EXPECT_FALSE(x.is_error()) << x.name << ": " << x.error.value_or("");

    const LoudnessResult& dia = r[1];
    EXPECT_EQ(dia.track, "Dialog");
    EXPECT_EQ(dia.file, "Dia.C.wav (+2 ch files)");
    EXPECT_EQ(dia.ch_labels, (std::vector<std::string>{"C", "L", "R"}));
    EXPECT_EQ(dia.channels, 3);
    EXPECT_EQ(dia.bit_depth, 24);
    EXPECT_EQ(dia.sample_rate, 48000);
    EXPECT_DOUBLE_EQ(dia.duration, 3.0);
    EXPECT_EQ(dia.start_tc, "02:00:00:00");
    EXPECT_NEAR(dia.lufs, -23.0 + 10 * std::log10(1.5), 0.2);  // C, L, R join as "3.0"
    EXPECT_EQ(dia.dialnorm, int(std::nearbyint(dia.lufs)));
    EXPECT_NEAR(dia.true_peak, -23.0, 0.1);  // the highest of the channel files
    EXPECT_FALSE(std::isnan(dia.leqm));
    EXPECT_FALSE(dia.st_data.empty());
    EXPECT_EQ(dia.wf_max.size(), 2000u);
    EXPECT_EQ(dia.bwf_time_ref, std::nullopt);
    EXPECT_EQ(dia.fps, 25.0);
    EXPECT_TRUE(std::isnan(dia.dialog_lufs));
    EXPECT_EQ(dia.dialog_info, "");

    EXPECT_EQ(r[0].file, dir.path("Long.wav"));
    EXPECT_EQ(r[0].ch_labels, (std::vector<std::string>{"Ch1", "Ch2"}));
    EXPECT_EQ(r[0].bit_depth, 16);
    EXPECT_EQ(r[0].encoding, "PCM_16");
    EXPECT_NEAR(r[0].true_peak, 20 * std::log10(0.5), 0.1);
    EXPECT_EQ(r[2].bit_depth, 0);
    EXPECT_EQ(r[2].encoding, "FLOAT");  // shown as "32-bit float", not as a width of 0
    EXPECT_EQ(r[2].sample_rate, 44100);
    EXPECT_EQ(r[2].start_tc, "01:00:01:00");

    ASSERT_EQ(rec.progress.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rec.progress[i], std::make_pair(i, 3));
    EXPECT_EQ(rec.progress.back(), std::make_pair(3, 3));
}

TEST(LoudnessWorker, MalformedFilesBecomeErrorRecords) {
    AudioDir dir;
    write_audio(dir.path("Good.wav"), {sine(1000, 0.1, 2)});
    write_audio(dir.path("Empty.wav"), {std::vector<float>{}});
    const QByteArray riff = test::read_bytes(QString::fromStdString(dir.path("Good.wav")));
    auto write = [&](const char* name, const QByteArray& bytes) {
        test::write_bytes(QString::fromStdString(dir.path(name)), bytes);
    };
    write("Truncated.wav", riff.left(30));
    QByteArray absurd = riff;
    const qsizetype fmt = absurd.indexOf("fmt ");
    ASSERT_GT(fmt, 0);
    absurd[fmt + 4] = char(0xf0);
    absurd[fmt + 5] = absurd[fmt + 6] = absurd[fmt + 7] = char(0xff);
    write("AbsurdFmt.wav", absurd);

    ClipFileMap map = {
        {"Truncated", "A", {dir.path("Truncated.wav")}, 0},
        {"AbsurdFmt", "A", {dir.path("AbsurdFmt.wav")}, 0},
        {"Empty", "A", {dir.path("Empty.wav")}, 0},
        {"Missing", "A", {dir.path("Gone.R.wav"), dir.path("Gone.L.wav")}, 0},
        {"NoFiles", "A", {}, 0},
        {"Good", "A", {dir.path("Good.wav")}, 0},
    };
    LoudnessWorker w(map, {}, {false, false, 3});
    Recorder rec;
    rec.attach(w);
    w.run();
    ASSERT_TRUE(rec.finished);
    const QList<LoudnessResult>& r = *rec.finished;
    ASSERT_EQ(r.size(), 6);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(r[i].name);
        ASSERT_TRUE(r[i].is_error());
        EXPECT_EQ(r[i].track, "A");
        EXPECT_FALSE(r[i].error->empty());
    }
    EXPECT_EQ(r[0].error->rfind("ffmpeg produced no measurement (exit ", 0), 0u) << *r[0].error;
    EXPECT_EQ(r[1].error->rfind("ffmpeg produced no measurement (exit ", 0), 0u) << *r[1].error;
    EXPECT_EQ(*r[3].error, "Audio file not found on disk: Gone.L.wav");
    EXPECT_EQ(r[3].file, dir.path("Gone.R.wav"));  // first path as received
    EXPECT_EQ(*r[4].error, "The clip has no audio files");
    EXPECT_EQ(r[4].file, "");
    EXPECT_FALSE(r[5].is_error());
    EXPECT_NEAR(r[5].true_peak, -20.0, 0.2);
    // Empty.wav: ffmpeg may or may not summarise nothing; either way the clip is an error.
    EXPECT_NE(r[2].error->find("Empty.wav"), std::string::npos) << *r[2].error;
}

TEST(LoudnessWorker, SignalsCrossThreadsQueued) {
    AudioDir dir;
    write_audio(dir.path("A.wav"), {sine(1000, 0.1, 1)});
    auto* worker = new LoudnessWorker({{"A", "T", {dir.path("A.wav")}, 0}}, {}, {false, false, 4});
    QThread thread;
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, worker, &LoudnessWorker::run);
    std::optional<QList<LoudnessResult>> results;
    std::vector<int> progress;
    Qt::HANDLE receiver_thread = nullptr;
    QObject context;
    QObject::connect(worker, &LoudnessWorker::progress, &context, [&](int c, int) { progress.push_back(c); });
    QObject::connect(worker, &LoudnessWorker::finished, &context, [&](const QList<LoudnessResult>& r) {
        results = r;
        receiver_thread = QThread::currentThreadId();
    });
    thread.start();
    QElapsedTimer t;
    t.start();
    while (!results && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    thread.quit();
    thread.wait();
    delete worker;
    ASSERT_TRUE(results);
    EXPECT_EQ(receiver_thread, QThread::currentThreadId());
    EXPECT_EQ(results->size(), 1);
    EXPECT_EQ(progress, (std::vector<int>{0, 1}));
}

TEST(LoudnessWorker, CancelKillsFfmpegAndReturnsAtOnce) {
    AudioDir dir;
    // Long enough that ffmpeg is still at work when the cancel comes; three clips on one file.
    write_audio(dir.path("A.wav"), {sine(1000, 0.1, 120)}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ClipFileMap map = {{"A", "T", {dir.path("A.wav")}, 0},
                       {"B", "T", {dir.path("A.wav")}, 0},
                       {"C", "T", {dir.path("A.wav")}, 0}};
    LoudnessWorker w(map, {}, {true, true, 1});
    Recorder rec;
    rec.attach(w);
    std::thread runner([&] { w.run(); });
    QElapsedTimer t;
    t.start();
    while (w.running_processes() == 0 && t.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(w.running_processes(), 1u);
    ASSERT_EQ(ffmpeg_children(), 1);
    t.restart();
    w.cancel();
    runner.join();
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_EQ(w.running_processes(), 0u);
    EXPECT_EQ(ffmpeg_children(), 0);
    ASSERT_TRUE(rec.finished);
    EXPECT_TRUE(rec.finished->isEmpty());  // nothing is collected once cancelled
    ASSERT_FALSE(rec.progress.empty());
    EXPECT_EQ(rec.progress.back(), std::make_pair(3, 3));

    // A queued clip's task ends at once as a "Cancelled" record, without progress.
    const std::size_t before = rec.progress.size();
    t.restart();
    const LoudnessResult queued = w.analyse_one(2);
    EXPECT_LT(t.elapsed(), 100);
    EXPECT_EQ(queued.name, "C");
    EXPECT_EQ(queued.error, "Cancelled");
    EXPECT_EQ(queued.track, "");
    EXPECT_EQ(queued.file, "");
    EXPECT_EQ(rec.progress.size(), before);
    EXPECT_EQ(ffmpeg_children(), 0);
}

TEST(LoudnessWorker, AnalysisOptionsFromJson) {
    struct Case {
        const char* json;
        bool di, leqm;
        int workers;
    };
    const Case cases[] = {
        {"{}", true, true, 4},
        {R"({"run_di": false, "run_leqm": false, "max_workers": 8, "standards": ["EBU R128"]})", false, false,
         8},
        {R"({"run_di": "no", "max_workers": 0})", true, true, 1},
        {"[1, 2]", true, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const AnalysisOptions o = AnalysisOptions::from_json(nlohmann::ordered_json::parse(c.json));
        EXPECT_EQ(o.run_di, c.di);
        EXPECT_EQ(o.run_leqm, c.leqm);
        EXPECT_EQ(o.max_workers, c.workers);
    }
}

// The report's keys of the same record: the standards list keeps only its texts (an empty list is
// a list, not "absent"), the project name only a text.
TEST(LoudnessWorker, AnalysisOptionsStandardsAndProjectName) {
    using Keys = std::optional<std::vector<std::string>>;
    struct Case {
        const char* json;
        Keys standards;
        std::string project;
    };
    const Case cases[] = {
        {"{}", std::nullopt, ""},
        {R"({"enabled_standards": ["EBU R128", 7, "YouTube"], "project_name": "Harbour"})",
         Keys{{"EBU R128", "YouTube"}}, "Harbour"},
        {R"({"enabled_standards": [], "project_name": 12})", Keys{std::vector<std::string>{}}, ""},
        {R"({"enabled_standards": "EBU R128"})", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const AnalysisOptions o = AnalysisOptions::from_json(nlohmann::ordered_json::parse(c.json));
        EXPECT_EQ(o.enabled_standards, c.standards);
        EXPECT_EQ(o.project_name, c.project);
    }
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// Stereo 1 kHz, the same in both channels: `parts` is a list of (seconds, dBFS) played in turn,
// `repeat` times. A stereo 1 kHz sine at −23 dBFS reads −23 LUFS.
std::vector<float> tone_sequence(const std::vector<std::pair<double, double>>& parts, int repeat) {
    std::vector<float> out;
    for (int n = 0; n < repeat; ++n)
        for (const auto& [seconds, db] : parts) {
            const std::size_t start = out.size();
            const auto count = static_cast<std::size_t>(std::llround(seconds * kRate));
            for (std::size_t i = 0; i < count; ++i)
                out.push_back(float(test::db_to_amplitude(db) * std::sin(2 * M_PI * 1000.0 * double(start + i) / kRate)));
        }
    return out;
}

// The highest momentary and short-term loudness against EBU Tech 3341's cases (the signals whose
// momentary or short-term loudness stays at −23.0 once the window is full) and against levels
// worked out by hand, each within the Tech's 0.1 LU; null when the clip is shorter than the window.
TEST(LoudnessWorker, MaxMomentaryAndShortTerm) {
    const double nan = kNaN;
    struct Case {
        const char* what;
        std::vector<float> signal;
        double max_m, max_s;
    };
    // 1 s at −13 dBFS inside 10 s at −33: the 3 s window over it holds one loud second.
    const double burst_s = 10 * std::log10((1 * std::pow(10, -1.3) + 2 * std::pow(10, -3.3)) / 3);
    const Case cases[] = {
        {"Tech 3341 case 9: short-term constant at -23.0", tone_sequence({{1.34, -20}, {1.66, -30}}, 5), -20.0, -23.0},
        // Its 3 s window holds seven periods and 0.2 s more: at most 0.18 s loud and 0.02 s quiet.
        {"Tech 3341 case 12: momentary constant at -23.0", tone_sequence({{0.18, -20}, {0.22, -30}}, 25), -23.0,
         10 * std::log10((7 * (0.18e-2 + 0.22e-3) + 0.18e-2 + 0.02e-3) / 3)},
        {"steady -23 dBFS", tone_sequence({{5.0, -23}}, 1), -23.0, -23.0},
        {"a loud second", tone_sequence({{4.5, -33}, {1.0, -13}, {4.5, -33}}, 1), -13.0, burst_s},
        {"2 s: no short-term window", tone_sequence({{2.0, -23}}, 1), -23.0, nan},
        {"0.3 s: no window at all", tone_sequence({{0.3, -23}}, 1), nan, nan},
    };
    AudioDir dir;
    ClipFileMap map;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string path = dir.path("case" + std::to_string(i) + ".wav");
        write_audio(path, {cases[i].signal, cases[i].signal}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        map.push_back({cases[i].what, "T", {path}, 0});
    }
    LoudnessWorker w(map, SessionHeader{48000, 25.0, "01:00:00:00"}, {false, false, 2});
    Recorder rec;
    rec.attach(w);
    w.run();
    ASSERT_TRUE(rec.finished);
    ASSERT_EQ(rec.finished->size(), qsizetype(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const LoudnessResult& r = (*rec.finished)[qsizetype(i)];
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(r.is_error()) << *r.error;
        if (std::isnan(c.max_m)) EXPECT_TRUE(std::isnan(r.max_momentary)) << r.max_momentary;
        else EXPECT_NEAR(r.max_momentary, c.max_m, 0.1);
        if (std::isnan(c.max_s)) EXPECT_TRUE(std::isnan(r.max_short_term)) << r.max_short_term;
        else EXPECT_NEAR(r.max_short_term, c.max_s, 0.1);
        const nlohmann::ordered_json j = to_json(r);
        EXPECT_EQ(j["max_momentary"].is_null(), std::isnan(c.max_m));
        EXPECT_EQ(j["max_short_term"].is_null(), std::isnan(c.max_s));
    }
}

}  // namespace
}  // namespace velmor
