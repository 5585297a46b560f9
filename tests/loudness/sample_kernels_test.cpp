// The vectorised sample loops give what plain float comparisons give, including on the values a
// bit-pattern trick could get wrong: NaN, infinities, signed zeros, denormals, full scale.
#include "velmor/loudness/sample_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace velmor {
namespace {

// Each case first runs through a plain scalar loop that builds the reference values, then through
// the kernels, and the two are compared with exact equality. The results are picked or counted
// rather than computed by rounding sums, so no tolerance is needed.
TEST(SampleKernels, AgreeWithPlainComparisons) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min();
    std::mt19937 gen(9);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    // 1001 is 62 * 16 + 9, so a loop that works in groups of 4, 8 or 16 samples has a remainder to
    // handle as well.
    std::vector<float> random(1001);
    for (float& v : random) v = noise(gen);
    struct Case {
        const char* what;
        std::vector<float> x;
    };
    const Case cases[] = {
        {"noise", random},
        {"full scale both ways", {0.5f, -1.0f, 1.0f, 0.999999f, -0.25f}},
        {"NaN in the middle and first", {nan, 0.5f, -0.75f, nan, 0.1f}},
        {"infinities", {0.1f, -inf, 0.2f, inf, 3.0f}},
        {"signed zeros and denormals", {-0.0f, 0.0f, denormal, -denormal, -0.0f}},
        {"all negative", {-0.5f, -0.25f, -2.0f}},
        {"NaN only", {nan, nan}},
        {"one sample", {-0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start values lose to the first real sample. abs_ref starts below zero so that a
        // sample of 0.0 still counts as found, at index 0; it stays at -1 when the input holds
        // nothing but NaN.
        float peak_ref = 0.0f, lo_ref = inf, hi_ref = -inf, abs_ref = -1.0f;
        std::int64_t clips_ref = 0;
        std::size_t first_ref = 0;
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            const float a = std::fabs(c.x[i]);
            // The order of the arguments matters: std::max returns its first one when the
            // comparison is false, so a NaN in `a` leaves peak_ref as it was. The swapped form
            // would let the NaN through.
            peak_ref = std::max(peak_ref, a);
            clips_ref += a >= 1.0f;
            if (!std::isnan(c.x[i])) {
                lo_ref = std::min(lo_ref, c.x[i]);
                hi_ref = std::max(hi_ref, c.x[i]);
            }
            // Strictly greater keeps the first of several equal magnitudes: for 0.5, -1.0, 1.0 the
            // index is 1, not 2. A NaN compares false and is passed over.
            if (a > abs_ref) {
                abs_ref = a;
                first_ref = i;
            }
        }
        float peak = 0.0f, lo = inf, hi = -inf;
        std::int64_t clips = 0;
        kernels::peak_and_clips(c.x.data(), c.x.size(), peak, clips);
        kernels::min_max(c.x.data(), c.x.size(), lo, hi);
        std::size_t first = 99;
        const float abs_peak = kernels::abs_max(c.x.data(), c.x.size(), first);
        EXPECT_EQ(peak, peak_ref);
        EXPECT_EQ(clips, clips_ref);
        EXPECT_EQ(lo, lo_ref);
        EXPECT_EQ(hi, hi_ref);
        // With NaN only there is no reference magnitude or index, so these two checks are skipped.
        // The overload without an index must still return the same value, and that value cannot be
        // NaN, since NaN never equals itself.
        if (abs_ref >= 0.0f) {
            EXPECT_EQ(abs_peak, abs_ref);
            EXPECT_EQ(first, first_ref);
        }
        EXPECT_EQ(kernels::abs_max(c.x.data(), c.x.size()), abs_peak);

        // Per block of 16, the last one short: the largest |x| of each, NaN left out.
        std::vector<float> blocks((c.x.size() + 15) / 16, -2.0f);
        // The blocks were filled with -2, which no magnitude can be, so a block left unwritten
        // shows up. 1001 samples give (1001 + 15) / 16 = 63 blocks, the last with 9 samples.
        kernels::abs_max_blocks(c.x.data(), c.x.size(), blocks.data());
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            // A block that holds nothing but NaN is expected to give 0, not NaN.
            float block_ref = 0.0f;
            for (std::size_t i = 16 * b; i < std::min(c.x.size(), 16 * b + 16); ++i)
                if (!std::isnan(c.x[i])) block_ref = std::max(block_ref, std::fabs(c.x[i]));
            EXPECT_EQ(blocks[b], block_ref) << "block " << b;
        }
    }
}

// Exact equality on the means holds the kernels to single-precision sums taken in channel order
// and then divided; adding in another order can round differently.
TEST(SampleKernels, Mixes) {
    const std::vector<float> interleaved = {0.1f, 0.2f, 0.3f, -1.0f, 1.0f, 0.5f};
    std::vector<float> out(2);
    // Two frames of three channels: out[0] comes from the first three values and out[1] from the
    // last three.
    kernels::mix_interleaved(interleaved.data(), 2, 3, out.data());
    EXPECT_EQ(out[0], (0.1f + 0.2f + 0.3f) / 3.0f);
    EXPECT_EQ(out[1], (-1.0f + 1.0f + 0.5f) / 3.0f);
    const std::vector<float> a = {0.1f, -0.5f}, b = {0.3f, 0.25f};
    const float* inputs[] = {a.data(), b.data()};
    kernels::mix_planar(inputs, 2, 2, out.data());
    EXPECT_EQ(out[0], (0.1f + 0.3f) / 2.0f);
    EXPECT_EQ(out[1], (-0.5f + 0.25f) / 2.0f);
}

}  // namespace
}  // namespace velmor
