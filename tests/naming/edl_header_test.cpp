// The session header reader: sample rate, frame rate (NTSC rates made exact) and start
// timecode, its defaults and where it stops.
#include "velmor/naming/edl_header.h"

#include <gtest/gtest.h>

#include "session_text_fixtures.h"

namespace velmor {

// Feeds header texts to the reader and compares the resulting struct as a whole. The printer makes
// a failed comparison readable; it stands outside the unnamed namespace, beside the struct, so
// that GoogleTest finds it by argument-dependent lookup. Most checks work on text in memory, and
// the last test goes through files.
void PrintTo(const SessionHeader& h, std::ostream* os) {
    *os << "{" << h.sample_rate << ", " << testing::PrintToString(h.fps) << ", \"" << h.start_tc << "\"}";
}

namespace {

// The NTSC rates are fractions over 1001: 24000 / 1001 is 23.976023..., not 23.976. The tests
// compare doubles exactly, so the rounded decimal would not match.
constexpr double k23976 = 24000.0 / 1001.0;
constexpr double k2997 = 30000.0 / 1001.0;
constexpr double k5994 = 60000.0 / 1001.0;

TEST(EdlHeader, ReadsTheThreeValues) {
    struct Case {
        const char* what;
        std::string text;
        SessionHeader want;
    };
    // Each case starts from the defaults of 48000, 24.0 and 00:00:00:00, and only values that were
    // read replace them. "96,000.9" becomes 96000: the comma is dropped and the fraction cut. Bad
    // input has two outcomes. After "fast" reading goes on, so the later 25 is taken; after "inf"
    // or "..." it ends, so a later line has no effect while values read before it stay.
    const Case cases[] = {
        {"empty text gives defaults", "", {48000, 24.0, "00:00:00:00"}},
        {"workstation layout",
         "SESSION NAME:\tShow\r\nSAMPLE RATE:\t48000.000000\r\nSESSION START TIMECODE:\t01:00:00:00\r\n"
         "TIMECODE FORMAT:\t23.976 Frame\r\n",
         {48000, k23976, "01:00:00:00"}},
        {"29.97 drop frame", "TIMECODE FORMAT:\t29.97 Drop Frame\n", {48000, k2997, "00:00:00:00"}},
        {"59.94", "TIMECODE FORMAT:\t59.94 Frame\n", {48000, k5994, "00:00:00:00"}},
        {"25 frame", "TIMECODE FORMAT:\t25 Frame\n", {48000, 25.0, "00:00:00:00"}},
        {"close to 23.976", "TIMECODE FORMAT:\t23.98 Frame\n", {48000, k23976, "00:00:00:00"}},
        {"no digits keep the rate", "TIMECODE FORMAT:\tunknown\n", {48000, 24.0, "00:00:00:00"}},
        {"sample rate with thousands separators and decimals",
         "SAMPLE RATE:\t96,000.9\n",
         {96000, 24.0, "00:00:00:00"}},
        {"sample rate not a number keeps the default and reading goes on",
         "SAMPLE RATE:\tfast\nTIMECODE FORMAT:\t25 Frame\n",
         {48000, 25.0, "00:00:00:00"}},
        {"two signs are not a number",
         "SAMPLE RATE:\t+-44100\nTIMECODE FORMAT:\t25 Frame\n",
         {48000, 25.0, "00:00:00:00"}},
        {"empty start timecode keeps the default",
         "SESSION START TIMECODE:\t  \n",
         {48000, 24.0, "00:00:00:00"}},
        {"reading stops at the first track",
         "SAMPLE RATE:\t44100\nTRACK NAME:\tDx\nSAMPLE RATE:\t96000\n",
         {44100, 24.0, "00:00:00:00"}},
        {"an indented track line does not stop it",
         "  TRACK NAME:\tDx\nSAMPLE RATE:\t96000\n",
         {96000, 24.0, "00:00:00:00"}},
        {"a run of dots ends the reading",
         "SAMPLE RATE:\t44100\nTIMECODE FORMAT:\t... Frame\nSAMPLE RATE:\t96000\n",
         {44100, 24.0, "00:00:00:00"}},
        {"an infinite sample rate ends the reading",
         "SAMPLE RATE:\tinf\nTIMECODE FORMAT:\t25 Frame\n",
         {48000, 24.0, "00:00:00:00"}},
        {"lone carriage returns",
         "SAMPLE RATE:\t88200\rTIMECODE FORMAT:\t30 Frame\r",
         {88200, 30.0, "00:00:00:00"}},
        {"undecodable bytes are replaced, not fatal",
         "SESSION NAME:\t\xff\xfe\nSAMPLE RATE:\t32000\n",
         {32000, 24.0, "00:00:00:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(_parse_edl_header_text(c.text), c.want);
    }
}

TEST(EdlHeader, NtscRatesAreTheExactFractions) {
    // The expected values are written out as decimals instead of using the constants above, so a
    // mistake in those constants could not hide here.
    EXPECT_EQ(_parse_edl_header_text("TIMECODE FORMAT:\t23.976 Frame\n").fps, 23.976023976023978);
    EXPECT_EQ(_parse_edl_header_text("TIMECODE FORMAT:\t29.97 Frame\n").fps, 29.97002997002997);
    EXPECT_EQ(_parse_edl_header_text("TIMECODE FORMAT:\t59.94 Frame\n").fps, 59.94005994005994);
}

TEST(EdlHeader, FilesAndMissingFiles) {
    const test::TempTextFile file("SAMPLE RATE:\t44100.000000\nTIMECODE FORMAT:\t25 Frame\n");
    EXPECT_EQ(_parse_edl_header(file.path()), (SessionHeader{44100, 25.0, "00:00:00:00"}));
    // A missing file gives the defaults and no exception. The path lies in the existing temporary
    // folder, so only the file itself is absent.
    EXPECT_EQ(_parse_edl_header(file.folder() + "/missing.txt"), SessionHeader{});
}

}  // namespace
}  // namespace velmor
