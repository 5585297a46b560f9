// User-added naming elements: custom fields ("custom_<n>", a fixed text) and iterators
// ("iter_<n>", a counter). One counter numbers both kinds; a generated id never takes one that
// is already registered, so fields restored from a preset keep theirs. Registering and
// unregistering keep the element registry and the builder's list of ids in step. No widgets.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "velmor/naming/element_defs.h"

namespace velmor {

enum class FieldKind { Custom, Iterator };

// The iterator counter formats, as the format selector lists them.
inline constexpr std::array<std::string_view, 5> ITERATOR_FORMATS = {"1", "01", "001", "A", "a"};

bool is_iterator_format(std::string_view format);

// "custom_<n>" / "iter_<n>" with n a positive whole number written without leading zeros.
bool is_custom_id(std::string_view id);
bool is_iterator_id(std::string_view id);

// "#" followed by exactly six hexadecimal digits. Colours end up in style sheets, so nothing
// else may pass.
bool is_hex_color(std::string_view color);

// The colour of a new field for a whole-number hue (0-359): HSV at hue/360 with saturation 0.7
// and value 0.8 for a custom field, 0.6 and 0.75 for an iterator; each channel times 255,
// truncated, as two lower-case hex digits. Hue 0 gives #cc3d3d (custom) and #bf4c4c (iterator).
std::string field_color(FieldKind kind, int hue);
// field_color with a hue drawn uniformly from 0-359.
std::string random_field_color(FieldKind kind);

// The shared counter of both kinds. It only ever grows while the program runs.
class FieldIdCounter {
public:
    struct Allocation {
        std::string id;
        int number;  // the counter value the id was formed from (default labels use it)
    };

    // Adds 1 and forms the id; while that id is registered in `defs`, adds 1 again.
    Allocation next(FieldKind kind, const ElementDefs& defs);
    // A restored field: adds 1, its id being the stored one.
    int note_restore() { return ++value_; }
    int value() const { return value_; }

private:
    int value_ = 0;
};

// Enters the field in `defs` (label and colour) and appends its id to `all_elements` when absent.
void register_field(ElementDefs& defs, std::vector<std::string>& all_elements, const std::string& id,
                    ElementDef def);
// Takes the id out of both; no error when it is in neither.
void unregister_field(ElementDefs& defs, std::vector<std::string>& all_elements, std::string_view id);

}  // namespace velmor
