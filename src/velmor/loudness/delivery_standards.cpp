// The standards table, the custom specs in effect and the judgement. The checks run in a fixed
// order and stop at the first decisive outcome, so an out-of-range loudness fails even when the
// true peak is missing.
#include "velmor/loudness/delivery_standards.h"

#include <QString>
#include <cmath>
#include <mutex>

namespace velmor {

// Judges measured values against the limits of a standard, and finds standards by key or short
// code among the built-in and the custom ones. set_custom_standards replaces a catalogue guarded
// by a mutex, and the lookups take copies from it, trying the built-in tables first.
// judge_standard gets its outcome from judge_limits and adds the gain that would bring the clip to
// its target; _passes_standard uses the outcome alone. The label and code tables are searched by
// the keys of this table, so a key changed here has to change there too.
const std::vector<std::pair<std::string, StandardSpec>> DELIVERY_STANDARDS = {
    {"EBU R128", {LufsRange{-24.0, -22.0}, false, -1.0, 20.0, std::nullopt}},
    {"Netflix", {LufsRange{-29.0, -25.0}, true, -2.0, std::nullopt, std::nullopt}},
    {"Amazon", {LufsRange{-29.0, -25.0}, true, -2.0, std::nullopt, std::nullopt}},
    {"Broadcast US", {LufsRange{-26.0, -22.0}, false, -2.0, std::nullopt, std::nullopt}},
    {"YouTube", {LufsRange{std::nullopt, -14.0}, false, -1.0, std::nullopt, std::nullopt}},
    {"Theatrical", {LufsRange{-31.0, -23.0}, false, -2.0, std::nullopt, std::nullopt}},
    {"Cinema Trailer", {std::nullopt, false, std::nullopt, std::nullopt, 85.0}},
};

// Holds just the keys whose label differs; "Netflix", for one, has no entry and is shown as its
// key.
const std::vector<std::pair<std::string, std::string>> STANDARD_DISPLAY_LABELS = {
    {"Broadcast US", "US Broadcast / ATSC A/85"},
    {"YouTube", "YouTube (reference)"},
    {"Theatrical", "Theatrical (reference)"},
    {"Amazon", "Amazon (preset)"},
};

// A built-in key without an entry would get its first four characters instead, "BROA" for
// "Broadcast US".
const std::vector<std::pair<std::string, std::string>> STANDARD_SHORT_CODES = {
    {"EBU R128", "EBU"}, {"Netflix", "NFLX"},    {"Amazon", "AMZN"},         {"Broadcast US", "USB"},
    {"YouTube", "YT"},   {"Theatrical", "THEA"}, {"Cinema Trailer", "TRLR"},
};

namespace {

// Returns a pointer into the table, or null when the key is not there; the match is exact,
// including letter case.
const std::string* lookup(const std::vector<std::pair<std::string, std::string>>& table,
                          std::string_view key) {
    for (const auto& [k, v] : table)
        if (k == key) return &v;
    return nullptr;
}

// The custom specs in effect. Replaced whole, read by copy, so a reader never sees half a file.
struct CustomCatalog {
    // Guards both members below. It is not recursive, so a function holding it must not call
    // another one that locks the catalogue.
    std::mutex mutex;
    std::vector<DeliveryStandard> standards;
    std::string refusal;
};

// A static inside a function is built on first use, and the language makes that initialisation
// thread-safe.
CustomCatalog& catalog() {
    static CustomCatalog c;
    return c;
}

// Returns a copy made under the lock, as a pointer into the list would dangle once
// set_custom_standards replaces it.
std::optional<DeliveryStandard> custom_standard(std::string_view key) {
    CustomCatalog& c = catalog();
    std::lock_guard lock(c.mutex);
    for (const DeliveryStandard& s : c.standards)
        if (s.key == key) return s;
    return std::nullopt;
}

const std::string kMinus = "\u2212";

// `value` and `limit` with enough decimals that they read differently (a value just over a limit
// of −22.0 shows as −21.96, not as −22.0).
std::pair<std::string, std::string> apart(double value, double limit) {
    for (int decimals = 1; decimals < 3; ++decimals) {
        const std::string v = signed_text(value, decimals), l = signed_text(limit, 1);
        if (v != l) return {v, l};
    }
    return {signed_text(value, 3), signed_text(limit, 1)};
}

// The caller has already compared the two. The unit brings its own leading space: "true peak",
// -0.5, " dBTP" and -1.0 give "true peak −0.5 dBTP above −1.0".
std::string over(const std::string& what, double value, const std::string& unit, double limit) {
    const auto [v, l] = apart(value, limit);
    return what + " " + v + unit + " above " + l;
}

std::string under(const std::string& what, double value, const std::string& unit, double limit) {
    const auto [v, l] = apart(value, limit);
    return what + " " + v + unit + " below " + l;
}

std::string depth_text(int bits) { return bits == 0 ? "float" : std::to_string(bits) + "-bit"; }

// "44100 or 48000", "16-bit, 24-bit or float".
std::string joined(const std::vector<int>& values, std::string (*text)(int)) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The separator goes before each entry but the first, with " or " before the last, so a
        // single value has none.
        if (i > 0) out += i + 1 == values.size() ? " or " : ", ";
        out += text(values[i]);
    }
    return out;
}

