// Timecode arithmetic behind the timecode export: rates, drop-frame numbering, round trips.
#include "timecode.h"

#include <gtest/gtest.h>

namespace velmor::standin {
namespace {

// Checks the arithmetic that links format text, frame rate, frame count, timecode text and sample
// position. A rate is a nominal whole number of frames per second plus two flags: pulled down,
// which slows it by 1000/1001, and drop frame, which skips timecode numbers but no frames. Text
// that cannot be read as a rate or as a timecode must give an empty result, not an exception.
TEST(TimecodeTest, ReadsRatesFromTheFormatText) {
    struct Case {
        const char* text;
        int fps;
        bool pulled_down;
        bool drop;
    };
    const Case cases[] = {
        {"24 Frame", 24, false, false},       {"25 Frame", 25, false, false},
        {"23.976 Frame", 24, true, false},    {"29.97 Frame", 30, true, false},
        {"29.97 Drop Frame", 30, true, true}, {"29.97 Non-Drop Frame", 30, true, false},
        {"59.94 Drop Frame", 60, true, true}, {"30 Frame", 30, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto rate = parse_timecode_rate(c.text);
        // ASSERT leaves the test here, so an empty result is not dereferenced below.
        ASSERT_TRUE(rate);
        EXPECT_EQ(rate->frames_per_second, c.fps);
        EXPECT_EQ(rate->pulled_down, c.pulled_down);
        EXPECT_EQ(rate->drop_frame, c.drop);
    }
    EXPECT_FALSE(parse_timecode_rate("Feet+Frames"));
    EXPECT_FALSE(parse_timecode_rate(""));
}

TEST(TimecodeTest, FramesAndTimecodeAgree) {
    const TimecodeRate fps24{24, false, false};
    const TimecodeRate df30{30, true, true};
    const TimecodeRate df60{60, true, true};
    struct Case {
        TimecodeRate rate;
        std::int64_t frames;
        const char* text;
    };
    // Nine of the first ten minutes skip two numbers, so ten minutes at 30 drop frame hold 10 *
    // 1800 - 9 * 2 = 17982 frames. At 60 the skip is four, so frame 3600 reads ;04.
    const Case cases[] = {
        {fps24, 0, "00:00:00:00"},
        {fps24, 86400, "01:00:00:00"},
        {fps24, 24 * 86400 - 1, "23:59:59:23"},
        // Drop frame skips ;00 and ;01 at each minute except every tenth.
        {df30, 1799, "00:00:59;29"},
        {df30, 1800, "00:01:00;02"},
        {df30, 17982, "00:10:00;00"},
        {df30, 17982 + 1800, "00:11:00;02"},
        {df60, 3600, "00:01:00;04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(frames_to_timecode(c.frames, c.rate), c.text);
        EXPECT_EQ(timecode_to_frames(c.text, c.rate), c.frames);
    }
    // Wraps at 24 hours.
    EXPECT_EQ(frames_to_timecode(24 * 86400 + 5, fps24), "00:00:00:05");
}

TEST(TimecodeTest, RejectsMalformedTimecode) {
    const TimecodeRate fps25{25, false, false};
    // At 25 fps frames run from 00 to 24, so :25 is out of range, as is hour 24. The trailing
    // blank shows that the whole text has to match.
    for (const char* text :
         {"", "01:00:00", "01:00:00:25", "24:00:00:00", "1:2:3:x", "01:00:00:00 ", "01-00-00-00"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(timecode_to_frames(text, fps25));
    }
}

TEST(TimecodeTest, SamplesToFramesRoundsDownAndHonoursPullDown) {
    // At 48000 Hz and 24 fps a frame lasts 2000 samples, so sample 1999 still lies in frame 0 and
    // sample 2000 opens frame 1.
    EXPECT_EQ(samples_to_frames(48000, 48000, {24, false, false}), 24);
    EXPECT_EQ(samples_to_frames(1999, 48000, {24, false, false}), 0);
    EXPECT_EQ(samples_to_frames(2000, 48000, {24, false, false}), 1);
    // One hour of samples at 23.976 is 86400 * 1000 / 1001 frames.
    EXPECT_EQ(samples_to_frames(48000LL * 3600, 48000, {24, true, false}), 86313);
    // A week of samples at 192 kHz does not overflow.
    EXPECT_EQ(samples_to_frames(192000LL * 86400 * 7, 192000, {25, false, false}), 25LL * 86400 * 7);
}

}  // namespace
}  // namespace velmor::standin
