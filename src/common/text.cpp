// UTF-8 checking, splitting, trimming and strict number reading for the session text readers.
#include "common/text.h"

#include <algorithm>
#include <QChar>
#include <QList>
#include <QString>
#include <charconv>

namespace velmor::text {

namespace {

// Length of the well-formed UTF-8 sequence at bytes[i], or 0 when it is not one.
size_t utf8_sequence_length(std::string_view bytes, size_t i) {
    // The cast keeps the comparisons unsigned: where char is signed, a byte such as 0xC3 would
    // otherwise be negative and pass for ASCII in the test below.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII. Like stray
    // continuation bytes (0x80 to 0xBF) and 0xF5 upwards, they fall through to the final branch
    // and give 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // Must come before the reads below, which do no bounds check of their own. A sequence cut
    // short by the end of the text counts as malformed.
    if (i + length > bytes.size()) return 0;
    // Only the second byte has a narrowed range: E0 80 80 fails here because 0x80 is below 0xA0.
    // Later bytes need just the 10xxxxxx pattern.
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return length;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<size_t> first_invalid_utf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        // Plain ASCII runs are the bulk of a session text.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t length = utf8_sequence_length(bytes, i);
        // The offset is that of the sequence's lead byte, not of the byte that breaks it: "a",
        // 0xC3, "(" gives 1.
        if (length == 0) return i;
        i += length;
    }
    return std::nullopt;
}

std::string replace_invalid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = utf8_sequence_length(bytes, i);
        // Only one byte is skipped after a failure, so a valid character right behind a broken
        // lead byte survives. A truncated E2 82 at the end therefore becomes two replacement
        // characters, and the output can grow to three times the input.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::vector<std::string_view> split_lines(std::string_view text, bool keep_ends) {
    std::vector<std::string_view> lines;
    size_t begin = 0;
    // Stopping once begin reaches the size is what keeps "a\n" at one line, while "a\r\n\nb" gives
    // "a", an empty line and "b".
    while (begin < text.size()) {
        const size_t stop = text.find_first_of("\r\n", begin);
        if (stop == std::string_view::npos) {
            lines.push_back(text.substr(begin));
            break;
        }
        // CR LF has to be consumed as one ending, or each such line would be followed by a
        // spurious empty one.
        const size_t ending =
            (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n') ? 2 : 1;
        lines.push_back(text.substr(begin, stop - begin + (keep_ends ? ending : 0)));
        begin = stop + ending;
    }
    return lines;
}

std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> cells;
    size_t begin = 0;
    while (true) {
        const size_t tab = line.find('\t', begin);
        if (tab == std::string_view::npos) {
            // Reached for every input, so there is at least one cell: an empty line gives one
            // empty cell, and "a\t" gives "a" and an empty one, since substr accepts a start equal
            // to the size.
            cells.push_back(line.substr(begin));
            return cells;
        }
        cells.push_back(line.substr(begin, tab - begin));
        begin = tab + 1;
    }
}

std::string_view trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    // For text that is all blanks, begin has already met end and the result is an empty view.
    return text.substr(begin, end - begin);
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<std::int64_t> parse_whole_number(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || negative)) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // Read as unsigned so that the digits of INT64_MIN, 9223372036854775808, fit. An unsigned
    // from_chars also takes no sign, which refuses "--5" and "+-5".
    std::uint64_t magnitude = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // The pointer test refuses trailing characters such as the "a" in "12a"; from_chars alone
    // would stop there and report success.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    constexpr std::uint64_t max_positive = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > max_positive + 1) return std::nullopt;
        // Negating in unsigned arithmetic wraps instead of overflowing, so it also holds for 2^63,
        // which no signed 64-bit value can represent before the negation.
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > max_positive) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::optional<double> parse_real_number(std::string_view text) {
    // from_chars reads a "-" of its own but no "+": one sign at most, whichever it is ("+-1" and
    // "-+1" are not numbers).
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || (plus && text.front() == '-') || text.starts_with("-+"))
        return std::nullopt;
    double value = 0.0;
    // Independent of the locale, so the decimal separator is a point. "inf" and "nan" are read
    // too: a returned value need not be finite.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Values beyond a double's range (1e999) are refused like any other non-number.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<size_t> letter_count(std::string_view text) {
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    size_t count = 0;
    // toUcs4 joins surrogate pairs, so a letter above U+FFFF counts once. An empty text gives 0,
    // not nothing, and a combining accent is no letter, so "e" followed by U+0301 gives nothing.
    for (const char32_t code_point : decoded.toUcs4()) {
        if (!QChar::isLetter(code_point)) return std::nullopt;
        ++count;
    }
    return count;
}

std::string quoted(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // The unsigned cast keeps UTF-8 bytes from 0x80 up out of this branch; they are
                // copied as they are. Escape (0x1B) becomes \x1b.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    out += "\\x";
                    out += hex[(c >> 4) & 0xF];
                    out += hex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        // The extra quote goes in ahead of the original: say "hi" becomes "say ""hi""".
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string spreadsheet_csv_field(std::string_view text) {
    std::string safe = replace_invalid_utf8(text);
    if (!safe.empty() && std::string_view("=+-@\t\r").find(safe.front()) != std::string_view::npos)
        safe.insert(0, 1, '\'');
    // Quoting comes last so that the apostrophe lands inside the quotes: =A,B becomes "'=A,B".
    return csv_field(safe);
}

}  // namespace velmor::text