// Gives joined() a plain function to point to; std::to_string is overloaded and has no version
// with exactly this signature.
std::string rate_text(int hz) { return std::to_string(hz); }

// Gives false for an empty list, whereas an empty list in a spec means no restriction; callers
// test for that first.
bool listed(const std::vector<int>& values, int value) {
    for (int v : values)
        if (v == value) return true;
    return false;
}

// Leaves the two gain fields empty; judge_standard fills them in afterwards where it can.
Verdict fail(std::string reason) { return {VerdictOutcome::Fail, std::move(reason), {}, {}}; }
Verdict undetermined(std::string reason) { return {VerdictOutcome::Undetermined, std::move(reason), {}, {}}; }

// Why a dialog-gated value is missing, from what the speech detection said of it.
std::string missing_dialog_reason(const std::string& info) {
    if (info.empty()) return "dialog-gated loudness not measured";
    // Tests for a prefix, so the wording that the speech detection puts first in its text matters
    // here.
    if (info.rfind("No speech detected", 0) == 0) return "no speech detected";
    return "dialog-gated loudness not measured: " + info;
}

// The checks in their order; the first decisive one ends the judgement.
Verdict judge_limits(const LoudnessResult& r, const StandardSpec& spec) {
    if (spec.lufs) {
        const double value = spec.dialog_gated ? r.dialog_lufs : r.lufs;
        const std::string what = spec.dialog_gated ? "dialog-gated" : "integrated";
        // NaN has to be handled before the comparisons: they are all false for it, so a missing
        // value would slip through as within range.
        if (std::isnan(value))
            return undetermined(spec.dialog_gated ? missing_dialog_reason(r.dialog_info)
                                                  : "integrated loudness not measured");
        // Both ends are inclusive. With a range of -29 to -25, a value of -25.0 goes on to the
        // next check, while -24.5 fails as "above −25.0".
        if (spec.lufs->low && value < *spec.lufs->low) return fail(under(what, value, " LUFS", *spec.lufs->low));
        if (spec.lufs->high && value > *spec.lufs->high)
            return fail(over(what, value, " LUFS", *spec.lufs->high));
    }
    if (spec.tp_max) {
        // Ends the judgement even if a later limit would fail: with no true peak, an excessive
        // Leq(m) is not reported.
        if (std::isnan(r.true_peak)) return undetermined("true peak not measured");
        if (r.true_peak > *spec.tp_max) return fail(over("true peak", r.true_peak, " dBTP", *spec.tp_max));
    }
    // A missing loudness range never makes the outcome undetermined.
    if (spec.lra_max && !std::isnan(r.lra) && r.lra > *spec.lra_max)
        return fail(over("LRA", r.lra, " LU", *spec.lra_max));
    if (spec.leqm_max) {
        if (std::isnan(r.leqm)) return undetermined("Leq(m) not measured");
        if (r.leqm > *spec.leqm_max) return fail(over("Leq(m)", r.leqm, " dB", *spec.leqm_max));
    }
    if (spec.max_short_term) {
        if (std::isnan(r.max_short_term)) return undetermined("max short-term not measured (clip shorter than 3 s)");
        if (r.max_short_term > *spec.max_short_term)
            return fail(over("max short-term", r.max_short_term, " LUFS", *spec.max_short_term));
    }
    if (spec.max_momentary) {
        if (std::isnan(r.max_momentary))
            return undetermined("max momentary not measured (clip shorter than 0.4 s)");
        if (r.max_momentary > *spec.max_momentary)
            return fail(over("max momentary", r.max_momentary, " LUFS", *spec.max_momentary));
    }
    // The list is exact, without tolerance: 44100 against a list holding 48000 fails as "sample
    // rate 44100 Hz, not 48000 Hz".
    if (!spec.sample_rates.empty() && !listed(spec.sample_rates, r.sample_rate))
        return fail("sample rate " + std::to_string(r.sample_rate) + " Hz, not " +
                    joined(spec.sample_rates, rate_text) + " Hz");
    if (!spec.bit_depths.empty()) {
        // A format without a width that is not floating point (such as µ-law) is no listed depth,
        // not even 0 (floating point), and says its name.
        const bool unnamed = r.bit_depth == 0 && r.encoding != "FLOAT" && r.encoding != "DOUBLE";
        // unnamed is tested first because its depth is also 0 and would be found in a list that
        // allows floating point. A 16-bit clip against [24, 0] fails as "bit depth 16-bit, not
        // 24-bit or float".
        if (unnamed || !listed(spec.bit_depths, r.bit_depth)) {
            const std::string depth =
                unnamed ? (r.encoding.empty() ? "unknown" : r.encoding) : depth_text(r.bit_depth);
            return fail("bit depth " + depth + ", not " + joined(spec.bit_depths, depth_text));
        }
    }
    // Reached when no check decided, so a spec without limits passes, and so does a clip whose
    // only missing value is the loudness range.
    return {VerdictOutcome::Pass, "", {}, {}};
}

}  // namespace

