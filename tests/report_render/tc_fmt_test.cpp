// Timecode labels: rounding halves to even, fractional rates counting whole frames of their
// nearest integer rate, the file's time reference as origin, and positions left of zero.
#include "velmor/report/render/tc_fmt.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

TEST(TcFmt, LabelsTable) {
    struct Case {
        const char* what;
        double x;
        double origin_s;
        double fps;
        const char* want;
    };
    const Case cases[] = {
        {"start", 0.0, 0.0, 24.0, "00:00:00:00"},
        {"one and a half seconds", 1.5, 0.0, 24.0, "00:00:01:12"},
        {"one hour of time reference", 0.0, 3600.0, 24.0, "01:00:00:00"},
        {"time reference plus 1.5 s", 1.5, 3600.0, 24.0, "01:00:01:12"},
        {"left of zero counts as zero", -3.0, 0.0, 24.0, "00:00:00:00"},
        {"left of zero with an origin", -0.5, 3600.0, 24.0, "01:00:00:00"},
        {"29.97 counts 30 frames", 2.0, 0.0, 29.97002997002997, "00:00:02:00"},
        {"29.97 frame 15", 0.5, 0.0, 29.97002997002997, "00:00:00:15"},
        // 0.5 frames at 24 fps: 12.5 -> 12 (even), 13.5 -> 14 (even)
        {"half a frame rounds to even, down", 12.5 / 24.0, 0.0, 24.0, "00:00:00:12"},
        {"half a frame rounds to even, up", 13.5 / 24.0, 0.0, 24.0, "00:00:00:14"},
        {"minutes and hours", 3723.0, 0.0, 25.0, "01:02:03:00"},
        {"past a day is not wrapped", 90000.0, 0.0, 25.0, "25:00:00:00"},
        {"23.976 counts 24", 10.0, 0.0, 24000.0 / 1001.0, "00:00:10:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(_tc_fmt(c.x, TimecodeBase{c.origin_s, c.fps}), c.want);
    }
}

TEST(TcFmt, BaseFromRecordDefaults) {
    LoudnessResult r;
    r.duration = 10;
    EXPECT_EQ(timecode_base(r).origin_s, 0.0);
    EXPECT_EQ(timecode_base(r).fps, 24.0);  // a record without a frame rate

    r.bwf_time_ref = 3600ull * 48000;  // no sample rate: 48 kHz
    EXPECT_EQ(timecode_base(r).origin_s, 3600.0);
    r.sample_rate = 96000;
    EXPECT_EQ(timecode_base(r).origin_s, 1800.0);
    r.fps = 25.0;
    EXPECT_EQ(_tc_fmt(1.0, timecode_base(r)), "00:30:01:00");
}

}  // namespace
}  // namespace velmor
