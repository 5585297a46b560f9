// The delivery standards a loudness analysis is judged against, their display labels and short
// codes, and the pass / fail / undetermined judgement of one clip against one standard.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velmor/loudness/loudness_result.h"

namespace velmor {

struct LufsRange {
    std::optional<double> low;   // LUFS, inclusive; absent: no bound
    std::optional<double> high;  // LUFS, inclusive; absent: no bound
};

struct StandardSpec {
    std::optional<LufsRange> lufs;
    bool dialog_gated = false;       // the lufs range judges dialog_lufs instead of lufs
    std::optional<double> tp_max;    // dBTP, inclusive
    std::optional<double> lra_max;   // LU, inclusive
    std::optional<double> leqm_max;  // dB SPL, inclusive

    bool needs_dialog_gated() const { return dialog_gated; }
    bool needs_leqm() const { return leqm_max.has_value(); }
};

// In display order: options checkboxes, matrix columns, legend and badges all follow it.
extern const std::vector<std::pair<std::string, StandardSpec>> DELIVERY_STANDARDS;

// Labels exist only where the key is not what the user should read.
extern const std::vector<std::pair<std::string, std::string>> STANDARD_DISPLAY_LABELS;
extern const std::vector<std::pair<std::string, std::string>> STANDARD_SHORT_CODES;

// The limits of a key of DELIVERY_STANDARDS, or nullptr.
const StandardSpec* find_standard(std::string_view name);

std::string _standard_display_label(std::string_view name);

// For a key without a code: its first four characters (code points) upper-cased.
std::string _standard_short_code(std::string_view name);

// true pass, false fail, nullopt undetermined (a value the standard needs was not measured).
// Reads lufs, dialog_lufs, true_peak, lra and leqm only; callers keep error records out.
std::optional<bool> _passes_standard(const LoudnessResult& result, const StandardSpec& spec);

}  // namespace velmor