void set_custom_standards(std::vector<DeliveryStandard> custom, std::string refusal) {
    // Marks the entries whatever the caller has set, before the lock is taken, as the vector is
    // still private to this call.
    for (DeliveryStandard& s : custom) s.custom = true;
    CustomCatalog& c = catalog();
    std::lock_guard lock(c.mutex);
    c.standards = std::move(custom);
    c.refusal = std::move(refusal);
}

std::vector<DeliveryStandard> custom_standards() {
    CustomCatalog& c = catalog();
    std::lock_guard lock(c.mutex);
    return c.standards;
}

std::string custom_standards_refusal() {
    CustomCatalog& c = catalog();
    std::lock_guard lock(c.mutex);
    return c.refusal;
}

std::vector<DeliveryStandard> delivery_standards() {
    std::vector<DeliveryStandard> all;
    // The mutex must not be held in this loop: the label of a key missing from the label table,
    // such as "Netflix", goes on to custom_standard, which locks it.
    for (const auto& [key, spec] : DELIVERY_STANDARDS)
        all.push_back({key, _standard_display_label(key), _standard_short_code(key), spec, false});
    // custom_standards() returns a copy that belongs to this loop, so moving out of it leaves the
    // catalogue untouched.
    for (DeliveryStandard& s : custom_standards()) all.push_back(std::move(s));
    return all;
}

