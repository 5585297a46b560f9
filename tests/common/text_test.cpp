// Text helpers under the session text readers: UTF-8 checking, line splitting, the strict
// number readers and the CSV field quoting.
#include "common/text.h"

#include <gtest/gtest.h>

namespace velmor::text {
namespace {

// Offsets name the first byte of the broken sequence, not the byte where it breaks:
// "ok\xf0\x9f\x8e" lacks its fourth byte and must give 2, not 5.
TEST(Text, Utf8Validity) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<size_t> first_invalid;
    };
    const Case cases[] = {
        {"ASCII", "TRACK NAME:\tDx", std::nullopt},
        {"two, three and four byte forms", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac", std::nullopt},
        {"largest code point", "\xf4\x8f\xbf\xbf", std::nullopt},
        {"lone continuation", "ab\x80", 2},
        {"overlong two-byte", "\xc1\xbf", 0},
        {"overlong three-byte", "x\xe0\x80\xaf", 1},
        {"overlong four-byte", "\xf0\x80\x80\xaf", 0},
        {"surrogate", "\xed\xb0\x80", 0},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", 0},
        {"invalid lead byte", "\xff", 0},
        {"truncated at the end", "ok\xf0\x9f\x8e", 2},
        {"continuation missing in the middle", "\xe2\x28\xa1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(first_invalid_utf8(c.bytes), c.first_invalid);
    }
    // The literals are cut before each b because a hex escape swallows all the hex digits after
    // it, so "\xffb" would be one escape. The stray byte becomes U+FFFD, the three bytes EF BF BD.
    EXPECT_EQ(replace_invalid_utf8("a\xff"
                                   "b\xc3\xa9"),
              "a\xef\xbf\xbd"
              "b\xc3\xa9");
}

TEST(Text, LineSplitting) {
    using V = std::vector<std::string_view>;
    // Empty text has no lines at all, not one empty line.
    EXPECT_EQ(split_lines(""), V{});
    EXPECT_EQ(split_lines("a\nb\r\nc\rd"), (V{"a", "b", "c", "d"}));
    // A final line end closes the last line and opens no new one, while an empty line in the
    // middle is kept.
    EXPECT_EQ(split_lines("a\n\nb\n"), (V{"a", "", "b"}));
    // The first CR stands alone as a line end and the CR LF after it counts once, which leaves one
    // empty line between a and b.
    EXPECT_EQ(split_lines("a\r\r\nb"), (V{"a", "", "b"}));
    // With the second argument true each line keeps its own ending, so joining the pieces gives
    // the input back.
    EXPECT_EQ(split_lines("a\r\nb\r", true), (V{"a\r\n", "b\r"}));
    // Unlike line ends, a trailing tab does open a last, empty field, so n tabs give n + 1 fields.
    EXPECT_EQ(split_tabs("a\t\tb\t"), (V{"a", "", "b", ""}));
    EXPECT_EQ(trim(" \t\r\n x y \v\f"), "x y");
}

TEST(Text, WholeNumbers) {
    // The whole string must be one optional sign and ASCII digits. Both ends of the 64-bit range
    // parse, and one past the top is refused, not wrapped or clamped.
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"0", 0},
        {"+17", 17},
        {"-17", -17},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
        {"1_000", std::nullopt},
        {"12a", std::nullopt},
        {"1.0", std::nullopt},
        {"\xd9\xa3", std::nullopt},  // ARABIC-INDIC DIGIT THREE
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_whole_number(text), want) << "'" << text << "'";
}

TEST(Text, RealNumbers) {
    // A value too large for a double, such as 1e999, is refused instead of becoming infinity. The
    // accepted values are exactly representable, so plain equality is enough.
    const std::pair<std::string, std::optional<double>> cases[] = {
        {"48000", 48000.0},
        {"48000.000000", 48000.0},
        {"+1.5", 1.5},
        {"-1.5", -1.5},
        {".5", 0.5},
        {"4.8e4", 48000.0},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {"-+1", std::nullopt},
        {"+-1", std::nullopt},
        {"+-44100", std::nullopt},
        {"--1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"...", std::nullopt},
        {"1e999", std::nullopt},
        {"48 000", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_real_number(text), want) << "'" << text << "'";
}

TEST(Text, LetterCountsCodePoints) {
    EXPECT_EQ(letter_count("wav"), 3u);
    EXPECT_EQ(letter_count("\xc3\xa9t\xc3\xa9"), 3u);                 // été
    EXPECT_EQ(letter_count("\xf0\x9d\x90\x80\xf0\x9d\x90\x81"), 2u);  // two letters beyond the BMP
    // One character that is not a letter voids the count, while empty text counts 0; a caller must
    // tell the two apart.
    EXPECT_EQ(letter_count("01"), std::nullopt);
    EXPECT_EQ(letter_count("a b"), std::nullopt);
    EXPECT_EQ(letter_count(""), 0u);
}

// RFC 4180: quoted only when a comma, quote or line end needs it; quotes doubled inside.
TEST(Text, CsvField) {
    // A lone quote becomes four: the doubled quote inside the enclosing pair. Tabs, outer spaces
    // and non-ASCII bytes do not call for quoting.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\ronly", "\"cr\ronly\""},
        {"tab\tstays", "tab\tstays"},
        {" spaces kept ", " spaces kept "},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(csv_field(text), want) << quoted(text);
}

}  // namespace
}  // namespace velmor::text
