// Small text helpers the session text readers and the naming model share: UTF-8 checking, line
// and cell splitting, trimming, strict number reading and the quoting of a CSV field. Everything
// works on UTF-8 bytes and returns views into the caller's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::text {

// Byte offset of the first byte that does not belong to well-formed UTF-8 (overlong forms,
// surrogates and code points above U+10FFFF included), or nothing when all of `bytes` is UTF-8.
std::optional<size_t> first_invalid_utf8(std::string_view bytes);

// `bytes` as UTF-8 with every undecodable sequence replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

// Lines ending at LF, CR LF or a lone CR. With `keep_ends` each line keeps its ending. A final
// line without an ending counts; an empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text, bool keep_ends = false);

// Cells between tabs; "a\t\tb" gives three cells, the middle one empty.
std::vector<std::string_view> split_tabs(std::string_view line);

// Without leading and trailing blanks, tabs, line ends, vertical tabs and form feeds.
std::string_view trim(std::string_view text);

// ASCII letters lower-cased, every other byte unchanged.
std::string ascii_lower(std::string_view text);

// True when every byte is below 0x80 (an empty text is ASCII).
bool is_ascii(std::string_view text);

// A whole decimal number: an optional "+" or "-" and ASCII digits, nothing else (no blanks).
// Nothing when the text is not one or does not fit 64 bits.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

// A real number as a C program writes it ("48000", "-1.5", ".5", "4.8e4", "inf"), with an
// optional leading "+"; nothing else around it. Nothing as well for values beyond a double.
std::optional<double> parse_real_number(std::string_view text);

// Number of code points when every one of them is a Unicode letter, else nothing. `text` must
// be valid UTF-8.
std::optional<size_t> letter_count(std::string_view text);

// A double-quoted form with backslash escapes for quotes, backslashes and control characters,
// so line ends and tabs stay visible: "Dx\t1\r\n".
std::string quoted(std::string_view text);

// One field of a CSV file as RFC 4180 writes it: unchanged unless it holds a comma, a double
// quote, a carriage return or a line feed; then in double quotes, each quote doubled.
std::string csv_field(std::string_view text);

// A text field of a CSV file meant for a spreadsheet: undecodable bytes replaced (U+FFFD), a
// leading "=", "+", "-", "@", tab or carriage return guarded by an apostrophe (a spreadsheet would
// otherwise run the text as a formula), then quoted as csv_field does.
std::string spreadsheet_csv_field(std::string_view text);

}  // namespace velmor::text