std::vector<std::string> delivery_standard_keys() {
    std::vector<std::string> keys;
    for (const DeliveryStandard& s : delivery_standards()) keys.push_back(s.key);
    return keys;
}

// Matches the exact key and no short code; a name typed by a user goes through standard_key_for
// first.
std::optional<StandardSpec> find_standard(std::string_view name) {
    for (const auto& [key, spec] : DELIVERY_STANDARDS)
        if (key == name) return spec;
    if (auto custom = custom_standard(name)) return custom->spec;
    return std::nullopt;
}

// "nflx" and "NETFLIX" both give "Netflix", the spelling that find_standard needs. The first match
// wins, built-ins before custom standards.
std::optional<std::string> standard_key_for(std::string_view name) {
    const QString wanted = QString::fromUtf8(name.data(), qsizetype(name.size()));
    for (const DeliveryStandard& s : delivery_standards())
        if (wanted.compare(QString::fromStdString(s.key), Qt::CaseInsensitive) == 0 ||
            wanted.compare(QString::fromStdString(s.code), Qt::CaseInsensitive) == 0)
            return s.key;
    return std::nullopt;
}

// Tries the label table, then the custom label, then falls back to the name itself, so an unknown
// name still yields a text.
std::string _standard_display_label(std::string_view name) {
    if (const std::string* label = lookup(STANDARD_DISPLAY_LABELS, name)) return *label;
    if (auto custom = custom_standard(name); custom && !custom->label.empty()) return custom->label;
    return std::string(name);
}

std::string _standard_short_code(std::string_view name) {
    if (const std::string* code = lookup(STANDARD_SHORT_CODES, name)) return *code;
    if (auto custom = custom_standard(name); custom && !custom->code.empty()) return custom->code;
    return default_short_code(name);
}

std::string default_short_code(std::string_view name) {
    // Four characters, not four bytes: a key may hold letters outside ASCII.
    const QString key = QString::fromUtf8(name.data(), qsizetype(name.size()));
    qsizetype end = 0;
    // Steps over one character per turn, two UTF-16 units for a surrogate pair, and stops early
    // for a key shorter than four characters. "Loud TV" gives "LOUD".
    for (int n = 0; n < 4 && end < key.size(); ++n)
        end += (key.at(end).isHighSurrogate() && end + 1 < key.size()) ? 2 : 1;
    // The limit of four applies before upper-casing, which may lengthen the text; read_specs
    // checks the length again for that reason.
    return key.left(end).toUpper().toStdString();
}

std::string signed_text(double value, int decimals) {
    // QString::number ignores the user's locale, so the decimal separator is a point, as the test
    // for a negative zero expects.
    std::string text = QString::number(value, 'f', decimals).toStdString();
    // -0.04 with one decimal is "-0.0" and comes back as "0.0"; -23.5 gets the typographic minus
    // instead of the hyphen, so the result is for display and not for parsing.
    if (text.rfind('-', 0) == 0) {
        // "-0.0" is no negative number.
        if (text.find_first_not_of("-0.") == std::string::npos) return text.substr(1);
        return kMinus + text.substr(1);
    }
    return text;
}

