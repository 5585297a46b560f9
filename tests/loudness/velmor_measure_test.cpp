// velmor-measure: grouping of channel files into clips, the JSON Lines record, and the program
// itself on a 5.1 clip of six channel files, its CSV beside its JSON, unreadable and hostile
// files, bad options and file names that are not UTF-8.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cmath>
#include <map>

#include "blocking_fifo.h"
#include "clip_grouping.h"
#include "csv_reader.h"
#include "file_bytes.h"
#include "measure_output.h"
#include "temp_env.h"
#include "test_audio.h"

namespace velmor {
namespace {

using test::AudioDir;
using test::write_audio;

// Clips come out in the order their first file was given, and a clip's files keep their given
// order: Dia lists R before L. A file named twice counts once, also when the second path reaches
// it through "x/..". The second Dia lies in another folder, so it is a clip of its own and carries
// the folder in its name to stay distinct.
TEST(VelmorMeasure, GroupsChannelFilesByFolderAndStem) {
    const ClipFileMap clips =
        group_clip_files({"/a/Dia.R.wav", "/a/Dia.L.wav", "/a/Music.wav", "/b/Dia.L.wav", "/a/Dia.C.wav",
                          "/a/Take_L.wav", "/a/Take_R.wav", "/a/Dia.L.wav", "/a/x/../Music.wav"});
    struct Expected {
        const char* name;
        std::vector<std::string> files;
    };
    const Expected expected[] = {
        {"Dia", {"/a/Dia.R.wav", "/a/Dia.L.wav", "/a/Dia.C.wav"}},
        {"Music", {"/a/Music.wav"}},
        {"/b/Dia", {"/b/Dia.L.wav"}},
        {"Take", {"/a/Take_L.wav", "/a/Take_R.wav"}},
    };
    // This has to stop the test: the loop below runs over the clips but indexes `expected`, so a
    // surplus clip would read past the array.
    ASSERT_EQ(clips.size(), std::size(expected));
    for (std::size_t i = 0; i < clips.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(clips[i].name, expected[i].name);
        EXPECT_EQ(clips[i].files, expected[i].files);
        EXPECT_EQ(clips[i].track, "");
        EXPECT_EQ(clips[i].start, 0);
    }
}

// The line is parsed back with ordered_json, which keeps keys in the order they were written, so
// the test can check the layout of the record as well as its values.
TEST(VelmorMeasure, JsonLine) {
    LoudnessResult r;
    r.name = "Dia";
    r.file = "Dia.C.wav (+1 ch files)";
    r.lufs = -23.04;
    r.true_peak = -0.5;  // over EBU R128's -1 dBTP
    // JSON has no NaN, so an unmeasured value must come out as null. lra and dialnorm are not set
    // here and are expected to be null as well.
    r.leqm = kNaN;
    r.ch_labels = {"C", "L"};
    r.st_data = {{0.1, -23.5}};
    const ClipEntry clip{"Dia", "", {"/a/Dia.L.wav", "/a/Dia.C.wav"}, 0};
    const auto j =
        nlohmann::ordered_json::parse(json_line(r, clip, {"EBU R128", "Netflix", "Cinema Trailer"}));
    // Comparing the keys as a list catches a renamed, missing or added key and also a changed
    // order.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    const std::vector<std::string> expected_keys = {
        "name",     "track",       "file",        "duration",    "sample_rate", "channels", "bit_depth",
        "lufs",     "lra",         "true_peak",   "leqm",        "peak_time",   "wf_max",   "wf_min",
        "start_tc", "st_data",     "clip_count",  "ch_peaks_db", "ch_labels",   "dialnorm", "bwf_time_ref",
        "fps",      "dialog_lufs", "dialog_info", "warning",     "max_momentary", "max_short_term",
        "standards", "channel_join", "verdicts"};
    EXPECT_EQ(keys, expected_keys);
    EXPECT_TRUE(j["leqm"].is_null());
    EXPECT_TRUE(j["lra"].is_null());
    EXPECT_TRUE(j["dialnorm"].is_null());
    EXPECT_TRUE(j["bwf_time_ref"].is_null());
    EXPECT_EQ(j["st_data"], nlohmann::ordered_json::parse("[[0.1, -23.5]]"));
    // Three states are told apart: true for a pass, false for a fail and null for a standard that
    // could not be judged. EBU R128 fails here although -23.04 LUFS is near its target, because
    // the true peak is too high; the other two lack a measurement.
    EXPECT_EQ(j["standards"].dump(), R"({"EBU R128":false,"Netflix":null,"Cinema Trailer":null})");
    EXPECT_EQ(j["channel_join"], "amerge");  // C and L alone are no layout
    EXPECT_EQ(j["verdicts"]["EBU R128"]["outcome"], j["standards"]["EBU R128"] == true ? "pass" : "fail");
    EXPECT_EQ(j["verdicts"]["Netflix"]["outcome"], "undetermined");
    EXPECT_EQ(j["verdicts"]["Cinema Trailer"]["reason"], "Leq(m) not measured");

