// Start timecodes: integer frame rate for counting, exact rate for the clip's offset, halves to
// the even neighbour, unreadable session starts as zero, no wrap at 24 hours.
#include "velmor/loudness/timecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace velmor {
namespace {

TEST(Timecode, SamplesToTimecode) {
    struct Case {
        const char* what;
        std::int64_t samples;
        int rate;
        double fps;
        const char* start;
        const char* expected;
    };
    // At 23.976 fps one minute is 60 * 23.976 = 1438.56 frames, rounded to 1439; counted at 24
    // that is 59 seconds and 23 frames. 47000 samples at 59.94 fps are 58.69 frames, hence frame
    // 59 of 60. The two bounded positions stop at 10^12 seconds at 1000 fps, or 10^15 frames
    // either way. In the negative one just the hours carry the sign: -277777778 hours plus 13
    // minutes 20 seconds is -10^12 seconds.
    const Case cases[] = {
        {"one hour from 01:00:00:00", 48000LL * 3600, 48000, 24.0, "01:00:00:00", "02:00:00:00"},
        {"drop-frame start kept, ';' read as ':'", 0, 48000, 29.97002997002997, "00:59:59;29", "00:59:59:29"},
        {"1000 samples at 24 fps: 0.5 frame -> 0", 1000, 48000, 24.0, "00:00:00:00", "00:00:00:00"},
        {"3000 samples at 24 fps: 1.5 frames -> 2", 3000, 48000, 24.0, "00:00:00:00", "00:00:00:02"},
        {"one minute at 23.976 from 01:00:00:00", 48000LL * 60, 48000, 23.976023976023978, "01:00:00:00",
         "01:00:59:23"},
        {"unreadable start counts as zero", 48000, 48000, 25.0, "garbage", "00:00:01:00"},
        {"three fields are unreadable", 48000, 48000, 25.0, "01:00:00", "00:00:01:00"},
        {"fields with blanks and a fifth part", 0, 48000, 25.0, " 01: 02:03:04:99", "01:02:03:04"},
        {"30 hours do not wrap", 48000LL * 3600 * 30, 48000, 25.0, "00:00:00:00", "30:00:00:00"},
        {"fps below 1 counts at 24", 0, 48000, 0.4, "00:00:10:00", "00:00:10:00"},
        {"59.94 counts at 60", 47000, 48000, 59.94005994005994, "00:00:00:00", "00:00:00:59"},
        {"44.1 kHz", 44100 * 2, 44100, 25.0, "10:00:00:00", "10:00:02:00"},
        // Rates and starts a damaged header can carry: defined results, no overflowing casts.
        {"fps above 1000 counts at 24", 48000, 48000, 1e300, "00:00:00:00", "00:00:01:00"},
        {"fps of 1001 counts at 24", 48000, 48000, 1001.0, "00:00:00:00", "00:00:01:00"},
        {"negative fps counts at 24", 48000, 48000, -1e300, "00:00:00:00", "00:00:01:00"},
        {"NaN fps counts at 24", 48000, 48000, std::nan(""), "00:00:00:00", "00:00:01:00"},
        {"fps of 1000 is taken", 48, 48000, 1000.0, "00:00:00:00", "00:00:00:01"},
        {"start too far out for 64 bits counts as zero", 0, 48000, 25.0, "999999999999:59:59:99",
         "00:00:00:00"},
        {"no sample rate: no offset", 123456, 0, 25.0, "01:00:00:00", "01:00:00:00"},
        {"largest position at 1 Hz and 1000 fps is bounded", INT64_MAX, 1, 1000.0, "00:00:00:00",
         "277777777:46:40:00"},
        {"most negative position is bounded", INT64_MIN, 1, 1000.0, "00:00:00:00", "-277777778:13:20:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The text is compared whole, so the two-digit padding, the ':' before the frames and
        // hours wider than two digits are checked too.
        EXPECT_EQ(_samples_to_tc(c.samples, c.rate, c.fps, c.start), c.expected);
    }
    // Without a start argument the count begins at zero: 48000 samples at 48 kHz are exactly one
    // second.
    EXPECT_EQ(_samples_to_tc(48000, 48000, 24.0), "00:00:01:00");
}

}  // namespace
}  // namespace velmor