std::string standard_limits_text(const StandardSpec& spec) {
    std::vector<std::string> parts;
    if (spec.lufs) {
        std::string range;
        if (spec.lufs->low && spec.lufs->high)
            range = signed_text(*spec.lufs->low) + " to " + signed_text(*spec.lufs->high) + " LUFS";
        else if (spec.lufs->high)
            range = "\u2264 " + signed_text(*spec.lufs->high) + " LUFS";
        else if (spec.lufs->low)
            range = "\u2265 " + signed_text(*spec.lufs->low) + " LUFS";
        // A range with both ends open has produced no text and is left out, along with its
        // dialog-gated note.
        if (!range.empty()) parts.push_back(range + (spec.dialog_gated ? " dialog-gated" : ""));
    }
    if (spec.tp_max) parts.push_back("TP \u2264 " + signed_text(*spec.tp_max) + " dBTP");
    if (spec.lra_max) parts.push_back("LRA \u2264 " + signed_text(*spec.lra_max) + " LU");
    if (spec.leqm_max) parts.push_back("Leq(m) \u2264 " + signed_text(*spec.leqm_max) + " dB");
    if (spec.max_short_term) parts.push_back("max S \u2264 " + signed_text(*spec.max_short_term) + " LUFS");
    if (spec.max_momentary) parts.push_back("max M \u2264 " + signed_text(*spec.max_momentary) + " LUFS");
    if (!spec.sample_rates.empty()) parts.push_back(joined(spec.sample_rates, rate_text) + " Hz");
    if (!spec.bit_depths.empty()) parts.push_back(joined(spec.bit_depths, depth_text));
    // Limits of -24 to -22 LUFS and a true peak of at most -1 read "−24.0 to −22.0 LUFS, TP ≤ −1.0
    // dBTP"; a spec without limits gives "".
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

// The gain is worked out whatever the outcome, so a passing clip gets one too. For a range of -24
// to -22 the target is -23: a clip at -26.5 needs +3.5 dB, which takes a true peak of -4.0 to
// -0.5.
Verdict judge_standard(const LoudnessResult& r, const StandardSpec& spec) {
    Verdict v = judge_limits(r, spec);
    double judged = kNaN, target = kNaN;
    // A loudness range takes precedence over Leq(m) as the source of the target. With one end open
    // the other end is the target, so an upper bound of -14 aims at -14.
    if (spec.lufs && (spec.lufs->low || spec.lufs->high)) {
        judged = spec.dialog_gated ? r.dialog_lufs : r.lufs;
        target = spec.lufs->low && spec.lufs->high ? (*spec.lufs->low + *spec.lufs->high) / 2.0
                                                   : spec.lufs->low.value_or(spec.lufs->high.value_or(kNaN));
    } else if (spec.leqm_max) {
        judged = r.leqm;
        target = *spec.leqm_max;
    }
    // When the judged value is missing or there is no target, both gain fields stay empty; a
    // missing true peak leaves out just the second.
    if (std::isfinite(judged) && std::isfinite(target)) {
        v.gain_db = target - judged;
        if (std::isfinite(r.true_peak)) v.true_peak_after_gain = r.true_peak + *v.gain_db;
    }
    return v;
}

// An empty result means undetermined, so callers must not treat it as false.
std::optional<bool> _passes_standard(const LoudnessResult& result, const StandardSpec& spec) {
    switch (judge_limits(result, spec).outcome) {
        case VerdictOutcome::Pass: return true;
        case VerdictOutcome::Fail: return false;
        case VerdictOutcome::Undetermined: break;
    }
    return std::nullopt;
}

const char* verdict_outcome_name(VerdictOutcome outcome) {
    switch (outcome) {
        case VerdictOutcome::Pass: return "pass";
        case VerdictOutcome::Fail: return "fail";
        // Leaves the switch for the shared return below, which also serves a value outside the
        // enumeration.
        case VerdictOutcome::Undetermined: break;
    }
    return "undetermined";
}

nlohmann::ordered_json to_json(const Verdict& v) {
    // JSON has no NaN or infinity, so those become null, as does an empty optional; the keys are
    // present either way.
    auto number = [](const std::optional<double>& x) {
        return x && std::isfinite(*x) ? nlohmann::ordered_json(*x) : nlohmann::ordered_json(nullptr);
    };
    // ordered_json keeps the keys in the order they are set here.
    nlohmann::ordered_json j;
    j["outcome"] = verdict_outcome_name(v.outcome);
    j["reason"] = v.reason;
    j["gain_db"] = number(v.gain_db);
    j["true_peak_after_gain"] = number(v.true_peak_after_gain);
    return j;
}

}  // namespace velmor
