// Dialog-gated loudness against the scripted detection double (its decisions follow the signal's
// energy, or a script): the outcomes and texts of the edge cases, files and their channel roles,
// and the streaming meter against the whole-array reference however the samples are cut.
#include "di_loudness/dialog_gated.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <complex>
#include <limits>
#include <random>

#include "di_loudness/k_weighting.h"
#include "reference_dialog_gated.h"
#include "temp_env.h"
#include "test_audio.h"

namespace velmor {
namespace {

using test::kRate;

// Every test in this program talks to the scripted double, never to the real stand-in.
const test::ScopedEnv resources_env("VELMOR_RESOURCES", SCRIPTED_RESOURCES);

constexpr std::size_t kBlock = 19200;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// |H|^2 of the K-weighting at `hz`, from the two sections' transfer functions.
double k_gain_squared(double hz) {
    // The angle is negative because this stands for a delay of one sample. Multiplying a
    // coefficient by z delays it once and by z * z twice, which matches how the biquad uses its b
    // and a terms.
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * hz / kRate);  // z^-1
    auto section = [&](const Biquad& s) {
        return (s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z);
    };
    // The two sections run in series, so their responses multiply. std::norm returns the squared
    // magnitude, which is the gain on power that k_power_sine needs.
    return std::norm(section(K_WEIGHTING_SHELF) * section(K_WEIGHTING_HIGH_PASS));
}

// A 1 kHz sine whose steady K-weighted mean square is `power`.
std::vector<float> k_power_sine(std::size_t frames, double power) {
    // A sine of amplitude A has mean square A^2 / 2, and the filter multiplies that by |H|^2;
    // solving for A gives the root. The power holds once the filter has settled, so the first
    // block is slightly off. Tests either compare with the reference or allow a wider tolerance.
    return test::sine(frames, 1000.0, std::sqrt(2.0 * power / k_gain_squared(1000.0)));
}

std::vector<float> concat(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<float> negated(std::vector<float> x) {
    for (float& v : x) v = -v;
    return x;
}

std::vector<float> zeros(std::size_t n) { return std::vector<float>(n, 0.0f); }

// NaN is the "no result" value and equals nothing, not even itself, so it needs its own branch;
// EXPECT_NEAR would fail on it even where NaN is expected.
void expect_result(const DialogGatedResult& got, double lufs, const std::string& description,
                   double tolerance) {
    EXPECT_EQ(got.description, description);
    if (std::isnan(lufs))
        EXPECT_TRUE(std::isnan(got.lufs)) << got.lufs;
    else
        EXPECT_NEAR(got.lufs, lufs, tolerance);
}

TEST(KWeighting, ReadsBs1770ReferenceLevelOfA997HzSine) {
    // BS.1770: a 0 dBFS 997 Hz sine in one channel reads -3.01 LUFS.
    const std::vector<double> k = _k_weight(test::sine(10 * kRate, 997.0, 1.0));
    double sum = 0.0;
    // The first second is skipped so that the filter's start-up does not enter the mean; nine of
    // the ten seconds are averaged. A full-scale sine has power 0.5, or -3.01 dB, and the filter's
    // gain near 1 kHz cancels the -0.691.
    for (std::size_t n = kRate; n < k.size(); ++n) sum += k[n] * k[n];
    EXPECT_NEAR(-0.691 + 10.0 * std::log10(sum / double(k.size() - kRate)), -3.01, 0.01);
}

TEST(KWeighting, StreamingFilterCarriesItsStateAcrossCalls) {
    const std::vector<float> x = test::pink_noise(50000, 0.2, 3);
    const std::vector<double> whole = _k_weight(x);
    double whole_sum = 0.0;
    for (double v : whole) whole_sum += v * v;
    KWeighting k;
    double sum = 0.0;
    // The pieces grow as 1, 4, 13, 40 and so on, so the cuts fall at irregular places. `begin`
    // advances by the old size before `size` grows, so no sample is skipped or repeated.
    for (std::size_t begin = 0, size = 1; begin < x.size(); begin += size, size = size * 3 + 1)
        k.accumulate_squares(x.data() + begin, std::min(size, x.size() - begin), sum);
    // Exact equality is intended. Adding straight into `sum` keeps the same order of additions as
    // the whole-array loop; a subtotal for each call would round differently and fail here.
    EXPECT_EQ(sum, whole_sum);
}

TEST(ChannelSuffix, FileNamesGiveRolesOnlyFromTheTable) {
    // The role is the last dotted part before the extension and must match the table in case too,
    // so "Lfe" and "l" give none. An underscore does not separate it, and in "Dia.L" the L is
    // itself the extension.
    struct Case {
        const char* name;
        std::optional<std::string> role;
    } cases[] = {
        {"Scene12.C.wav", "C"},         {"Mix.Ls.wav", "Ls"},         {"Mix.LFE.wav", "LFE"},
        {"/media/a.b/Dia.R.wav", "R"},  {"Print.A.B.Rts.aif", "Rts"}, {"Take_L.wav", std::nullopt},
        {"Take.Lfe.wav", std::nullopt}, {"Dia.wav", std::nullopt},    {"Dia.L", std::nullopt},
        {"Dia.l.wav", std::nullopt},    {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_parse_channel_suffix(c.name), c.role);
    }
}

TEST(DialogGatedMeasure, EdgeCases) {
    const std::vector<float> tone = k_power_sine(kBlock, 0.25);
    // Sample 19200 falls after exactly 400 cycles of 1 kHz, where the sine is zero. It is set to
    // 0.9 so that the second block, which consists of this sample alone, has energy to measure.
    std::vector<float> unit_19201 = k_power_sine(kBlock + 1, 1.0);
    unit_19201.back() = 0.9f;  // the 1 kHz sine crosses zero there
    const std::vector<double> k19201 = _k_weight(unit_19201);
    const std::vector<double> p19201 = test::reference_block_powers({{"L", unit_19201, kRate}});
    // The strict default tolerance suits rows whose expected value is computed from the same
    // samples. Rows that expect a steady-state figure such as -0.691 widen it, because the
    // filter's start-up shifts the first block a little. Blocks without speech stay out of the
    // mean: in the one-of-three row the result is that of the tone block alone.
    struct Case {
        const char* name;
        std::vector<DialogChannel> channels;
        double lufs;
        std::string description;
        double tolerance = 1e-9;
    } cases[] = {
        {"a 44.1 kHz clip",
         {{"L", test::sine(44100, 1000, 0.5), 44100}},
         kNaN,
         "Sample rate 44100 Hz not supported (need 48 kHz)"},
        {"no channels", {}, kNaN, "No audio channels found"},
        {"LFE alone takes no part", {{"LFE", tone, kRate}}, kNaN, "No dialogue channels identified"},
        {"surrounds and heights are not dialogue",
         {{"Ls", tone, kRate}, {"Rs", tone, kRate}, {"Ltf", tone, kRate}},
         kNaN,
         "No dialogue channels identified"},
        {"no samples make no blocks", {{"L", {}, kRate}}, kNaN, "No speech detected in audio"},
        {"silence is no speech", {{"C", zeros(3 * kBlock), kRate}}, kNaN, "No speech detected in audio"},
        {"one speech block of three",
         {{"L", concat({tone, zeros(2 * kBlock)}), kRate}},
         -0.691 + 10 * std::log10(test::reference_block_powers({{"L", tone, kRate}})[0]),
         "DI on L | 1/3 blocks speech (33%)"},
        // The second block holds one sample: its power is that sample's squared K-weighted value.
        {"19201 samples make two blocks",
         {{"L", unit_19201, kRate}},
         -0.691 + 10 * std::log10((p19201[0] + k19201.back() * k19201.back()) / 2.0),
         "DI on L | 2/2 blocks speech (100%)"},
        {"steady unit K-weighted power",
         {{"L", k_power_sine(25 * kBlock, 1.0), kRate}},
         -0.691,
         "DI on L | 25/25 blocks speech (100%)",
         0.005},
        {"a role outside the table is a dialogue channel of weight 1",
         {{"Dialog", k_power_sine(5 * kBlock, 1.0), kRate}},
         -0.691,
         "DI on Dialog | 5/5 blocks speech (100%)",
         0.005},
        // L and R cancel in their average, so nothing is heard although each channel is loud.
        {"stereo detection runs on the L/R average",
         {{"L", tone, kRate}, {"R", negated(tone), kRate}},
         kNaN,
         "No speech detected in audio"},
        // The same pair as L and C: each channel has its own detector and any of them counts.
        {"other pairs are detected per channel",
         {{"L", concat({tone, zeros(kBlock)}), kRate}, {"C", concat({zeros(kBlock), negated(tone)}), kRate}},
         // (L's filter still rings a little into the second block)
         -0.691 + 10 * std::log10(test::reference_block_powers({{"L", tone, kRate}})[0]),
         "DI on L, C | 2/2 blocks speech (100%)",
         0.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty first argument is the list of files; the channels are passed in directly, so
        // no file is read in these cases.
        expect_result(measure_dialog_gated_lufs({}, c.channels), c.lufs, c.description, c.tolerance);
    }
}

TEST(DialogGatedMeasure, SpeechShareRoundsHalvesToEven) {
    // The tone is equally loud in all eight blocks, so the flags come from the script and not from
    // the energy.
    const std::vector<float> tone = k_power_sine(8 * kBlock, 1.0);
    // The two ties show the rule: 12.5 goes down to 12 and 37.5 goes up to 38, the even neighbour
    // each time. std::round would give 13 for the first.
    struct Case {
        const char* script;
        const char* description;
    } cases[] = {
        {"10000000", "DI on L | 1/8 blocks speech (12%)"},  // 12.5
        {"11100000", "DI on L | 3/8 blocks speech (38%)"},  // 37.5
        {"11000000", "DI on L | 2/8 blocks speech (25%)"},
        {"11111111", "DI on L | 8/8 blocks speech (100%)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Lives until the end of the loop body, so it is in place for the whole measurement below.
        const test::ScopedEnv script("VELMOR_TEST_DI_SCRIPT", c.script);
        EXPECT_EQ(measure_dialog_gated_lufs({}, std::vector<DialogChannel>{{"L", tone, kRate}}).description,
                  c.description);
    }
}

TEST(DialogGatedMeasure, SpeechBlocksWithoutEnergyAreSilentSpeechFrames) {
    // Digital silence would not be flagged by energy, so the script forces all three blocks to
    // count as speech. Their mean power is then 0, whose logarithm is minus infinity; the outcome
    // must be NaN with its own text, distinct from "No speech detected in audio".
    const test::ScopedEnv script("VELMOR_TEST_DI_SCRIPT", "111");
    expect_result(measure_dialog_gated_lufs({}, std::vector<DialogChannel>{{"C", zeros(3 * kBlock), kRate}}),
                  kNaN, "Silent speech frames", 0);
}

TEST(DialogGatedMeasure, RefusedInitIsRaisedAndReportedByItsMessage) {
    const test::ScopedEnv fail("VELMOR_TEST_DI_INIT", "fail");
    try {
        // The refusal must come from the constructor, before any samples are fed. FAIL() is
        // reached when nothing is thrown, and it leaves the test at once.
        DialogGatedMeter meter({"L", "R"}, kRate);
        FAIL() << "di_init refused, the meter must not be made";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "di_init failed");
        EXPECT_EQ(dialog_info_for_failure(e), "di_init failed");
    }
    // Outcomes that need no detector do not touch the library.
    EXPECT_EQ(DialogGatedMeter({"LFE"}, kRate).finish().description, "No dialogue channels identified");
}

// finish() may be called again and gives the same result, but it closes the meter: add_frames()
// then throws, even for a single frame.
TEST(DialogGatedMeter, MeasuresOnceAndRefusesSamplesAfterTheEnd) {
    const std::vector<float> tone = k_power_sine(2 * kBlock, 1.0);
    DialogGatedMeter meter({"C"}, kRate);
    EXPECT_TRUE(meter.needs_samples());
    // One pointer for each role, in the order the constructor was given; the count passed to
    // add_frames() is samples per channel.
    const float* channels[] = {tone.data()};
    meter.add_frames(channels, tone.size());
    const DialogGatedResult first = meter.finish();
    EXPECT_EQ(first.description, "DI on C | 2/2 blocks speech (100%)");
    EXPECT_EQ(meter.finish().lufs, first.lufs);
    EXPECT_THROW(meter.add_frames(channels, 1), Error);
    // When the outcome is already settled, here by the sample rate, the meter says so up front and
    // a caller can skip decoding the audio.
    EXPECT_FALSE(DialogGatedMeter({"L"}, 44100).needs_samples());
}

// gtest makes a new fixture object for each test, so each test gets its own directory and names
// such as "Print.wav" can be reused between tests.
class DialogGatedFiles : public ::testing::Test {
protected:
    std::string path(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }
    std::string write(const std::string& name, const std::vector<std::vector<float>>& channels,
                      int rate = kRate) {
        test::write_audio(path(name), channels, rate);
        return path(name);
    }
    QTemporaryDir dir_;
};

TEST_F(DialogGatedFiles, RolesComeFromNamesOrTheInterleaveOrder) {
    // Three whole blocks and 500 samples, so the short fourth block is what makes the texts below
    // read 4/4.
    const std::vector<float> tone = k_power_sine(3 * kBlock + 500, 0.5);
    const std::vector<float> quiet = k_power_sine(3 * kBlock + 500, 0.05);
    const std::vector<float> lfe = test::sine(3 * kBlock + 500, 50.0, 0.9);  // would dominate if it counted
    // An empty expected_as means that the file must give NaN. The six-channel row fixes the order
    // L, R, C, LFE, Ls, Rs: its loud fourth channel is missing from expected_as, and the surrounds
    // add loudness but are not named in the text. A suffix unknown to the table is ignored, so
    // "Take.Lfe.wav" is measured as plain mono, as L.
    struct Case {
        const char* name;
        std::vector<std::vector<float>> channels;
        int rate;
        std::vector<DialogChannel> expected_as;  // the channels the file must be measured as
        std::string description;
    } cases[] = {
        {"Scene12.C.wav", {tone}, kRate, {{"C", tone, kRate}}, "DI on C | 4/4 blocks speech (100%)"},
        {"Mix.LFE.wav", {tone}, kRate, {}, "No dialogue channels identified"},
        {"Take.Lfe.wav", {tone}, kRate, {{"L", tone, kRate}}, "DI on L | 4/4 blocks speech (100%)"},
        {"Dia.wav", {tone}, kRate, {{"L", tone, kRate}}, "DI on L | 4/4 blocks speech (100%)"},
        {"Stereo.wav",
         {tone, quiet},
         kRate,
         {{"L", tone, kRate}, {"R", quiet, kRate}},
         "DI on L, R | 4/4 blocks speech (100%)"},
        {"Print.wav",
         {tone, quiet, tone, lfe, quiet, tone},
         kRate,
         {{"L", tone, kRate},
          {"R", quiet, kRate},
          {"C", tone, kRate},
          {"Ls", quiet, kRate},
          {"Rs", tone, kRate}},
         "DI on L, R, C | 4/4 blocks speech (100%)"},
        // A suffix wins over the channel count: the first channel of a stereo file named as C.
        {"Dia.C.wav", {tone, lfe}, kRate, {{"C", tone, kRate}}, "DI on C | 4/4 blocks speech (100%)"},
        {"Three.wav", {tone, tone, tone}, kRate, {}, "Unknown channel layout — specify interleave order"},
        {"Mix.L.wav", {tone}, 44100, {}, "Sample rate 44100 Hz not supported (need 48 kHz)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialogGatedResult got = measure_dialog_gated_lufs({write(c.name, c.channels, c.rate)});
        EXPECT_EQ(got.description, c.description);
        if (c.expected_as.empty())
            EXPECT_TRUE(std::isnan(got.lufs));
        else
            EXPECT_NEAR(got.lufs, test::reference_dialog_gated(c.expected_as).lufs, 1e-9);
    }
}

TEST_F(DialogGatedFiles, FiveOneWeightsSurroundsAndIgnoresLfe) {
    // Four blocks of steady tones allow the result to be worked out by hand. The mean power is 0.6
    // + 0.423 = 1.023, which gives about -0.59 LUFS, and the tolerance of 0.01 takes up the
    // filter's start-up.
    const std::size_t n = 4 * kBlock;
    const std::vector<float> p1 = k_power_sine(n, 0.1), p2 = k_power_sine(n, 0.2), p3 = k_power_sine(n, 0.3);
    const std::vector<float> lfe = test::sine(n, 40.0, 0.9);
    const std::string file = write("Print.wav", {p1, p2, p3, lfe, p1, p2});
    // L + R + C at weight 1, Ls + Rs at 1.41, LFE nothing: 0.6 + 1.41 x 0.3 in steady state.
    EXPECT_NEAR(measure_dialog_gated_lufs({file}).lufs, -0.691 + 10 * std::log10(0.6 + 1.41 * 0.3), 0.01);
}

TEST_F(DialogGatedFiles, ChannelFilesAreCutToTheShortestChannelThatTakesPart) {
    // The right channel is the shortest that counts: 3 x 19200 + 100 samples make four blocks, the
    // last of them 100 samples long. The LFE file is a single block; if it took part, the text
    // would read 1/1.
    const std::vector<float> left = k_power_sine(5 * kBlock, 0.2);
    const std::vector<float> right = k_power_sine(3 * kBlock + 100, 0.4);
    const std::vector<float> centre = k_power_sine(4 * kBlock, 0.8);
    const std::vector<float> lfe_short = test::sine(kBlock, 40.0, 0.5);
    const std::vector<std::string> files = {write("Dia.L.wav", {left}), write("Dia.R.wav", {right}),
                                            write("Dia.C.wav", {centre}), write("Dia.LFE.wav", {lfe_short})};
    const DialogGatedResult got = measure_dialog_gated_lufs(files);
    EXPECT_EQ(got.description, "DI on L, R, C | 4/4 blocks speech (100%)");
    // The channels go in at full length, so the cut to the shortest is left to the reference as
    // well.
    const std::vector<DialogChannel> as = {{"L", left, kRate}, {"R", right, kRate}, {"C", centre, kRate}};
    EXPECT_NEAR(got.lufs, test::reference_dialog_gated(as).lufs, 1e-9);

    // Files without a role suffix count as L.
    const std::vector<std::string> unnamed = {write("Take1.wav", {left}), write("Take2.wav", {centre})};
    // Both files become L and the role may repeat. Five blocks against four are again cut to the
    // shorter, hence 4/4.
    EXPECT_EQ(measure_dialog_gated_lufs(unnamed).description, "DI on L, L | 4/4 blocks speech (100%)");
}

TEST_F(DialogGatedFiles, UnreadableFileIsRaisedWithItsPath) {
    const std::string missing = path("Gone.C.wav");
    try {
        measure_dialog_gated_lufs({missing});
        FAIL() << "a missing file must raise";
    } catch (const Error& e) {
        // The message must carry the path, so that with several files the user can tell which one
        // could not be read.
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    // An empty list is an outcome with its own text, not an error, so nothing is thrown.
    EXPECT_EQ(measure_dialog_gated_lufs({}).description, "No audio channels found");
}

// The streaming meter fed in pieces of many sizes must give the reference's result.
struct StreamCase {
    const char* name;
    std::vector<DialogChannel> channels;
    const char* latency = nullptr;  // the double's latency in frames, when not the usual 6
};

// The seed fixes the pitch, 300 to 900 Hz, and whether the signal begins with tone (even) or
// silence (odd). The standard leaves the algorithm of the distributions to the library, so the
// samples may differ between platforms; tests compare with a reference run on the same samples,
// not with stored numbers.
std::vector<float> bursts(std::size_t frames, std::uint32_t seed) {
    // Tone bursts of varying length and level over silence, so flags and powers differ per block.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> length(2000, 30000);
    std::uniform_real_distribution<double> level(0.01, 0.8);
    std::vector<float> out;
    bool on = (seed % 2) == 0;
    while (out.size() < frames) {
        // The last piece is cut to what is left, so the result has exactly `frames` samples.
        const std::size_t n = std::min(length(rng), frames - out.size());
        const std::vector<float> part = on ? test::sine(n, 300.0 + 100.0 * (seed % 7), level(rng)) : zeros(n);
        out.insert(out.end(), part.begin(), part.end());
        on = !on;
    }
    return out;
}

TEST(DialogGatedStreaming, EqualsTheWholeArrayReference) {
    // 7 x 19200 + 1234 = 135634 samples: seven whole blocks and an eighth of 1234 samples that has
    // to be decided at finish().
    const std::size_t n = 7 * kBlock + 1234;
    const StreamCase cases[] = {
        {"mono with a partial last block", {{"L", bursts(n, 1), kRate}}},
        {"stereo on the L/R average", {{"L", bursts(n, 2), kRate}, {"R", bursts(n, 3), kRate}}},
        {"5.1, any of L, R, C",
         {{"L", bursts(n, 4), kRate},
          {"R", bursts(n, 5), kRate},
          {"C", bursts(n, 6), kRate},
          {"LFE", bursts(n, 7), kRate},
          {"Ls", bursts(n, 8), kRate},
          {"Rs", bursts(n, 9), kRate}}},
        {"channels of different lengths", {{"C", bursts(n, 10), kRate}, {"L", bursts(n - 30000, 11), kRate}}},
        {"one short block: the flush decides it", {{"L", test::sine(1000, 440.0, 0.3), kRate}}},
        {"exactly whole blocks", {{"L", bursts(3 * kBlock, 12), kRate}}},
        {"a library that withholds the last decisions", {{"L", bursts(n, 13), kRate}}, "9"},
    };
    // The sizes cover all the samples at once, single samples, a size that does not divide a block
    // (19200 / 7 leaves 6), one either side of a block and an exact block. 65536 spans more than
    // three blocks, so one call has to complete several.
    const std::size_t chunk_sizes[] = {n, 1, 7, kBlock - 1, kBlock, kBlock + 1, 65536};
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Held in an optional so that the variable is set just for the row that names a latency.
        // It is set before the reference runs, so the reference and the meters work under the same
        // latency.
        std::optional<test::ScopedEnv> latency;
        if (c.latency != nullptr) latency.emplace("VELMOR_TEST_DI_LATENCY", c.latency);
        const DialogGatedResult expected = test::reference_dialog_gated(c.channels);
        // NaN here would leave nothing to compare, so the test stops rather than go through the
        // chunk sizes.
        ASSERT_FALSE(std::isnan(expected.lufs)) << expected.description;

        // add_frames() takes one count for all channels, so the cut to the shortest is made here.
        // Channels of weight 0 do not shorten it, yet their pointers advance as well, so their
        // arrays must hold at least m samples.
        std::size_t m = std::numeric_limits<std::size_t>::max();
        std::vector<std::string> roles;
        for (const DialogChannel& ch : c.channels) {
            roles.push_back(ch.role);
            if (channel_role(ch.role).weight > 0) m = std::min(m, ch.samples.size());
        }
        for (std::size_t chunk : chunk_sizes) {
            SCOPED_TRACE("pieces of " + std::to_string(chunk));
            // finish() closes a meter, so each chunk size starts with a new one.
            DialogGatedMeter meter(roles, kRate);
            for (std::size_t begin = 0; begin < m; begin += chunk) {
                std::vector<const float*> pointers;
                for (const DialogChannel& ch : c.channels) pointers.push_back(ch.samples.data() + begin);
                meter.add_frames(pointers.data(), std::min(chunk, m - begin));
            }
            const DialogGatedResult got = meter.finish();
            // Equal texts mean the same number of speech blocks whatever the cuts; the powers may
            // differ by rounding, hence the small tolerance.
            EXPECT_EQ(got.description, expected.description);
            EXPECT_NEAR(got.lufs, expected.lufs, 1e-9);
        }
    }
}

}  // namespace
}  // namespace velmor
