// Ids, colours and registration of custom fields and iterators.
#include "velmor/naming/custom_fields.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace velmor {

namespace {

// Recognises, numbers, colours and registers user-added fields. An id comes from
// FieldIdCounter::next, which checks it against the registry, and register_field then enters it
// there and in the list of ids; unregister_field undoes both. The two id checks share one
// prefix-and-digits test, whose size comparison comes first so that reading the first digit is
// valid. With at most nine digits the number fits an int.
bool has_number_suffix(std::string_view id, std::string_view prefix) {
    if (id.size() <= prefix.size() || id.substr(0, prefix.size()) != prefix) return false;
    const std::string_view digits = id.substr(prefix.size());
    // Ids are formed from the counter, which never writes a leading zero; "custom_01" would be a
    // second spelling of custom_1.
    if (digits.front() == '0' || digits.size() > 9) return false;
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Standard HSV to RGB, all parts in 0-1.
std::array<double, 3> hsv_to_rgb(double h, double s, double v) {
    if (s == 0.0) return {v, v, v};
    // h * 6 splits the colour circle into six sectors: i is the sector and f the position inside
    // it. For h = 0.25 the product is 1.5, so i = 1 and f = 0.5.
    const int i = static_cast<int>(h * 6.0);
    const double f = h * 6.0 - i;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    switch (i % 6) {
        case 0:
            return {v, t, p};
        case 1:
            return {q, v, p};
        case 2:
            return {p, v, t};
        case 3:
            return {p, q, v};
        case 4:
            return {t, p, v};
        default:
            return {v, p, q};
    }
}

}  // namespace

bool is_iterator_format(std::string_view format) {
    return std::find(ITERATOR_FORMATS.begin(), ITERATOR_FORMATS.end(), format) != ITERATOR_FORMATS.end();
}

bool is_custom_id(std::string_view id) { return has_number_suffix(id, "custom_"); }
bool is_iterator_id(std::string_view id) { return has_number_suffix(id, "iter_"); }

bool is_hex_color(std::string_view color) {
    return color.size() == 7 && color[0] == '#' && std::all_of(color.begin() + 1, color.end(), [](char c) {
               // A byte of 0x80 or more can be a negative char, which std::isxdigit must not be
               // given, hence the cast.
               return std::isxdigit(static_cast<unsigned char>(c));
           });
}

std::string field_color(FieldKind kind, int hue) {
    const bool custom = kind == FieldKind::Custom;
    const auto rgb = hsv_to_rgb(hue / 360.0, custom ? 0.7 : 0.6, custom ? 0.8 : 0.75);
    char text[8];
    // Hue 90 for a custom field gives 0.52, 0.8 and 0.24, hence "#84cc3d".
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(rgb[0] * 255),
                  static_cast<int>(rgb[1] * 255), static_cast<int>(rgb[2] * 255));
    return text;
}

std::string random_field_color(FieldKind kind) {
    return field_color(kind, static_cast<int>(QRandomGenerator::global()->bounded(360)));
}

// With the counter at 4 and custom_5 registered, a custom field gets custom_6; an iterator added
// next starts trying at iter_7.
FieldIdCounter::Allocation FieldIdCounter::next(FieldKind kind, const ElementDefs& defs) {
    const std::string prefix = kind == FieldKind::Custom ? "custom_" : "iter_";
    std::string id;
    do {
        ++value_;
        id = prefix + std::to_string(value_);
    } while (defs.contains(id));
    return {id, value_};
}

void register_field(ElementDefs& defs, std::vector<std::string>& all_elements, const std::string& id,
                    ElementDef def) {
    defs.add(id, std::move(def));
    // Registering an existing id again keeps its position in the list and adds no duplicate.
    if (std::find(all_elements.begin(), all_elements.end(), id) == all_elements.end())
        all_elements.push_back(id);
}

void unregister_field(ElementDefs& defs, std::vector<std::string>& all_elements, std::string_view id) {
    defs.remove(id);
    std::erase(all_elements, std::string(id));
}

}  // namespace velmor
