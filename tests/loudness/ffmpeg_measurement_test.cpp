// The ffmpeg measurement on generated EBU test signals (EBU Tech 3341 / 3342 cases), on channel
// files joined into one stream, and its failure messages; plus stopping a running child.
#include "velmor/loudness/ffmpeg_measurement.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <cmath>
#include <complex>
#include <thread>

#include "common/error.h"
#include "file_bytes.h"
#include "test_audio.h"

namespace velmor {
namespace {

using test::db_to_amplitude;
using test::sine;
using test::write_audio;

std::vector<float> concat(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Only velmor's Error is turned into text. Any other exception escapes, and in the measuring
// thread of the last test that would end the whole program. The fallback text lets a case that
// wrongly succeeds show up as a readable mismatch.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

class FfmpegMeasurementTest : public ::testing::Test {
protected:
    // A stand-in for ffmpeg: a shell script with one command line.
    std::string write_script(const std::string& name, const QByteArray& command) {
        const QString path = QString::fromStdString(dir.path(name));
        test::write_bytes(path, "#!/bin/sh\n" + command + "\n");
        // The execute bit is what lets the system start the file by its path, so this step must
        // come after the file exists.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path.toStdString();
    }

    // gtest builds a new fixture object for each test, so tests can reuse file names without
    // seeing each other's files.
    test::AudioDir dir;
};

TEST_F(FfmpegMeasurementTest, EbuConformanceSignals) {
    // A sine's mean square is half its squared peak, so two equal channels add up to 10^-2.3, and
    // the K-weighting at 1 kHz cancels the -0.691 offset: -23 LUFS. One channel alone has half
    // that power, hence the -26.0 of the mono case.
    const auto s23 = sine(1000, db_to_amplitude(-23), 20);
    const auto s33 = sine(1000, db_to_amplitude(-33), 20);
    const auto s20 = sine(1000, db_to_amplitude(-20), 20);
    const auto s30 = sine(1000, db_to_amplitude(-30), 20);
    const auto s15 = sine(1000, db_to_amplitude(-15), 20);
    // Over the whole 80 s the mean is about -24.2 LUFS, which puts the relative gate 10 LU lower
    // at -34.2. The -36 parts fall below it and drop out, leaving -23.0. A measurement without the
    // relative gate would miss by 1.2 LU.
    const auto ramp = concat({sine(1000, db_to_amplitude(-36), 10), sine(1000, db_to_amplitude(-23), 60),
                              sine(1000, db_to_amplitude(-36), 10)});
    // Both halves last equally long, so the low percentile of the short-term levels falls in the
    // quiet half and the high one in the loud half. The range is then the step between them.
    const auto lra10 = concat({s20, s30});
    const auto lra5 = concat({s20, s15});
    struct Case {
        const char* what;
        std::vector<std::vector<float>> channels;
        double lufs, lufs_tol, lra, lra_tol;
    };
    // Tolerances: EBU Tech 3341 +-0.1 LU for integrated loudness, Tech 3342 +-1 LU for the range.
    const Case cases[] = {
        {"3341 case 1: stereo -23 dBFS", {s23, s23}, -23.0, 0.1, 0.0, 1.0},
        {"3341 case 2: stereo -33 dBFS", {s33, s33}, -33.0, 0.1, 0.0, 1.0},
        {"3341 case 3: gating of -36 dBFS parts", {ramp, ramp}, -23.0, 0.1, NAN, 0},
        {"3342 case 1: -20 then -30 dBFS", {lra10, lra10}, NAN, 0, 10.0, 1.0},
        {"3342 case 2: -20 then -15 dBFS", {lra5, lra5}, NAN, 0, 5.0, 1.0},
        {"mono -23 dBFS reads 3 dB lower", {s23}, -26.0, 0.1, 0.0, 1.0},
    };
    // Each case overwrites the same file, which works because the measurement has returned before
    // the next write. NAN as an expected value means that the figure is not checked for that case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path("signal.wav");
        write_audio(path, c.channels, test::kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        const EbuR128Measurement m = measure_ebur128({path}, nullptr);
        if (!std::isnan(c.lufs)) {
            EXPECT_NEAR(m.lufs, c.lufs, c.lufs_tol);
        }
        if (!std::isnan(c.lra)) {
            EXPECT_NEAR(m.lra, c.lra, c.lra_tol);
        }
        EXPECT_FALSE(m.st_data.empty());
    }
}

// Mean power gain of the BS.1770 K-weighting over 0 .. fs/2 at 48 kHz: what it does to white noise.
double k_weighting_white_noise_gain() {
    // Each row is one second-order stage, numerator in b and denominator in a: the high shelf
    // first, then the high-pass, whose numerator sums to zero and so blocks 0 Hz.
    const double b[2][3] = {{1.53512485958697, -2.69169618940638, 1.19839281085285}, {1.0, -2.0, 1.0}};
    const double a[2][3] = {{1.0, -1.69065929318241, 0.73248077421585},
                            {1.0, -1.99004745483398, 0.99007225036621}};
    const int n = 200000;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        // The midpoint of each of the n slices of 0 .. pi, so neither end of the band is sampled
        // itself.
        const double w = M_PI * (i + 0.5) / n;
        const std::complex<double> z = std::polar(1.0, -w);
        std::complex<double> h = 1.0;
        for (int s = 0; s < 2; ++s)
            h *= (b[s][0] + b[s][1] * z + b[s][2] * z * z) / (a[s][0] + a[s][1] * z + a[s][2] * z * z);
        // std::norm is the squared magnitude, a power gain. White noise has equal power at all
        // frequencies, so the plain mean is its overall gain.
        sum += std::norm(h);
    }
    return sum / n;
}

TEST_F(FfmpegMeasurementTest, WhiteNoiseOfKnownLevel) {
    // Uncorrelated white noise at -20 dBFS RMS in both channels: -0.691 + 10 log10(2 x 0.01 x gain).
    const std::string path = dir.path("noise.wav");
    write_audio(path, {test::white_noise(0.1, 20, 1), test::white_noise(0.1, 20, 2)});
    const double expected = -0.691 + 10 * std::log10(2 * 0.01 * k_weighting_white_noise_gain());
    const EbuR128Measurement m = measure_ebur128({path}, nullptr);
    EXPECT_NEAR(m.lufs, expected, 0.1);
    EXPECT_NEAR(m.lra, 0.0, 1.0);
}

TEST_F(FfmpegMeasurementTest, ShortTermSeriesOfASteadyTone) {
    const std::string path = dir.path("tone.wav");
    const auto s23 = sine(1000, db_to_amplitude(-23), 10);
    write_audio(path, {s23, s23});
    const EbuR128Measurement m = measure_ebur128({path}, nullptr);
    // An assertion that stops the test, because back() below needs a non-empty series.
    ASSERT_GE(m.st_data.size(), 90u);  // one value per 100 ms
    // Each entry pairs a time in seconds with a loudness. The last one may lie one 100 ms step off
    // the end of the clip.
    EXPECT_NEAR(m.st_data.back().first, 10.0, 0.11);
    EXPECT_NEAR(m.st_data.back().second, -23.0, 0.1);
    for (std::size_t i = 1; i < m.st_data.size(); ++i) EXPECT_GT(m.st_data[i].first, m.st_data[i - 1].first);
}

TEST_F(FfmpegMeasurementTest, ChannelFilesAreJoinedWithTheirLayout) {
    // EBU Tech 3341 case 6 (5.0: L, R -28, C -24, Ls, Rs -30 dBFS) as six channel files with a
    // silent LFE: -23.0 LUFS only when the surrounds carry their +1.5 dB weight.
    struct Ch {
        const char* suffix;
        double db;
    };
    // The list is in name order, not speaker order, so the channel roles have to come from the
    // suffixes. Without the surround weight the sum would read about -23.4, outside the tolerance.
    const Ch layout[] = {{"C", -24}, {"L", -28}, {"LFE", -200}, {"Ls", -30}, {"R", -28}, {"Rs", -30}};
    std::vector<std::string> paths;
    for (const Ch& ch : layout) {
        paths.push_back(dir.path(std::string("Mix.") + ch.suffix + ".wav"));
        // Levels below -100 dB stand for true digital silence, so the LFE file holds zeros rather
        // than a very faint tone.
        write_audio(paths.back(), {sine(1000, ch.db < -100 ? 0.0 : db_to_amplitude(ch.db), 20)});
    }
    const EbuR128Measurement m51 = measure_ebur128(paths, nullptr);
    EXPECT_NEAR(m51.lufs, -23.0, 0.1);

    const auto s23 = sine(1000, db_to_amplitude(-23), 20);
    write_audio(dir.path("St.L.wav"), {s23});
    write_audio(dir.path("St.R.wav"), {s23});
    const EbuR128Measurement stereo = measure_ebur128({dir.path("St.L.wav"), dir.path("St.R.wav")}, nullptr);
    EXPECT_NEAR(stereo.lufs, -23.0, 0.1);
}

TEST_F(FfmpegMeasurementTest, FailureMessages) {
    const std::string good = dir.path("Good.L.wav");
    write_audio(good, {sine(1000, 0.1, 1)});
    const std::string garbage = dir.path("garbage.wav");
    test::write_bytes(QString::fromStdString(garbage), QByteArray(4096, 'x'));
    const std::string script = write_script("dies-by-signal.sh", "kill -9 $$");

    // Two of the three files are missing. The message names the first of them, without its
    // directory.
    EXPECT_EQ(error_of([&] {
                  measure_ebur128({good, dir.path("Gone.R.wav"), dir.path("Lost.wav")}, nullptr);
              }),
              "Audio file not found on disk: Gone.R.wav");
    const std::string bad = error_of([&] { measure_ebur128({garbage}, nullptr); });
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(bad.rfind("ffmpeg produced no measurement (exit 1). Output: ", 0), 0u) << bad;
    EXPECT_NE(bad.find("Invalid data found when processing input"), std::string::npos) << bad;
    // The limit covers the whole message including the 49 characters before the output, so a long
    // ffmpeg log has to be cut.
    EXPECT_LE(QString::fromStdString(bad).size(), 300 + 60);

    EXPECT_EQ(error_of([&] {
                  FfmpegMeasurement m({good}, nullptr, QString::fromStdString(script));
                  m.result();
              }),
              "ffmpeg produced no measurement (exit -9). Output: (no output)");

    // The reason inside the parentheses comes from the system, so only the text around it is
    // compared.
    const std::string no_start = error_of([&] {
        FfmpegMeasurement m({good}, nullptr, QStringLiteral("/nonexistent/ffmpeg"));
        m.result();
    });
    EXPECT_EQ(no_start.rfind("ffmpeg failed to start (", 0), 0u) << no_start;
    EXPECT_NE(no_start.find("). ffmpeg path: '/nonexistent/ffmpeg'"), std::string::npos) << no_start;
}

TEST_F(FfmpegMeasurementTest, KillAllStopsARunningChildFromAnotherThread) {
    // exec makes sleep take over the shell's process. Otherwise killing the shell would leave
    // sleep running as a separate process.
    const std::string script = write_script("slow-ffmpeg.sh", "exec sleep 30");
    test::write_audio(dir.path("x.wav"), {std::vector<float>(480, 0.1f)});
    std::atomic<bool> cancelled{false};
    ProcessRegistry registry(&cancelled);
    QElapsedTimer timer;
    timer.start();
    std::string message;
    std::thread measuring([&] {
        message = error_of([&] {
            FfmpegMeasurement m({dir.path("x.wav")}, &registry, QString::fromStdString(script));
            m.result();
        });
    });
    while (registry.running() == 0 && timer.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(registry.running(), 1u);
    // The flag goes up before the kill, so a child registering between the two steps already finds
    // the cancel set.
    cancelled = true;
    registry.kill_all();
    // The join also makes message readable here, since the other thread writes it without a lock.
    measuring.join();
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(registry.running(), 0u);
    EXPECT_EQ(message.rfind("ffmpeg produced no measurement (exit -9)", 0), 0u) << message;

    // A child that registers after the cancel is stopped at once rather than left to finish.
    timer.restart();
    // The flag is still set and kill_all is not called again, so the registration itself has to
    // stop this child. Any error text will do.
    EXPECT_NE(error_of([&] {
                  FfmpegMeasurement m({dir.path("x.wav")}, &registry, QString::fromStdString(script));
                  m.result();
              }),
              "(no error)");
    EXPECT_LT(timer.elapsed(), 3000);
}

}  // namespace
}  // namespace velmor
