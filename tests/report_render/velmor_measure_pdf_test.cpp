// velmor-measure --pdf: the report written for the clips the program measured, on EBU Tech 3341
// style test signals (1 kHz stereo sines at -23 and -33 dBFS), with the report settings of the
// support folder, and its usage and write errors.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "audio_fixture.h"
#include "csv_reader.h"
#include "pdf_probe.h"

namespace velmor {
namespace {

// Runs the velmor-measure program as a child process on WAV files synthesised here, then checks
// its exit code, its messages, and the JSON lines, CSV and PDF text it produced. The fixture
// builds a temporary folder with two tones, an undecodable file and an empty support folder. A
// test that needs report settings or a custom standard must write them into that support folder
// before calling run_measure, because the child reads them at run time through VELMOR_SUPPORT_DIR.
std::vector<float> sine_1k(double dbfs, double seconds, int rate = 48000) {
    // The level is that of the sine's peak, not its RMS: -23 dBFS gives 10^(-1.15), an amplitude
    // of about 0.071.
    const double amp = std::pow(10.0, dbfs / 20.0);
    std::vector<float> s(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = float(amp * std::sin(2 * M_PI * 1000.0 * double(i) / double(rate)));
    return s;
}

// run_measure fills this by position, so the order of the fields matters: swapping err and out
// would still compile.
struct MeasureRun {
    int exit_code;
    QString err;
    QString out;
};

// Blocks until the program ends. The child inherits the test's environment with one variable
// replaced, so the user's own support folder does not influence the results.
MeasureRun run_measure(const QStringList& args, const QString& support_dir) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMOR_SUPPORT_DIR"), support_dir);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELMOR_MEASURE), args);
    if (!p.waitForFinished(60000)) {
        // ADD_FAILURE marks the test failed without returning, which lets this non-void function
        // go on to kill the child, wait for it and still hand back what it printed.
        ADD_FAILURE() << "still running after a minute";
        p.kill();
        p.waitForFinished();
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError()), QString::fromUtf8(p.readAllStandardOutput())};
}

class MeasurePdf : public ::testing::Test {
protected:
    void SetUp() override {
        const auto tone = [&](const char* name, double dbfs) {
            const std::string path = dir_.filePath(QString::fromLatin1(name)).toStdString();
            // Both channels carry the same sine. One channel at 1 kHz with a -23 dBFS peak
            // measures about -26 LUFS, and the second adds 3 dB, so the file comes out at the
            // -23.0 LUFS the report is expected to show.
            test::write_audio(path, {sine_1k(dbfs, 20), sine_1k(dbfs, 20)}, 48000,
                              SF_FORMAT_WAV | SF_FORMAT_PCM_24);
            return QString::fromStdString(path);
        };
        // The order counts: UsageAndWriteErrors takes files_[0] as a clip that can be measured.
        files_ << tone("EBU_minus23.wav", -23) << tone("EBU_minus33.wav", -33);
        QFile broken(dir_.filePath(QStringLiteral("Broken.wav")));
        broken.open(QIODevice::WriteOnly);
        // The name and the first four bytes look like a WAV file, but no valid header follows.
        // This clip gives the "Analysis failed" entry and the exit code 1 in the first test.
        broken.write("RIFF nonsense");
        broken.close();
        files_ << broken.fileName();
        support_ = dir_.filePath(QStringLiteral("support"));
        QDir().mkpath(support_);
    }
    QTemporaryDir dir_;
    QStringList files_;
    QString support_;
};

TEST_F(MeasurePdf, WritesTheReportOfTheMeasuredClips) {
    QFile settings(support_ + QStringLiteral("/report_settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"author_name": "Batch Check", "include_graphs": true, "include_paths": false})");
    // Closing flushes the settings to disk, which has to happen before the child process starts
    // reading them.
    settings.close();

    const QString pdf = dir_.filePath(QStringLiteral("deliverables.pdf"));
    const MeasureRun run =
        run_measure(QStringList{"--quiet", "--standards", "EBU R128", "--pdf", pdf, "--session-name",
                                "Reel 1 deliverables", "--project", " Harbour Lights "} +
                        files_,
                    support_);
    // The code is 1 because of Broken.wav, and the report is written all the same. The clip that
    // fails the standard is not the cause: the custom standard test below has failing clips and
    // expects 0.
    EXPECT_EQ(run.exit_code, 1) << "one clip could not be measured: " << run.err.toStdString();
    const test::QpdfCheck check = test::qpdf_check(pdf);
    EXPECT_EQ(check.exit_code, 0) << check.output.toStdString();
    // simplified() turns line breaks and runs of blanks into single blanks, so an expected string
    // may span table cells or lines of the page.
    const QString text = test::pdf_text(pdf).simplified();
    // For the quiet clip, raising -33 LUFS to the -23 target takes +10 dB, which lifts its -33
    // dBTP peak to -23. Broken is left out of the "1 of 2 measured clips" and counted on its own.
    // Minus signs must match byte for byte: measured values have an ASCII hyphen, limits and gains
    // the Unicode minus.
    for (const char* want :
         {"Reel 1 deliverables", "Prepared by: Batch Check", "EBU = EBU R128", "EBU_minus23", "-23.0 LUFS",
          "EBU_minus33", "-33.0 LUFS", "Broken", "Analysis failed: ", "EBU R128: PASS", "EBU R128: FAIL",
          "Clip EBU LUFS I DIALNORM", "Project: Harbour Lights Reel 1 deliverables",
          "EBU = EBU R128: −24.0 to −22.0 LUFS, TP ≤ −1.0 dBTP, LRA ≤ 20.0 LU",
          "1 of 2 measured clips fails at least one standard.", "1 clip was not measured",
          "EBU: gain +10.0 dB → true peak −23.0 dBTP · integrated −33.0 LUFS below −24.0", "Page 1 of 2",
          "Page 2 of 2"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\nin: " << text.toStdString();
    }
    // Standards that were not selected must leave no trace, and with include_paths false the clip
    // appears by its name without the .wav ending.
    for (const char* unwanted : {"NFLX", "DG LUFS", "Leq(m)", "deliverables.pdf", "EBU_minus23.wav"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(unwanted))) << unwanted;
    EXPECT_EQ(test::pdf_structure(pdf).links.size(), 3u);
}

TEST_F(MeasurePdf, UsageAndWriteErrors) {
    struct Case {
        const char* what;
        QStringList args;
        int exit_code;
        const char* message;
    };
    // Exit code 2 stands for wrong usage and 4 for a report that could not be written. The clip
    // itself is good, so a code of 1 cannot hide the error under test.
    const Case cases[] = {
        {"session name without a report",
         {"--session-name", "x", files_[0]},
         2,
         "--session-name goes with --pdf"},
        {"project without a report", {"--project", "x", files_[0]}, 2, "--project goes with --pdf"},
        {"report into a missing folder",
         {"--pdf", dir_.filePath(QStringLiteral("no/such/folder/r.pdf")), files_[0]},
         4,
         "PDF report failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MeasureRun run = run_measure(QStringList{"--quiet"} + c.args, support_);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
    }
}

// One run with a custom standard in the support folder: the JSON lines, the CSV and the PDF report
// give the same values and the same verdicts for every clip (a mixed set: one too loud, one at
// another sample rate, one too short for a short-term window, channel files that pass).
TEST_F(MeasurePdf, JsonCsvAndPdfAgreeWithACustomSpec) {
    QFile specs(support_ + QStringLiteral("/delivery_specs.json"));
    ASSERT_TRUE(specs.open(QIODevice::WriteOnly));
    // The verdicts expected at the end follow from these limits: -25 to -23 LUFS, a short-term
    // maximum and 48 kHz as the sole sample rate.
    specs.write(R"({"Stream X": {"label": "Streamer X", "code": "SX", "lufs": [-25.0, -23.0], "tp_max": -1.0,
                    "max_short_term": -18.0, "sample_rates": [48000]}})");
    specs.close();
    QStringList files;
    auto stereo = [&](const char* name, double dbfs, double seconds, int rate) {
        const std::string path = dir_.filePath(QString::fromLatin1(name)).toStdString();
        test::write_audio(path, {sine_1k(dbfs, seconds, rate), sine_1k(dbfs, seconds, rate)}, rate,
                          SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        files << QString::fromStdString(path);
    };
    // Loud is 5 dB above the upper limit of -23. Quiet 44k lies inside the range at -24, so its
    // sample rate alone fails it. Short lasts 1.5 s, less than the 3 s short-term window, which
    // leaves that limit without a value to judge.
    stereo("Loud.wav", -18, 5, 48000);
    stereo("Quiet 44k.wav", -24, 5, 44100);
    stereo("Short.wav", -23, 1.5, 48000);
    // Two mono files whose names differ in the channel suffix are measured as one clip called Mix,
    // so five files give four records.
    for (const char* name : {"Mix.L.wav", "Mix.R.wav"}) {
        const std::string path = dir_.filePath(QString::fromLatin1(name)).toStdString();
        test::write_audio(path, {sine_1k(-23, 5)}, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        files << QString::fromStdString(path);
    }
    const QString csv_path = dir_.filePath(QStringLiteral("qc.csv"));
    const QString pdf_path = dir_.filePath(QStringLiteral("qc.pdf"));
    // Standards are picked here by their codes, and "sx" finds the code SX despite its case. The
    // "--" ends the options before the file names.
    const MeasureRun run = run_measure(QStringList{"--quiet", "--json", "--standards", "EBU,sx", "--csv", csv_path,
                                                   "--pdf", pdf_path, "--session-name", "QC", "--"} +
                                           files,
                                       support_);
    // Failed verdicts do not change the exit code: each clip could be measured, so the run counts
    // as a success.
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();

    // Keyed by clip name so that CSV rows can be matched without relying on the order of the JSON
    // lines. Two records with one name would collapse and miss the count of 4.
    std::map<std::string, nlohmann::json> records;
    for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts)) {
        const nlohmann::json j = nlohmann::json::parse(line.toStdString());
        records[j["name"].get<std::string>()] = j;
    }
    ASSERT_EQ(records.size(), 4u);
    QFile csv_file(csv_path);
    ASSERT_TRUE(csv_file.open(QIODevice::ReadOnly));
    const auto csv = test::read_csv(csv_file.readAll().toStdString());
    // Five rows are the header and the four clips.
    ASSERT_TRUE(csv && csv->size() == 5u);
    const test::CsvRecord& header = csv->front();
    auto column = [&](const std::string& name) {
        const auto it = std::find(header.begin(), header.end(), name);
        EXPECT_NE(it, header.end()) << name;
        return std::size_t(it - header.begin());
    };
    const QString pdf = test::pdf_text(pdf_path).simplified();
    // Formats a JSON number as the CSV does, with two decimals, so -23 becomes "-23.00". A null,
    // such as the short-term maximum of Short, becomes an empty cell.
    auto two = [](const nlohmann::json& v) {
        return v.is_null() ? std::string() : QString::number(v.get<double>(), 'f', 2).toStdString();
    };
    std::map<std::string, std::string> sx_outcomes;
    for (std::size_t row = 1; row < csv->size(); ++row) {
        const test::CsvRecord& cells = (*csv)[row];
        const std::string name = cells[column("name")];
        SCOPED_TRACE(name);
        // Has to come before the lookup below, since operator[] on the map would insert an empty
        // record for an unknown name.
        ASSERT_TRUE(records.contains(name));
        const nlohmann::json& j = records[name];
        for (const char* key : {"lufs", "true_peak", "max_momentary", "max_short_term"})
            EXPECT_EQ(cells[column(key)], two(j[key])) << key;
        // The JSON verdicts are keyed by the standard's full name, the CSV columns by its code.
        for (const auto& [key, code] : {std::pair{"EBU R128", "EBU"}, std::pair{"Stream X", "SX"}}) {
            const nlohmann::json& verdict = j["verdicts"][key];
            EXPECT_EQ(cells[column(code)], verdict["outcome"]) << code;
            EXPECT_EQ(cells[column(std::string(code) + "_gain_db")], two(verdict["gain_db"])) << code;
            // The report says why a clip fails or cannot be judged, as the JSON does.
            const std::string reason = verdict["reason"];
            // An undetermined reason is looked for together with its code, a failure's reason on
            // its own.
            if (verdict["outcome"] == "undetermined")
                EXPECT_TRUE(pdf.contains(QString::fromStdString(std::string(code) + ": undetermined, " + reason)))
                    << reason;
            else if (verdict["outcome"] == "fail")
                EXPECT_TRUE(pdf.contains(QString::fromStdString(reason))) << reason;
        }
        sx_outcomes[name] = j["verdicts"]["Stream X"]["outcome"];
        // The PDF rounds to one decimal where the CSV has two. Even Short has this value, as 1.5 s
        // is longer than the 400 ms momentary window.
        EXPECT_TRUE(pdf.contains(QStringLiteral("Max momentary: %1 LUFS")
                                     .arg(QString::number(j["max_momentary"].get<double>(), 'f', 1))));
    }
    // The custom standard judged each clip as built: too loud, wrong rate, no short-term window, pass.
    EXPECT_EQ(sx_outcomes, (std::map<std::string, std::string>{{"Loud", "fail"},
                                                               {"Quiet 44k", "fail"},
                                                               {"Short", "undetermined"},
                                                               {"Mix", "pass"}}));
    EXPECT_EQ(records["Quiet 44k"]["verdicts"]["Stream X"]["reason"], "sample rate 44100 Hz, not 48000 Hz");
    EXPECT_TRUE(pdf.contains(QStringLiteral("SX = Streamer X:"))) << "the legend names the custom standard";
}

}  // namespace
}  // namespace velmor