    // A failed clip gets a short record without measurement fields. The track is "T" although the
    // clip entry's track is empty, so it is taken from the result. Each requested standard is
    // still listed, as null, while the verdicts stay empty.
    const LoudnessResult err =
        LoudnessResult::error_record("Gone", "T", "/a/Gone.wav", "Audio file not found on disk: Gone.wav");
    const auto e =
        nlohmann::ordered_json::parse(json_line(err, {"Gone", "", {"/a/Gone.wav"}, 0}, {"EBU R128"}));
    // Comparing the dumped text fixes the key order too, and shows that no further field slips
    // into an error record.
    EXPECT_EQ(
        e.dump(),
        R"({"name":"Gone","track":"T","file":"/a/Gone.wav","error":"Audio file not found on disk: Gone.wav",)"
        R"("standards":{"EBU R128":null},"channel_join":null,"verdicts":{}})");
}

struct MeasureRun {
    int exit_code;
    QString out, err;
};

// Runs `program` (velmor-measure unless given) in `folder` (the test's own when empty); a run that
// has not ended after a minute is killed and fails the test.
MeasureRun run_measure(const QStringList& args, const QString& folder = {},
                       const QString& program = QStringLiteral(VELMOR_MEASURE)) {
    QProcess p;
    if (!folder.isEmpty()) p.setWorkingDirectory(folder);
    p.start(program, args);
    // ADD_FAILURE records the failure without returning, which a function with a return value
    // needs; the fatal assertions work only in void functions. The second wait lets the killed
    // process end before its output is read.
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "still running after a minute";
        p.kill();
        p.waitForFinished();
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The JSON records of a run by clip name.
std::map<std::string, nlohmann::ordered_json> records_by_name(const QString& out) {
    // Records are keyed by name, so a later record replaces an earlier one of the same name. A
    // line that is not JSON makes parse throw and fails the test, which also catches stray text on
    // standard output.
    std::map<std::string, nlohmann::ordered_json> records;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        auto j = nlohmann::ordered_json::parse(line.toStdString());
        records[j["name"].get<std::string>()] = j;
    }
    return records;
}

TEST(VelmorMeasure, SixChannelFilesAreOneFivePointOneClip) {
    AudioDir dir;
    QStringList args{"--json", "--standards", "EBU R128,TRLR"};
    // EBU Tech 3341 case 6 levels; the LFE carries a tone the loudness leaves out.
    const std::pair<const char*, double> levels[] = {{"L", -28},   {"R", -28},  {"C", -24},
                                                     {"LFE", -10}, {"Ls", -30}, {"Rs", -30}};
    for (const auto& [suffix, db] : levels) {
        const std::string path = dir.path(std::string("Reel1.") + suffix + ".wav");
        // The suffix is compared as a std::string because two char pointers would compare
        // addresses. The LFE file gets a loud 60 Hz tone: were it counted, the loudness would end
        // up well above the expected -23.
        write_audio(path,
                    {test::sine(suffix == std::string("LFE") ? 60 : 1000, test::db_to_amplitude(db), 10)},
                    test::kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        args << QString::fromStdString(path);
    }
    const MeasureRun r = run_measure(args);
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << r.out.toStdString();
    const auto j = nlohmann::ordered_json::parse(lines[0].toStdString());
    EXPECT_EQ(j["name"], "Reel1");
    EXPECT_EQ(j["channels"], 6);
    // The labels are upper case and in alphabetical order, not in the order of the arguments,
    // which was L, R, C, LFE, Ls, Rs.
    EXPECT_EQ(j["ch_labels"], nlohmann::ordered_json::parse(R"(["C", "L", "LFE", "LS", "R", "RS"])"));
    EXPECT_EQ(j["channel_join"], "5.1(side)");
    // A full-scale 1 kHz sine in one channel reads about -3.01 LUFS. The powers add up to 2 *
    // 10^-2.8 + 10^-2.4 + 1.41 * 2 * 10^-3 = 0.00997, or -20.01 dB, with the surrounds weighted
    // 1.41; less 3.01 that is -23.02.
    EXPECT_NEAR(j["lufs"].get<double>(), -23.0, 0.1);
    EXPECT_TRUE(j["leqm"].is_number());
    EXPECT_TRUE(j["dialog_lufs"].is_null());  // no chosen standard needs it
    EXPECT_EQ(j["dialog_info"], "");
    EXPECT_TRUE(j["standards"]["EBU R128"].is_boolean());
    EXPECT_TRUE(r.err.contains("1/1 clips measured")) << r.err.toStdString();

    // mid(3) drops --json, --standards and its value and leaves the six paths, so this run prints
    // the table and judges by the default standards. It also shows that an option may follow the
    // file names.
    const MeasureRun table = run_measure(args.mid(3) << "--quiet");
    EXPECT_EQ(table.exit_code, 0);
    EXPECT_TRUE(table.out.contains("C L LFE LS R RS (5.1(side))")) << table.out.toStdString();
    EXPECT_TRUE(table.err.isEmpty()) << table.err.toStdString();
}

// --csv beside --json: one row per clip in the order measured, with the numbers and verdicts
// the JSON gives (to 0.01), an error row for a missing file, and its failures.
TEST(VelmorMeasure, CsvHasTheMeasuredClipsAndTheirVerdicts) {
    AudioDir dir;
    // The same tone in both channels makes the loudness equal to the peak level: each channel
    // reads 3.01 below it and the sum of two adds 3.01 back. A tone at -23 dBFS therefore measures
    // about -23 LUFS.
    const auto stereo_tone = [&](const std::string& name, double dbfs) {
        const std::vector<float> s = test::sine(1000, test::db_to_amplitude(dbfs), 5);
        write_audio(dir.path(name), {s, s}, test::kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        return QString::fromStdString(dir.path(name));
    };
    const QString csv_path = QString::fromStdString(dir.path("levels.csv"));
    const QStringList files = {stereo_tone("Dialog_OK.wav", -23.0), stereo_tone("Promo_Hot.wav", -10.0),
                               QString::fromStdString(dir.path("Gone.wav"))};
    const MeasureRun r = run_measure(
        QStringList{"--json", "--quiet", "--standards", "YT,EBU R128", "--csv", csv_path} + files);
    EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();  // one file is missing
    const std::string csv = test::read_bytes(csv_path).toStdString();
    const auto rows = test::read_csv(csv);
    ASSERT_TRUE(rows) << csv;
    // One header row and three clips; the missing file has a row as well.
    ASSERT_EQ(rows->size(), 4u) << csv;
    const test::CsvRecord& header = (*rows)[0];
    // 17 fixed columns, then a verdict and a gain column for each of the two chosen standards.
    ASSERT_EQ(header.size(), 21u);
    // The standards in display order, whatever order --standards named them in.
    EXPECT_EQ(std::vector<std::string>(header.begin() + 17, header.end()),
              (std::vector<std::string>{"EBU", "EBU_gain_db", "YT", "YT_gain_db"}));

    const auto records = records_by_name(r.out);
    // The name must be one of the header's: for an unknown one find gives the end, an index just
    // past the last cell.
    const auto column = [&](const char* name) {
        return std::size_t(std::find(header.begin(), header.end(), name) - header.begin());
    };
    // Brings a JSON value into the form of a CSV cell: null becomes an empty cell and -23 becomes
    // "-23.00".
    const auto two_decimals = [](const nlohmann::ordered_json& v) {
        return v.is_null() ? std::string() : QString::number(v.get<double>(), 'f', 2).toStdString();
    };
    struct Expected {
        const char* name;
        const char* ebu;
    };
    const Expected expected[] = {{"Dialog_OK", "pass"}, {"Promo_Hot", "fail"}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const test::CsvRecord& row = (*rows)[i + 1];
        SCOPED_TRACE(expected[i].name);
        ASSERT_EQ(row.size(), header.size());
        EXPECT_EQ(row[column("name")], expected[i].name);
        const nlohmann::ordered_json& j = records.at(expected[i].name);
        // These names are the same in both outputs except for the duration, whose column is
        // duration_s.
        for (const char* key : {"lufs", "lra", "true_peak", "max_momentary", "max_short_term", "duration"})
            EXPECT_EQ(row[column(key == std::string("duration") ? "duration_s" : key)], two_decimals(j[key]))
                << key;
        EXPECT_EQ(row[column("sample_rate")], "48000");
        EXPECT_EQ(row[column("bit_depth")], "24");
        EXPECT_EQ(row[column("channels")], "2");
        EXPECT_EQ(row[column("leqm")], "");         // no chosen standard needs it
        EXPECT_EQ(row[column("dialog_lufs")], "");  // nor this
        EXPECT_EQ(row[column("error")], "");
        // The verdict is checked against a fixed word first and then against the JSON, so the two
        // outputs cannot agree on a wrong result unnoticed. The CSV columns use the short code
        // where the JSON uses the standard's full name.
        EXPECT_EQ(row[column("EBU")], expected[i].ebu);
        EXPECT_EQ(row[column("EBU")], j["verdicts"]["EBU R128"]["outcome"]);
        EXPECT_EQ(row[column("EBU_gain_db")], two_decimals(j["verdicts"]["EBU R128"]["gain_db"]));
        EXPECT_EQ(row[column("YT")], j["verdicts"]["YouTube"]["outcome"]);
        EXPECT_EQ(row[column("YT_gain_db")], two_decimals(j["verdicts"]["YouTube"]["gain_db"]));
    }
    EXPECT_NEAR(std::stod((*rows)[2][column("EBU_gain_db")]), -13.0, 0.2);  // -10 LUFS down to -23
    const test::CsvRecord& gone = (*rows)[3];
    EXPECT_EQ(gone[column("name")], "Gone");
    EXPECT_EQ(gone[column("error")], "Audio file not found on disk: Gone.wav");
    // The first three columns are passed over; from there on the error is the one filled cell, so
    // neither a number nor a verdict may appear for a clip that was not measured.
    for (std::size_t c = 3; c < gone.size(); ++c) {
        if (c == column("error")) continue;
        EXPECT_EQ(gone[c], "") << header[c];
    }

    // A file where a folder should be: the CSV cannot be written, and the exit status says so.
    const MeasureRun blocked = run_measure({"--quiet", "--csv", csv_path + "/x.csv", files[0]});
    // The clip itself can be measured, so the status comes from the CSV alone. It differs from 1,
    // for clips that failed, and from 2, for a bad command line.
    EXPECT_EQ(blocked.exit_code, 5);
    EXPECT_TRUE(blocked.err.contains("CSV export failed: ")) << blocked.err.toStdString();
    const MeasureRun bare = run_measure({files[0], "--csv"});
    EXPECT_EQ(bare.exit_code, 2);
    EXPECT_TRUE(bare.err.contains("Missing value after '--csv'")) << bare.err.toStdString();
}

TEST(VelmorMeasure, UnreadableFilesAndBadOptions) {
    AudioDir dir;
    write_audio(dir.path("Ok.wav"), {test::sine(1000, 0.1, 2)});
    const QString ok = QString::fromStdString(dir.path("Ok.wav"));
    const QString gone = QString::fromStdString(dir.path("Gone.wav"));

    const MeasureRun mixed = run_measure({"--json", "--quiet", ok, gone});
    EXPECT_EQ(mixed.exit_code, 1);
    const QStringList lines = mixed.out.split('\n', Qt::SkipEmptyParts);
    // The missing file still gets a record, in its place after the good one, so a reader of the
    // output can match records to the files given.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_FALSE(nlohmann::ordered_json::parse(lines[0].toStdString()).contains("error"));
    EXPECT_EQ(nlohmann::ordered_json::parse(lines[1].toStdString())["error"],
              "Audio file not found on disk: Gone.wav");
    // --quiet silences progress, not failures: the clip's error and the closing count still reach
    // standard error.
    EXPECT_TRUE(mixed.err.contains("Gone: Audio file not found on disk: Gone.wav"))
        << mixed.err.toStdString();
    EXPECT_TRUE(mixed.err.contains("1 of 2 clip(s) could not be measured")) << mixed.err.toStdString();

    struct Case {
        QStringList args;
        const char* message;
    };
    // Cases that name a good file show that a bad option stops the run before anything is
    // measured. For --jobs, 0 is a number below the range and "two" is no number at all; both get
    // the same message.
    const Case cases[] = {
        {{}, "no audio files given"},
        {{"--jobs", "0", ok}, "--jobs takes a whole number from 1 to 32"},
        {{"--jobs", "two", ok}, "--jobs takes a whole number from 1 to 32"},
        {{"--standards", "EBU,Dolby", ok}, "unknown standard \"Dolby\""},
        {{"--bogus", ok}, "Unknown option 'bogus'"},
        {{ok, "--jobs"}, "Missing value after '--jobs'"},
        {{"-take.wav"}, "a file name that starts with \"-\" goes after \"--\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const MeasureRun r = run_measure(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // Standard output stays empty on a usage error, so a program reading the records never
        // meets a message among them.
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// The support folder's delivery_specs.json: its specs are judged after the built-ins and chosen by
// key or code like them; a refused file is said once and the built-ins go on alone.
TEST(VelmorMeasure, CustomSpecsFromTheSupportFolder) {
    test::TempSupportDir support;
    AudioDir dir;
    write_audio(dir.path("Dia.wav"), {test::sine(1000, 0.1, 4)});  // about −23 LUFS, peak −20 dBTP
    const QString clip = QString::fromStdString(dir.path("Dia.wav"));
    const QByteArray specs = R"({
      "Loud TV": {"code": "LTV", "lufs": [-24, -22], "tp_max": -2, "max_short_term": -18, "sample_rates": [48000]},
      "Web 44k": {"sample_rates": [44100]}
    })";
    test::write_bytes(support.file("delivery_specs.json"), specs);

    // The names are matched without regard to case, and the blank after "web" is dropped. "Web
    // 44k" has no code of its own in the file, yet "web" selects it.
    const MeasureRun chosen = run_measure({"--json", "--quiet", "--standards", "ltv,EBU,web ", clip});
    ASSERT_EQ(chosen.exit_code, 0) << chosen.err.toStdString();
    EXPECT_TRUE(chosen.err.isEmpty()) << chosen.err.toStdString();
    const auto j = nlohmann::ordered_json::parse(chosen.out.toStdString());
    // The JSON keeps the order in which --standards named them, unlike the CSV columns, which
    // follow the display order. "Web 44k" fails on the sample rate alone, since it sets no
    // loudness limits.
    EXPECT_EQ(j["standards"].dump(), R"({"Loud TV":true,"EBU R128":true,"Web 44k":false})");
    EXPECT_EQ(j["verdicts"]["Loud TV"]["outcome"], "pass");
    // A mono tone with a peak of -20 dBFS reads about -23 LUFS, the middle of the range from -24
    // to -22, so next to no gain is called for.
    EXPECT_NEAR(j["verdicts"]["Loud TV"]["gain_db"].get<double>(), 0.0, 0.2);
    EXPECT_EQ(j["verdicts"]["Web 44k"]["reason"], "sample rate 48000 Hz, not 44100 Hz");

    // All standards by default: the custom specs after the built-ins, in file order.
    const MeasureRun all = run_measure({"--json", "--quiet", clip});
    ASSERT_EQ(all.exit_code, 0) << all.err.toStdString();
    std::vector<std::string> keys;
    const auto record = nlohmann::ordered_json::parse(all.out.toStdString());
    for (const auto& [key, value] : record["standards"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"EBU R128", "Netflix", "Amazon", "Broadcast US", "YouTube",
                                              "Theatrical", "Cinema Trailer", "Loud TV", "Web 44k"}));

    // The clash is with a built-in code, so this otherwise valid spec makes the program refuse the
    // file.
    const QByteArray clash = R"({"Loud TV": {"code": "NFLX", "tp_max": -2}})";
    test::write_bytes(support.file("delivery_specs.json"), clash);
    const QString refusal =
        "velmor-measure: delivery_specs.json refused: standard \"Loud TV\", field \"code\" \"NFLX\" clashes "
        "with the short code \"NFLX\" of the built-in standard \"Netflix\" (keys and short codes must all "
        "differ, letter case ignored); judging against the built-in standards only\n";
    const MeasureRun refused = run_measure({"--json", "--quiet", "--standards", "EBU", clip});
    EXPECT_EQ(refused.exit_code, 0) << refused.err.toStdString();
    // Standard error must equal the message exactly: it is given once, even under --quiet, and
    // nothing follows it. The exit status stays 0 because the clip was still measured and judged.
    EXPECT_EQ(refused.err, refusal);
    EXPECT_EQ(nlohmann::ordered_json::parse(refused.out.toStdString())["standards"].dump(),
              R"({"EBU R128":true})");
    const MeasureRun gone = run_measure({"--json", "--quiet", "--standards", "LTV", clip});
    EXPECT_EQ(gone.exit_code, 2);
    // The refusal comes first and explains the error after it: with the file refused, LTV is no
    // known code, and asking for it is a usage error.
    EXPECT_TRUE(gone.err.startsWith(refusal)) << gone.err.toStdString();
    EXPECT_TRUE(gone.err.contains("unknown standard \"LTV\"")) << gone.err.toStdString();
    // The program must leave a refused file as the user wrote it, so that it can be corrected.
    EXPECT_EQ(test::read_bytes(support.file("delivery_specs.json")), clash);
}

TEST(VelmorMeasure, InterruptStopsAtOnceAndLeavesNoFfmpeg) {
    AudioDir dir;
    const std::string path = dir.path("Long.wav");
    // Two minutes of audio give the measurement enough work that it should still be running when
    // the signal arrives.
    write_audio(path, {test::sine(1000, 0.1, 120)}, test::kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    QProcess p;
    p.start(QStringLiteral(VELMOR_MEASURE), {QString::fromStdString(path)});
    ASSERT_TRUE(p.waitForStarted());
    // Wait until its ffmpeg runs (it reads the file through an inherited descriptor, so it is
    // found as the program's child, not by the file's name).
    const QString parent = QString::number(p.processId());
    // Gives the process id of the ffmpeg child, or 0 while there is none: empty output does not
    // parse as a number, and toLongLong then returns 0.
    auto ffmpeg_child = [&] {
        QProcess pgrep;
        pgrep.start("pgrep", {"-P", parent, "ffmpeg"});
        pgrep.waitForFinished();
        return pgrep.readAllStandardOutput().trimmed().toLongLong();
    };
    QElapsedTimer t;
    t.start();
    pid_t ffmpeg = 0;
    while ((ffmpeg = pid_t(ffmpeg_child())) == 0 && t.elapsed() < 10000) QThread::msleep(5);
    // Without a child the rest would prove nothing, so the test stops here.
    ASSERT_NE(ffmpeg, 0);
    // Restarted so that the one-second limit below covers the time from the signal alone, not the
    // wait for ffmpeg.
    t.restart();
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_LT(t.elapsed(), 1000);
    // 130 is 128 plus 2, the number of SIGINT, as shells report it. The program has to catch the
    // signal and exit with this status itself.
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("interrupted"));
    // Gone, not left running as an orphan (an orphan's zombie is reaped by init at once).
    t.restart();
    while (::kill(ffmpeg, 0) == 0 && t.elapsed() < 2000) QThread::msleep(10);
    // Signal 0 delivers nothing and merely asks whether the process exists, so a nonzero result
    // means that it is gone.
    EXPECT_NE(::kill(ffmpeg, 0), 0) << "ffmpeg " << ffmpeg << " still runs";
}

// Good and bad files go into one run, with good ones first and last, to show that a failure stays
// with its own clip and the remaining clips are still measured.
TEST(VelmorMeasure, HostileFilesFailOneByOneAndEveryGoodClipIsMeasured) {
    AudioDir dir;
    auto path = [&](const char* name) { return QString::fromStdString(dir.path(name)); };
    write_audio(dir.path("Good.wav"), {test::sine(1000, 0.1, 2)});
    // Headers that once aborted the process or cost gigabytes.
    test::write_bytes(path("Rate.wav"), test::wav_bytes(2'147'483'647, 1, 96 * 1024));
    test::write_bytes(path("Mhz.wav"), test::wav_bytes(100'000'000, 1, 96 * 1024));
    test::write_bytes(path("Wide.wav"), test::wav_bytes(48'000, 1024, 4096));
    // Cut short: measured, with a warning.
    write_audio(dir.path("Cut.wav"), {test::sine(1000, 0.1, 2)}, test::kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Cuts 48000 bytes off the end. At two bytes a sample that is 24000 samples or 0.5 s, so 1.5 s
    // remain while the header still announces 2.0 s.
    QFile(path("Cut.wav")).resize(QFile(path("Cut.wav")).size() - test::kRate);
    // Channel files that do not belong together.
    write_audio(dir.path("Mix.L.wav"), {test::sine(1000, 0.1, 1)});
    write_audio(dir.path("Mix.R.wav"), {test::sine(1000, 0.1, 1, 44100)}, 44100);
    // Two channels in the file that should hold just the left one; the mistake must fail the whole
    // Pair clip, although Pair.R.wav is fine.
    write_audio(dir.path("Pair.L.wav"), {test::sine(1000, 0.1, 1), test::sine(500, 0.1, 1)});
    write_audio(dir.path("Pair.R.wav"), {test::sine(1000, 0.1, 1)});
    // A named pipe nobody writes to.
    test::make_fifo(path("Pipe.wav"));
    write_audio(dir.path("Last.wav"), {test::sine(440, 0.2, 1)});

    QStringList args{"--json", "--quiet", "--jobs", "2"};
    for (const char* name : {"Good.wav", "Rate.wav", "Mhz.wav", "Wide.wav", "Cut.wav", "Mix.L.wav", "Mix.R.wav",
                             "Pair.L.wav", "Pair.R.wav", "Pipe.wav", "Last.wav"})
        args << path(name);
    // Declared outside the lambda, which fills it in while finishes_within watches the time. A
    // program that opened the pipe for reading could wait there for a writer without end.
    MeasureRun r;
    ASSERT_TRUE(test::finishes_within(path("Pipe.wav"), std::chrono::seconds(60), [&] { r = run_measure(args); }))
        << "velmor-measure waited on the named pipe";
    EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();
    auto records = records_by_name(r.out);
    // Eleven files make nine clips, because Mix and Pair take two files each. This check goes
    // before the lookups below, since operator[] on the map would add an empty record for a
    // missing name.
    ASSERT_EQ(records.size(), 9u) << r.out.toStdString();

    for (const char* good : {"Good", "Last", "Cut"}) {
        SCOPED_TRACE(good);
        EXPECT_FALSE(records[good].contains("error")) << records[good].dump();
        EXPECT_TRUE(records[good]["lufs"].is_number());
    }
    // A clip read in full has a null warning, so the text on Cut comes from the shortened file and
    // is not a default.
    EXPECT_TRUE(records["Good"]["warning"].is_null());
    EXPECT_EQ(records["Cut"]["warning"],
              "Audio file Cut.wav is cut short: its header announces 2.0 s of audio but holds only 1.5 s; "
              "measured what is there");
    EXPECT_NEAR(records["Cut"]["duration"].get<double>(), 1.5, 0.01);
    EXPECT_TRUE(r.err.contains("Cut: warning: Audio file Cut.wav is cut short")) << r.err.toStdString();

    const std::pair<const char*, const char*> errors[] = {
        {"Rate", "Audio file Rate.wav has a sample rate of 2147483647 Hz in its header; only 8000 to 768000 Hz "
                 "can be measured"},
        {"Mhz", "Audio file Mhz.wav has a sample rate of 100000000 Hz in its header; only 8000 to 768000 Hz can "
                "be measured"},
        {"Wide", "Audio file Wide.wav has 1024 channels in its header; at most 64 can be measured"},
        {"Mix", "Channel files of one clip have different sample rates: Mix.L.wav 48000 Hz, Mix.R.wav 44100 Hz"},
        {"Pair", "Channel file Pair.L.wav has 2 channels; each channel file of a clip must hold one channel"},
        {"Pipe", "Cannot read audio file Pipe.wav: is not a regular file (a named pipe, device or socket)"},
    };
    // Each reason must appear twice: in the clip's JSON record and, with the clip's name in front,
    // on standard error.
    for (const auto& [name, error] : errors) {
        SCOPED_TRACE(name);
        EXPECT_EQ(records[name]["error"], error);
        EXPECT_TRUE(r.err.contains(QString(name) + ": " + error)) << r.err.toStdString();
    }
    // Three of the nine clips succeed. Cut counts among them, since a warning is not a failure.
    EXPECT_TRUE(r.err.contains("6 of 9 clip(s) could not be measured")) << r.err.toStdString();

    // The table shows the warning under its clip.
    const MeasureRun table = run_measure({"--quiet", path("Cut.wav")});
    // A warning alone leaves the exit status at 0.
    EXPECT_EQ(table.exit_code, 0);
    EXPECT_TRUE(table.out.contains("WARNING: Audio file Cut.wav is cut short")) << table.out.toStdString();
}

TEST(VelmorMeasure, FileNamesAreTakenAsTheSystemGivesThem) {
    AudioDir dir;
    // A name that starts with "-" goes after "--"; it is relative, from the working folder.
    write_audio(dir.path("-take.wav"), {test::sine(1000, 0.1, 1)});
    const QString folder = QFileInfo(QString::fromStdString(dir.path("-take.wav"))).absolutePath();
    // The name is passed without its folder, because a full path would begin with "/" and never
    // look like an option. The folder is therefore set as the working directory of the run.
    const MeasureRun dashed = run_measure({"--json", "--quiet", "--", "-take.wav"}, folder);
    EXPECT_EQ(dashed.exit_code, 0) << dashed.err.toStdString();
    EXPECT_EQ(records_by_name(dashed.out).count("-take"), 1u) << dashed.out.toStdString();

    // A Latin-1 name from an old archive: its bytes are not UTF-8. The shell hands them over as
    // they are (QProcess would re-encode an argument).
    const std::string latin1 = dir.path("Sc\xe8ne.wav");
    write_audio(latin1, {test::sine(1000, 0.1, 1)});
    // The argument after the command text becomes $0, which is how the shell learns the program's
    // path. It expands Sc*.wav in the working folder, so -take.wav is not picked up, and exec
    // replaces the shell with the program, whose exit status is then the one checked.
    const MeasureRun r = run_measure({"-c", "exec \"$0\" --json --quiet Sc*.wav", QStringLiteral(VELMOR_MEASURE)},
                                     folder, QStringLiteral("/bin/sh"));
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    const auto records = records_by_name(r.out);
    // Exactly one record shows that the pattern matched the one file and that it was taken as a
    // single clip.
    ASSERT_EQ(records.size(), 1u) << r.out.toStdString();
    EXPECT_FALSE(records.begin()->second.contains("error")) << records.begin()->second.dump();
}

}  // namespace
}  // namespace velmor
