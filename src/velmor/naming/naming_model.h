// The naming model: how each naming element turns the current inputs, a clip's track and its
// position into a short text, and how the active elements' texts join into a clip's new name.
// Pure functions of a NamingInputs record: no widget, no file, no Pro Tools.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velmor/naming/naming_inputs.h"

namespace velmor {

// Iterator id -> running index, for iterators that count across all tracks.
using GlobalIndices = std::unordered_map<std::string, std::int64_t>;

// One coloured part of a name: the element it comes from and its (non-empty) text.
struct Segment {
    std::string element_id;
    std::string value;

    bool operator==(const Segment&) const = default;
};

// The text of one element for the `clip_index`-th (1-based) clip of `track_name`, or nothing
// when the element contributes nothing (no value on a music-and-effects track, an empty custom
// field, an unknown id).
std::optional<std::string> get_element_value(const NamingInputs& inputs, std::string_view element_id,
                                             std::string_view track_name, std::int64_t clip_index,
                                             const GlobalIndices& global_indices = {});

// The active elements' non-empty values in active order. `total_clips` does not change the result.
std::vector<Segment> build_clip_segments(const NamingInputs& inputs, std::string_view track_name,
                                         std::int64_t clip_index, std::int64_t total_clips,
                                         const GlobalIndices& global_indices = {});

// The segments' values joined with "_"; the empty text when nothing is active or everything is empty.
std::string build_clip_name(const NamingInputs& inputs, std::string_view track_name, std::int64_t clip_index,
                            std::int64_t total_clips, const GlobalIndices& global_indices = {});

// The date element: today (asked now) when use_today is set, else the picked date, written
// without separators in the chosen order, two digits per part ("260301" for 1 March 2026).
std::string get_date_string(const NamingInputs& inputs);

// The QDate pattern of the date-format choice ("yyMMdd", "ddMMyy", "MMddyy"); year first for
// any other choice.
QString _date_qt_format(const NamingInputs& inputs);

// The clip type's stem: "R" for reels, "s<season>e" for episodes (season 1 when empty), else "LP".
std::string get_clip_type_string(const NamingInputs& inputs);

// Custom reel or episode numbers: "4-6" (a range), "2,3,5" or "7" (a list). Stored compactly
// so a range such as 1-1000000000 costs nothing.
class ReelOrder {
public:
    ReelOrder() = default;
    static ReelOrder range(std::int64_t first, std::int64_t last);  // empty when first > last
    static ReelOrder list(std::vector<std::int64_t> numbers);

    bool empty() const { return !range_ && list_.empty(); }
    // The `position`-th number (1-based), or nothing when the order is shorter.
    std::optional<std::int64_t> number(std::int64_t position) const;

    bool operator==(const ReelOrder&) const = default;

private:
    std::vector<std::int64_t> list_;
    std::optional<std::pair<std::int64_t, std::int64_t>> range_;
};

// Reads the reel/episode order text; any piece that is not a whole number gives the empty order.
ReelOrder _parse_reel_order(std::string_view text);

// An iterator's counter for n = clip_index - 1 + start: decimal zero-padded to the format's
// length for "1", "01", "001" (the sign counts towards it: -3 with "001" gives "-03"); bijective
// base 26 for "A" and "a" (1 A, 26 Z, 27 AA; empty for n <= 0); plain decimal for anything else.
std::string _format_index(std::int64_t clip_index, std::string_view fmt, std::int64_t start);

}  // namespace velmor
