// velmor-measure --pdf: the report written for the clips the program measured, on EBU Tech 3341
// style test signals (1 kHz stereo sines at -23 and -33 dBFS), with the report settings of the
// support folder, and its usage and write errors.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "audio_fixture.h"
#include "pdf_probe.h"

namespace velmor {
namespace {

std::vector<float> sine_1k(double dbfs, double seconds) {
    const double amp = std::pow(10.0, dbfs / 20.0);
    std::vector<float> s(std::size_t(seconds * 48000));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = float(amp * std::sin(2 * M_PI * 1000.0 * double(i) / 48000.0));
    return s;
}

struct MeasureRun {
    int exit_code;
    QString err;
};

MeasureRun run_measure(const QStringList& args, const QString& support_dir) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMOR_SUPPORT_DIR"), support_dir);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELMOR_MEASURE), args);
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "still running after a minute";
        p.kill();
        p.waitForFinished();
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

class MeasurePdf : public ::testing::Test {
protected:
    void SetUp() override {
        const auto tone = [&](const char* name, double dbfs) {
            const std::string path = dir_.filePath(QString::fromLatin1(name)).toStdString();
            test::write_audio(path, {sine_1k(dbfs, 20), sine_1k(dbfs, 20)}, 48000,
                              SF_FORMAT_WAV | SF_FORMAT_PCM_24);
            return QString::fromStdString(path);
        };
        files_ << tone("EBU_minus23.wav", -23) << tone("EBU_minus33.wav", -33);
        QFile broken(dir_.filePath(QStringLiteral("Broken.wav")));
        broken.open(QIODevice::WriteOnly);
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
    settings.close();

    const QString pdf = dir_.filePath(QStringLiteral("deliverables.pdf"));
    const MeasureRun run =
        run_measure(QStringList{"--quiet", "--standards", "EBU R128", "--pdf", pdf, "--session-name",
                                "Reel 1 deliverables", "--project", " Harbour Lights "} +
                        files_,
                    support_);
    EXPECT_EQ(run.exit_code, 1) << "one clip could not be measured: " << run.err.toStdString();
    const test::QpdfCheck check = test::qpdf_check(pdf);
    EXPECT_EQ(check.exit_code, 0) << check.output.toStdString();
    const QString text = test::pdf_text(pdf).simplified();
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

}  // namespace
}  // namespace velmor
