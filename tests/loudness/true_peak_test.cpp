// The true-peak meter: EBU Tech 3341's inter-sample peak signals within the standard's tolerance,
// the same maximum as a whole-array double-precision reference whatever the piece sizes (so the
// skipping of quiet stretches changes nothing), and the edges of a clip.
#include "velmor/loudness/true_peak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_audio.h"
#include "true_peak_reference.h"

namespace velmor {
namespace {

using test::db_to_amplitude;
using test::sine;

double measure(const std::vector<float>& x, int rate, std::size_t piece = 32768) {
    TruePeakMeter meter(rate);
    for (std::size_t at = 0; at < x.size(); at += piece)
        meter.add(x.data() + at, std::min(piece, x.size() - at));
    return meter.peak();
}

TEST(TruePeak, InterSamplePeaksWithinTheEbuTolerance) {
    struct Case {
        const char* what;
        int rate;
        double freq, level_db, phase_deg;
        double expected_dbtp;
    };
    // Tolerance +0.2 / -0.4 dB. The sample peaks of most of these lie 1 to 3 dB below.
    const Case cases[] = {
        {"fs/4 at 0 deg", 48000, 12000, -6.0, 0.0, -6.0},
        {"fs/4 at 45 deg (samples at -9 dBFS)", 48000, 12000, -6.0, 45.0, -6.0},
        {"fs/6 at 60 deg", 48000, 8000, -6.0, 60.0, -6.0},
        {"fs/8 at 67.5 deg", 48000, 6000, -6.0, 67.5, -6.0},
        {"18 kHz (ffmpeg 5.1 reads -5.1)", 48000, 18000, -6.0, 20.0, -6.0},
        {"full scale fs/4 at 45 deg: an over the samples hide", 48000, 12000, 0.0, 45.0, 0.0},
        {"44.1 kHz, fs/4 at 45 deg", 44100, 11025, -6.0, 45.0, -6.0},
        {"96 kHz, 2x: fs/4 at 45 deg", 96000, 24000, -6.0, 45.0, -6.0},
        {"192 kHz, the samples themselves", 192000, 1000, -20.0, 0.0, -20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto x = sine(c.freq, db_to_amplitude(c.level_db), 2.0, c.rate, c.phase_deg * M_PI / 180.0);
        const double dbtp = true_peak_dbtp(measure(x, c.rate));
        EXPECT_GE(dbtp, c.expected_dbtp - 0.4);
        EXPECT_LE(dbtp, c.expected_dbtp + 0.2);
    }
    EXPECT_EQ(TruePeakMeter(48000).factor(), 4);
    EXPECT_EQ(TruePeakMeter(88200).factor(), 4);
    EXPECT_EQ(TruePeakMeter(96000).factor(), 2);
    EXPECT_EQ(TruePeakMeter(192000).factor(), 1);
}

TEST(TruePeak, StreamingEqualsTheWholeArrayReference) {
    // A loud start (most later stretches are skipped), a late loud burst (skipping must not hide
    // it), and noise whose loudest point lies between samples.
    auto early = test::pink_noise(0.3, 1.0, 7);
    for (std::size_t i = 0; i < early.size(); ++i) early[i] *= float(std::exp(-double(i) / 8000.0));
    auto late = test::white_noise(0.05, 1.0, 8);
    const auto burst = sine(15000, 0.7, 0.01, 48000, 1.0);
    std::copy(burst.begin(), burst.end(), late.begin() + 40000);
    const auto noise = test::white_noise(0.25, 0.5, 9);
    struct Signal {
        const char* what;
        const std::vector<float>* x;
    };
    const Signal inputs[] = {{"decaying", &early}, {"late burst", &late}, {"white noise", &noise}};
    for (const Signal& s : inputs) {
        for (int rate : {48000, 96000}) {
            const double reference = test::reference_true_peak({*s.x}, rate < 96000 ? 4 : 2);
            for (std::size_t piece : {1, 5, 15, 16, 17, 64, 1000, 32768}) {
                SCOPED_TRACE(std::string(s.what) + " at " + std::to_string(rate) + " Hz, pieces of " +
                             std::to_string(piece));
                EXPECT_NEAR(measure(*s.x, rate, piece), reference, reference * 2e-6);
            }
        }
    }
}

TEST(TruePeak, Edges) {
    std::vector<float> impulse(1000, 0.0f);
    impulse[500] = 0.9f;
    std::vector<float> first(1000, 0.0f);
    first[0] = -0.9f;
    auto gap = sine(1000, 0.5, 0.1);
    gap[100] = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<float> x;
        double expected;  // linear
    };
    const Case cases[] = {
        // Unity gain at 0 Hz, and no silence invented past the ends to ring against.
        {"constant", std::vector<float>(5000, 0.5f), 0.5},
        {"lone sample in the middle: the sinc's side lobes stay below it", impulse, 0.9},
        {"first sample", first, 0.9},
        {"shorter than the filter", {0.25f, -0.5f, 0.125f}, 0.5},
        {"a NaN sample is left out", gap, 0.5},
        {"silence", std::vector<float>(4800, 0.0f), 0.0},
        {"nothing", {}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(measure(c.x, 48000, 7), c.expected, 1e-5);
    }
    EXPECT_TRUE(std::isnan(true_peak_dbtp(0.0)));
    EXPECT_DOUBLE_EQ(true_peak_dbtp(0.5), 20.0 * std::log10(0.5));
}

}  // namespace
}  // namespace velmor
