// Element values and name assembly.
#include "velmor/naming/naming_model.h"

#include <algorithm>

#include "common/text.h"

namespace velmor {

namespace {

// A music-and-effects stem carries no language: its track name holds "mne" in any letter case.
// No non-ASCII character lower-cases to m, n or e, so ASCII lower-casing decides it exactly.
bool is_mne_track(std::string_view track_name) {
    // The match is on any part of the name, so "Music_MnE" counts and so does "Omnes".
    return text::ascii_lower(track_name).find("mne") != std::string::npos;
}

// Writes the digits last to first and then reverses them, since the standard library's to_string
// has no overload for __int128. The do-while lets 0 give "0" instead of an empty text.
std::string decimal(__int128 n) {
    const bool negative = n < 0;
    std::string digits;
    do {
        // The remainder takes the sign of n: -37 yields -7, then -3. Negating each digit instead
        // of n also holds for the smallest value, which has no positive counterpart.
        const int digit = static_cast<int>(n % 10);
        digits.push_back(static_cast<char>('0' + (negative ? -digit : digit)));
        n /= 10;
    } while (n != 0);
    if (negative) digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// Zero-padded to `width` characters with the sign in front of the zeros: -3 at width 3 is "-03".
std::string zero_padded(__int128 n, size_t width) {
    std::string text = decimal(n);
    // The width is a minimum; 1234 at width 3 stays whole.
    if (text.size() >= width) return text;
    const size_t at = n < 0 ? 1 : 0;
    text.insert(at, width - text.size(), '0');
    return text;
}

// Bijective base 26: 1 A, 26 Z, 27 AA, 703 AAA; empty for n <= 0.
std::string letters(__int128 n, char first_letter) {
    std::string text;
    // The extra minus one on each round makes up for there being no zero digit. For 28, n starts
    // at 27 and gives B, then 27 / 26 - 1 = 0 gives A, then -1 ends the loop; reversed, that is
    // "AB".
    for (n -= 1; n >= 0; n = n / 26 - 1)
        text.push_back(static_cast<char>(first_letter + static_cast<int>(n % 26)));
    std::reverse(text.begin(), text.end());
    return text;
}

std::optional<std::int64_t> whole_number_with_blanks(std::string_view text) {
    return text::parse_whole_number(text::trim(text));
}

std::string clip_type_value(const NamingInputs& inputs, std::int64_t clip_index) {
    if (inputs.clip_type_combo == "LP") return "LP";
    // A clip past the end of the order, or an empty order, falls back to the clip's own position.
    // With "2,3,5" the third clip gets 5 and the fourth gets 4.
    const std::int64_t number =
        _parse_reel_order(inputs.reel_order_input).number(clip_index).value_or(clip_index);
    // Season 2 and number 5 give "s2e05"; a reel gives "R05".
    return get_clip_type_string(inputs) + zero_padded(number, 2);
}

std::optional<std::string> iterator_value(const IteratorField& field, std::string_view element_id,
                                          std::int64_t clip_index, const GlobalIndices& global_indices) {
    const std::int64_t start = whole_number_with_blanks(field.start).value_or(1);
    // An entry in the map decides that the count runs across tracks; per_track is not read here,
    // so the caller must pass entries only for iterators that have it cleared.
    const auto global = global_indices.find(std::string(element_id));
    const std::int64_t index = global != global_indices.end() ? global->second : clip_index;
    return field.prefix + _format_index(index, field.format, start);
}

}  // namespace

// Built-in ids are tested first, so a custom field or iterator with the same id would never be
// reached. The result can also be a present but empty text, such as for an empty track name;
// build_clip_segments() drops those.
std::optional<std::string> get_element_value(const NamingInputs& inputs, std::string_view element_id,
                                             std::string_view track_name, std::int64_t clip_index,
                                             const GlobalIndices& global_indices) {
    const bool mne = is_mne_track(track_name);
    if (element_id == "date") return get_date_string(inputs);
    if (element_id == "project") return inputs.project_name.empty() ? "Project" : inputs.project_name;
    if (element_id == "version") return inputs.export_version.empty() ? "V1" : inputs.export_version;
    if (element_id == "clip_type") return clip_type_value(inputs, clip_index);
    if (element_id == "format") return inputs.format_combo;
    if (element_id == "track") return std::string(track_name);
    if (element_id == "ov_dub") {
        if (mne) return std::nullopt;
        return inputs.lang_type_combo;
    }
    if (element_id == "language") {
        if (mne) return std::nullopt;
        return inputs.language_input.empty() ? "EN" : inputs.language_input;
    }
    if (element_id == "fps") return inputs.fps_combo;
    if (element_id == "bit_depth") return inputs.bit_depth_combo + "bit";
    if (element_id == "sample_rate") return inputs.sample_rate_combo + "khz";

    const std::string id(element_id);
    if (const auto custom = inputs.custom_fields.find(id); custom != inputs.custom_fields.end()) {
        if (custom->second.input.empty()) return std::nullopt;
        return custom->second.input;
    }
    if (const auto iterator = inputs.iterator_fields.find(id); iterator != inputs.iterator_fields.end())
        return iterator_value(iterator->second, element_id, clip_index, global_indices);
    return std::nullopt;
}

std::vector<Segment> build_clip_segments(const NamingInputs& inputs, std::string_view track_name,
                                         std::int64_t clip_index, std::int64_t /*total_clips*/,
                                         const GlobalIndices& global_indices) {
    std::vector<Segment> segments;
    for (const std::string& id : inputs.active_elements) {
        std::optional<std::string> value =
            get_element_value(inputs, id, track_name, clip_index, global_indices);
        // Dropping both missing and empty values here keeps the promise that a Segment's value is
        // non-empty, and build_clip_name() needs that for its separators.
        if (value && !value->empty()) segments.push_back({id, std::move(*value)});
    }
    return segments;
}

std::string build_clip_name(const NamingInputs& inputs, std::string_view track_name, std::int64_t clip_index,
                            std::int64_t total_clips, const GlobalIndices& global_indices) {
    std::string name;
    for (const Segment& segment :
         build_clip_segments(inputs, track_name, clip_index, total_clips, global_indices)) {
        // An empty name can stand for "first segment" because no segment is empty; this also rules
        // out a leading "_".
        if (!name.empty()) name += '_';
        name += segment.value;
    }
    return name;
}

QString _date_qt_format(const NamingInputs& inputs) {
    if (inputs.date_format_combo == "DDMMYY") return QStringLiteral("ddMMyy");
    if (inputs.date_format_combo == "MMDDYY") return QStringLiteral("MMddyy");
    return QStringLiteral("yyMMdd");
}

std::string get_date_string(const NamingInputs& inputs) {
    // inputs.today must hold a callable when use_today is set, as calling an empty std::function
    // throws.
    const QDate date = inputs.use_today ? inputs.today() : inputs._selected_date;
    // An invalid date turns into an empty text, so the date element then drops out of the name.
    return date.toString(_date_qt_format(inputs)).toStdString();
}

std::string get_clip_type_string(const NamingInputs& inputs) {
    if (inputs.clip_type_combo == "Reels") return "R";
    // The season is put in as typed: "02" gives "s02e".
    if (inputs.clip_type_combo == "S_Ep")
        return "s" + (inputs.season_input.empty() ? std::string("1") : inputs.season_input) + "e";
    return "LP";
}

ReelOrder ReelOrder::range(std::int64_t first, std::int64_t last) {
    ReelOrder order;
    // A reversed range such as 6 to 4 leaves the order empty, so clips are then numbered by their
    // own position.
    if (first <= last) order.range_ = {first, last};
    return order;
}

ReelOrder ReelOrder::list(std::vector<std::int64_t> numbers) {
    ReelOrder order;
    order.list_ = std::move(numbers);
    return order;
}

std::optional<std::int64_t> ReelOrder::number(std::int64_t position) const {
    if (position < 1) return std::nullopt;
    if (range_) {
        const auto [first, last] = *range_;
        // The sum is made in 128 bits because a first number near the 64-bit limit plus the
        // position could overflow. Once the value is known not to exceed last, it fits 64 bits
        // again.
        const __int128 value = static_cast<__int128>(first) + position - 1;
        if (value > last) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    // The position is at least 1 here, so the unsigned cast cannot turn a negative into a huge
    // number.
    if (static_cast<std::uint64_t>(position) > list_.size()) return std::nullopt;
    return list_[static_cast<size_t>(position - 1)];
}

ReelOrder _parse_reel_order(std::string_view raw) {
    const std::string_view text = text::trim(raw);
    if (text.empty()) return {};
    // A comma anywhere makes the text a list, even when it also holds a dash. Without one, the
    // first dash splits the range, so "-3" has no first number and gives the empty order.
    if (text.find('-') != std::string_view::npos && text.find(',') == std::string_view::npos) {
        const size_t dash = text.find('-');
        const auto first = whole_number_with_blanks(text.substr(0, dash));
        const auto last = whole_number_with_blanks(text.substr(dash + 1));
        if (!first || !last) return {};
        return ReelOrder::range(*first, *last);
    }
    std::vector<std::int64_t> numbers;
    size_t begin = 0;
    // The bound includes text.size() so that a text ending in a comma gets one last, empty piece;
    // after a final piece without a comma, begin is size + 1 and the loop ends.
    while (begin <= text.size()) {
        const size_t comma = std::min(text.find(',', begin), text.size());
        const std::string_view piece = text::trim(text.substr(begin, comma - begin));
        // Empty pieces are skipped, so "2,,3," reads as 2 and 3.
        if (!piece.empty()) {
            const auto number = text::parse_whole_number(piece);
            if (!number) return {};
            numbers.push_back(*number);
        }
        begin = comma + 1;
    }
    return ReelOrder::list(std::move(numbers));
}

std::string _format_index(std::int64_t clip_index, std::string_view fmt, std::int64_t start) {
    // Widening before the arithmetic keeps an extreme start from overflowing. Clip 3 with start 5
    // gives 7, written "07" for the format "01".
    const __int128 n = static_cast<__int128>(clip_index) - 1 + start;
    if (fmt == "1" || fmt == "01" || fmt == "001") return zero_padded(n, fmt.size());
    if (fmt == "A") return letters(n, 'A');
    if (fmt == "a") return letters(n, 'a');
    return decimal(n);
}

}  // namespace velmor
