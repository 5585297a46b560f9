// Parsing canned ebur128 logs: summary values from the last "Summary:", the short-term series
// from every per-block line, "-inf" as NaN, and the failure for a value that is not a number.
#include "velmor/loudness/ebur128_log.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/error.h"

namespace velmor {
namespace {

const char* kBlockLines =
    "[Parsed_ebur128_0 @ 0x55b3d158ed80] t: 0.1        TARGET:-23 LUFS    M:-120.7 S:-inf       I: -70.0 LUFS"
    "       LRA:   0.0 LU  FTPK: -inf dBFS  TPK: -inf dBFS\n"
    "[Parsed_ebur128_0 @ 0x55b3d158ed80] t: 2.9        TARGET:-23 LUFS    M: -23.0 S: -23.4     I: -23.0 LUFS"
    "       LRA:   0.0 LU  FTPK: -20.0 dBFS  TPK: -20.0 dBFS\n"
    "[Parsed_ebur128_0 @ 0x7f00aa] t:3        TARGET:-23 LUFS    M:-23.0 S:-22.5     I: -23.0 LUFS"
    "       LRA:   0.0 LU  FTPK: -20.0 dBFS  TPK: -20.0 dBFS\n";

std::string summary(const char* i, const char* lra, const char* peak,
                    const char* pointer = "0x55b3d158ed80") {
    return std::string("[Parsed_ebur128_0 @ ") + pointer +
           "] Summary:\n\n  Integrated loudness:\n    I:         " + i +
           " LUFS\n    Threshold: -33.0 LUFS\n\n  Loudness range:\n    LRA:         " + lra +
           " LU\n    Threshold: -43.0 LUFS\n    LRA low:   -23.0 LUFS\n    LRA high:  -23.0 LUFS\n\n"
           "  True peak:\n    Peak:      " +
           peak + " dBFS\n";
}

TEST(Ebur128Log, SummaryValues) {
    const double nan = std::nan("");
    struct Case {
        const char* what;
        std::string log;
        double lufs, lra;
    };
    // Two rows fix where reading starts. With two summaries the values are -23.0 and 2.0 from the
    // second, not -30.0 and 1.0. With block lines followed by an empty summary both are NaN,
    // although the block lines contain I: -23.0 and LRA: 0.0.
    const Case cases[] = {
        {"plain", std::string(kBlockLines) + summary("-23.0", "0.0", "-20.0"), -23.0, 0.0},
        {"other pointer", summary("-16.4", "7.3", "-0.8", "0x5612"), -16.4, 7.3},
        {"silence", summary("-70.0", "0.0", "-inf"), -70.0, 0.0},
        {"last summary wins", summary("-30.0", "1.0", "-9.0") + summary("-23.0", "2.0", "-3.0"), -23.0, 2.0},
        {"missing lines are NaN",
         "[Parsed_ebur128_0 @ 0x1] Summary:\n\n  Integrated loudness:\n    I: -23.0 LUFS\n", -23.0, nan},
        {"values before the summary are ignored", std::string(kBlockLines) + "[x] Summary:\n", nan, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EbuR128Measurement m = parse_ebur128_log(QString::fromStdString(c.log));
        // NaN compares unequal to itself, so a plain equality check would fail on the very rows
        // that expect a missing value.
        auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        EXPECT_TRUE(same(m.lufs, c.lufs)) << m.lufs;
        EXPECT_TRUE(same(m.lra, c.lra)) << m.lra;
    }
}

TEST(Ebur128Log, ShortTermSeries) {
    const EbuR128Measurement m = parse_ebur128_log(QString::fromLatin1(kBlockLines) +
                                                   QString::fromStdString(summary("-23.0", "0.0", "-20.0")));
    // The "-inf" of the first block does not convert and is skipped.
    const std::vector<std::pair<double, double>> expected{{2.9, -23.4}, {3.0, -22.5}};
    // Each pair is the block's time in seconds and its short-term loudness. Three blocks go in and
    // two come out, in log order, with "t:3" read as 3.0.
    EXPECT_EQ(m.st_data, expected);
}

TEST(Ebur128Log, ShortTermTakesTheLastStandaloneS) {
    // "LUFS:" ends in S but is preceded by a letter; only the standalone "S:" counts.
    const QString log = QStringLiteral("t: 1.5 M: -20.0 S: -21.0 XS: -5 LUFS: 9\nSummary:\n");
    // Taking the last "S:" without looking at the letter before it would give 9 from "LUFS:" or -5
    // from "XS:" instead of -21.0.
    const auto m = parse_ebur128_log(log);
    // Has to stop the test on an empty series, since the next line reads element 0.
    ASSERT_EQ(m.st_data.size(), 1u);
    EXPECT_EQ(m.st_data[0], (std::pair<double, double>{1.5, -21.0}));
}

TEST(Ebur128Log, UnconvertibleSummaryValueFails) {
    try {
        // The whole token is converted or refused: reading just the leading "-23.0" and dropping
        // the rest would hide a damaged log. The message quotes the token in full.
        parse_ebur128_log(QString::fromStdString(summary("-23.0.1", "0.0", "-20.0")));
        // Reached only when the parser accepts the value. An exception of a type other than Error
        // is not caught here and fails the test as well.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "could not convert string to float: '-23.0.1'");
    }
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// ffmpeg stamps a block with its end and prints its floor until a window is full: only blocks
// whose 400 ms (momentary) or 3 s (short-term) window is complete count towards the maxima.
TEST(Ebur128Log, MaximaCountOnlyWholeWindows) {
    // Builds one block line from raw strings, so a case can choose the digits of the time stamp
    // and use "-inf" as a value.
    auto line = [](const char* t, const char* m, const char* s) {
        return std::string("[Parsed_ebur128_0 @ 0x1] t: ") + t + "   TARGET:-23 LUFS    M:" + m + " S:" + s +
               "     I: -23.0 LUFS       LRA:   0.0 LU\n";
    };
    struct Case {
        const char* what;
        std::string log;
        // NaN where no block with a complete window of that length has a number.
        double max_m, max_s;
    };
    const double nan = std::nan("");
    // Stamps fall slightly short of the round time, so 0.399977 has to count as a full 400 ms and
    // 2.99998 as a full 3 s. At 0.299977 the louder -5.0 is ignored and the momentary maximum is
    // -20.0. At 2.89998 the short-term -4.0 is ignored and -14.5 wins over -15.0, but the same
    // block's momentary -12.0 counts, as its shorter window is long since full.
    const Case cases[] = {
        {"shorter than 400 ms", line("0.1", "-120.7", "-120.7") + line("0.299977", "-120.7", "-120.7"), nan, nan},
        {"first whole momentary window",
         line("0.299977", "-5.0", "-5.0") + line("0.399977", "-20.0", "-9.0") + line("0.499977", "-21.0", "-9.0"),
         -20.0, nan},
        {"first whole short-term window",
         line("2.89998", "-12.0", "-4.0") + line("2.99998", "-13.0", "-14.5") + line("3.09998", "-30.0", "-15.0"),
         -12.0, -14.5},
        {"a later, louder block", line("3", "-23.0", "-23.0") + line("7.5", "-11.9", "-16.0") + line("8", "-25", "-20"),
         -11.9, -16.0},
        {"a block without a number is skipped", line("0.5", "-inf", "-inf") + line("0.6", "-30.0", "-inf"), -30.0,
         nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The appended summary is empty, so the maxima can only come from the block lines.
        const EbuR128Measurement m = parse_ebur128_log(QString::fromStdString(c.log + "[x] Summary:\n"));
        auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        EXPECT_TRUE(same(m.max_momentary, c.max_m)) << m.max_momentary;
        EXPECT_TRUE(same(m.max_short_term, c.max_s)) << m.max_short_term;
    }
}

}  // namespace
}  // namespace velmor
