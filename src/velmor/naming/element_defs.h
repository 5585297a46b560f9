// The naming element registry: every element a name can be built from, in order, with the label
// its chip shows and its colour ("#" and six hexadecimal digits). It starts with the eleven
// built-in elements; custom fields ("custom_<n>") and iterators ("iter_<n>") are added and
// removed while the program runs.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor {

// Colour of an element id the registry does not know.
inline constexpr char FALLBACK_ELEMENT_COLOR[] = "#444444";

inline constexpr std::array<std::string_view, 11> BUILTIN_ELEMENT_IDS = {
    "date",   "project",  "version", "clip_type", "format",     "track",
    "ov_dub", "language", "fps",     "bit_depth", "sample_rate"};

struct ElementDef {
    std::string label;
    std::string color;

    bool operator==(const ElementDef&) const = default;
};

class ElementDefs {
public:
    using Entry = std::pair<std::string, ElementDef>;

    // The eleven built-in elements in their order.
    ElementDefs();

    bool contains(std::string_view id) const { return find(id) != nullptr; }
    const ElementDef* find(std::string_view id) const;
    // Appends `id`, or gives an id already present the new label and colour in its place.
    void add(std::string id, ElementDef def);
    // False when the id was not registered.
    bool remove(std::string_view id);
    // False when the id is not registered.
    bool set_label(std::string_view id, std::string label);
    // The element's colour, FALLBACK_ELEMENT_COLOR for an unknown id.
    std::string color(std::string_view id) const;

    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// The program's one element registry. Custom fields and iterators are added to it and removed
// from it while the program runs; chips and names read labels and colours from it. GUI thread.
ElementDefs& ELEMENT_DEFS();

}  // namespace velmor
