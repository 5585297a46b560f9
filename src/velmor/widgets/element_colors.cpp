// Element registry access and colour conversions for the naming widgets.
#include "velmor/widgets/element_colors.h"

#include <optional>

namespace velmor {
namespace {

constexpr Rgb FALLBACK_RGB{0x44, 0x44, 0x44};

// Value 0 to 15 of one hexadecimal digit in either case; -1 marks any other character, which
// parse_hex turns into "no colour".
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The colour when it is "#" (any number) followed by exactly six hexadecimal digits.
std::optional<Rgb> parse_hex(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hex_digit(text[2 * i]);
        const int low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The first digit of a pair counts sixteens: "59" gives 5 * 16 + 9 = 89, so "#593535"
        // reads as 89, 53, 53.
        parts[i] = high * 16 + low;
    }
    return Rgb{parts[0], parts[1], parts[2]};
}

}  // namespace

Rgb hex_to_rgb(std::string_view hex_color) { return parse_hex(hex_color).value_or(FALLBACK_RGB); }

QString element_rgba(std::string_view element_id, double alpha) {
    const Rgb rgb = hex_to_rgb(element_color(element_id).toStdString());
    // Fifteen significant digits keep an alpha such as 0.8 from being written with its binary
    // rounding tail.
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(rgb.red)
        .arg(rgb.green)
        .arg(rgb.blue)
        .arg(QString::number(alpha, 'g', 15));
}

QString element_color(std::string_view element_id) {
    const std::string color = ELEMENT_DEFS().color(element_id);
    // parse_hex also takes "593535" and "##593535"; the length of 7 leaves only the form with
    // exactly one "#".
    if (!parse_hex(color) || color.size() != 7) return QString::fromLatin1(FALLBACK_ELEMENT_COLOR);
    return QString::fromStdString(color);
}

}  // namespace velmor
