// The texts of a loudness record's values: a silent channel's peak and the sample formats,
// floating point included.
#include "velmor/loudness/result_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmor {
namespace {

TEST(ResultText, PeakText) {
    struct Case {
        double db;
        const char* text;
    };
    const Case cases[] = {
        {-3.04, "-3.0"},
        {0.0, "0.0"},
        {0.26, "0.3"},
        {-199.94, "-199.9"},
        {SILENT_PEAK_DB, "\u2212inf"},  // a silent channel sits at the measurement's floor
        {-250.0, "\u2212inf"},
        {-std::numeric_limits<double>::infinity(), "\u2212inf"},
        {std::nan(""), "—"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.db);
        EXPECT_EQ(peak_text(c.db), c.text);
    }
}

TEST(ResultText, SampleFormatText) {
    struct Case {
        int bit_depth;
        const char* encoding;
        const char* table;  // width unit "b"
        const char* pdf;    // width unit "bit"
    };
    const Case cases[] = {
        {24, "PCM_24", "24b", "24bit"},
        {16, "PCM_16", "16b", "16bit"},
        {8, "PCM_U8", "8b", "8bit"},
        {24, "", "24b", "24bit"},  // a width alone is enough
        {0, "FLOAT", "32-bit float", "32-bit float"},
        {0, "DOUBLE", "64-bit float", "64-bit float"},
        {0, "ULAW", "ULAW", "ULAW"},
        {0, "", "?b", "?bit"},  // nothing known
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        LoudnessResult r;
        r.bit_depth = c.bit_depth;
        r.encoding = c.encoding;
        EXPECT_EQ(sample_format_text(r, "b"), c.table);
        EXPECT_EQ(sample_format_text(r, "bit"), c.pdf);
    }
}

}  // namespace
}  // namespace velmor
