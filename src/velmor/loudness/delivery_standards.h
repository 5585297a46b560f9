// The delivery standards a loudness analysis is judged against: the seven built-ins and the
// custom specs of the user's delivery_specs.json after them, their display labels and short
// codes, and the judgement of one clip against one standard, with the reason, the gain that would
// bring the clip to the standard's target and the true peak after that gain.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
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
    // Only custom specs have these.
    std::optional<double> max_short_term;  // LUFS, inclusive: the highest 3 s loudness
    std::optional<double> max_momentary;   // LUFS, inclusive: the highest 400 ms loudness
    std::vector<int> sample_rates;         // Hz; empty: any
    std::vector<int> bit_depths;           // bits, 0 for floating point; empty: any

    bool needs_dialog_gated() const { return dialog_gated; }
    bool needs_leqm() const { return leqm_max.has_value(); }
};

// The seven built-ins, in display order: options checkboxes, matrix columns, legend and badges all
// follow it, with the custom specs after them.
extern const std::vector<std::pair<std::string, StandardSpec>> DELIVERY_STANDARDS;

// Labels exist only where the key is not what the user should read.
extern const std::vector<std::pair<std::string, std::string>> STANDARD_DISPLAY_LABELS;
extern const std::vector<std::pair<std::string, std::string>> STANDARD_SHORT_CODES;

// One standard as the user meets it.
struct DeliveryStandard {
    std::string key;
    std::string label;  // display label
    std::string code;   // short code, at most 5 characters for a custom standard
    StandardSpec spec;
    bool custom = false;
};

// Replaces the custom specs in effect (delivery_specs.json as last read) and the message of its
// refusal ("" when the file was read or is absent). Safe from any thread; callers keep a copy.
void set_custom_standards(std::vector<DeliveryStandard> custom, std::string refusal = {});
std::vector<DeliveryStandard> custom_standards();
std::string custom_standards_refusal();

// The built-ins then the custom specs, in display order.
std::vector<DeliveryStandard> delivery_standards();
std::vector<std::string> delivery_standard_keys();

// The limits of a standard's key (built-in or custom); nullopt for an unknown key.
std::optional<StandardSpec> find_standard(std::string_view name);

// The key of the standard whose key or short code is `name`, letter case ignored; nullopt if none.
std::optional<std::string> standard_key_for(std::string_view name);

std::string _standard_display_label(std::string_view name);

// For a key without a code: its first four characters (code points) upper-cased.
std::string _standard_short_code(std::string_view name);

// The first four characters (code points) of `key` upper-cased: the code of a standard that names
// none, whatever the custom specs in effect.
std::string default_short_code(std::string_view key);

// "−24.0 to −22.0 LUFS, TP ≤ −1.0 dBTP, LRA ≤ 20.0 LU": a standard's limits for a legend, with the
// typographic minus.
std::string standard_limits_text(const StandardSpec& spec);

enum class VerdictOutcome { Pass, Fail, Undetermined };

struct Verdict {
    VerdictOutcome outcome = VerdictOutcome::Undetermined;
    // The first failing or missing value with its limit ("integrated −21.4 LUFS above −22.0",
    // "no speech detected"); "" for a pass.
    std::string reason;
    // dB that bring the judged loudness (dialog-gated where the standard says so, Leq(m) for a standard
    // that judges only Leq(m)) to the middle of the standard's range, or to its one bound; nullopt when
    // the standard judges no loudness or the value was not measured.
    std::optional<double> gain_db;
    std::optional<double> true_peak_after_gain;  // dBTP: true_peak + gain_db
};

// Judges a measured record (callers keep error records out). The checks run in a fixed order and
// stop at the first decisive outcome: loudness, true peak, loudness range (a missing range never
// leaves the verdict open), Leq(m), then a custom standard's max short-term, max momentary, sample
// rate and bit depth.
Verdict judge_standard(const LoudnessResult& result, const StandardSpec& spec);

// true pass, false fail, nullopt undetermined: judge_standard's outcome.
std::optional<bool> _passes_standard(const LoudnessResult& result, const StandardSpec& spec);

// "pass", "fail" or "undetermined".
const char* verdict_outcome_name(VerdictOutcome outcome);

// {"outcome", "reason", "gain_db", "true_peak_after_gain"}, absent numbers as null.
nlohmann::ordered_json to_json(const Verdict& verdict);

// A value as the reasons and legends write it: `decimals` places and the typographic minus "−".
std::string signed_text(double value, int decimals = 1);

}  // namespace velmor
