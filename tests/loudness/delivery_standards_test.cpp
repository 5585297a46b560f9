// The standards table and the tri-state judgement: bounds are inclusive, checks stop at the first
// decisive outcome, a missing loudness range is no reason to leave a verdict open.
#include "velmor/loudness/delivery_standards.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

// Rows are compared with the table by index, so inserting, dropping or moving a standard fails
// here as well as a changed text. The key is what a lookup uses, while label and code are display
// forms that may differ from it: the key "Amazon" is shown as "Amazon (preset)".
TEST(DeliveryStandards, TableOrderLabelsAndCodes) {
    struct Row {
        const char* key;
        const char* label;
        const char* code;
        // Expected answers of needs_dialog_gated() and needs_leqm(): which standards are judged on
        // a loudness other than the integrated one.
        bool dialog;
        bool leqm;
    };
    const Row expected[] = {
        {"EBU R128", "EBU R128", "EBU", false, false},
        {"Netflix", "Netflix", "NFLX", true, false},
        {"Amazon", "Amazon (preset)", "AMZN", true, false},
        {"Broadcast US", "US Broadcast / ATSC A/85", "USB", false, false},
        {"YouTube", "YouTube (reference)", "YT", false, false},
        {"Theatrical", "Theatrical (reference)", "THEA", false, false},
        {"Cinema Trailer", "Cinema Trailer", "TRLR", false, true},
    };
    // Must stop the test on a mismatch: the loop below runs over the expected rows and would index
    // past the end of a shorter table.
    ASSERT_EQ(DELIVERY_STANDARDS.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(DELIVERY_STANDARDS[i].first, expected[i].key);
        EXPECT_EQ(_standard_display_label(expected[i].key), expected[i].label);
        EXPECT_EQ(_standard_short_code(expected[i].key), expected[i].code);
        EXPECT_EQ(DELIVERY_STANDARDS[i].second.needs_dialog_gated(), expected[i].dialog);
        EXPECT_EQ(DELIVERY_STANDARDS[i].second.needs_leqm(), expected[i].leqm);
    }
}

// A key outside the table is no error for the two text functions. The label falls back to the key
// itself and the code to its first four characters in upper case, or fewer if the key is shorter.
// Only find_standard reports the key as unknown, with an empty optional.
TEST(DeliveryStandards, UnknownKeys) {
    EXPECT_EQ(_standard_short_code("Custom Standard"), "CUST");
    EXPECT_EQ(_standard_display_label("Custom Standard"), "Custom Standard");
    EXPECT_EQ(_standard_short_code("ab"), "AB");
    // Counting bytes would stop after "tél", as each é takes two bytes in UTF-8. The upper-casing
    // has to cover é as well, not just ASCII letters.
    EXPECT_EQ(_standard_short_code("télé-2"), "TÉLÉ");  // four characters, not four bytes
    EXPECT_EQ(find_standard("Custom Standard"), std::nullopt);
}

// A measured record with the values the judgement reads.
LoudnessResult measured(double lufs, double dialog_lufs, double true_peak, double lra, double leqm) {
    // Fields not set here keep the defaults of LoudnessResult. The verdict cases overwrite the
    // window maxima, file format and dialog text afterwards.
    LoudnessResult r;
    r.lufs = lufs;
    r.dialog_lufs = dialog_lufs;
    r.true_peak = true_peak;
    r.lra = lra;
    r.leqm = leqm;
    return r;
}

// Runs _passes_standard on built-in specs found by key. A NaN input stands for a value that was
// not measured, and the rows vary one bound at a time around its limit.
TEST(DeliveryStandards, Judgement) {
    const double nan = kNaN;
    struct Case {
        const char* what;
        const char* standard;
        double lufs, dialog_lufs, true_peak, lra, leqm;
        // True is a pass, false a fail, and an empty optional means a value needed for the
        // decision is missing.
        std::optional<bool> expected;
    };
    // The order of checks shows in two EBU rows. At -30.0 LUFS with a NaN peak the loudness has
    // already failed, so the result is false. With NaN loudness and a peak of 0.0 the check stops
    // at the missing loudness and stays open, although the peak is over -1.0. The values are
    // compared unrounded: -21.96 would print as -22.0 with one decimal, but lies above the bound
    // and fails.
    const Case cases[] = {
        {"EBU all bounds exactly", "EBU R128", -22.0, nan, -1.0, 20.0, nan, true},
        {"EBU low bound exactly", "EBU R128", -24.0, nan, -1.0, 5.0, nan, true},
        {"EBU -21.96 fails unrounded", "EBU R128", -21.96, nan, -1.0, 5.0, nan, false},
        {"EBU too quiet", "EBU R128", -24.01, nan, -3.0, 5.0, nan, false},
        {"EBU true peak over", "EBU R128", -23.0, nan, -0.9, 5.0, nan, false},
        {"EBU lra over", "EBU R128", -23.0, nan, -2.0, 20.1, nan, false},
        {"EBU lra NaN judged on the rest", "EBU R128", -23.0, nan, -2.0, nan, nan, true},
        {"EBU loudness first: fail despite NaN peak", "EBU R128", -30.0, nan, nan, 5.0, nan, false},
        {"EBU NaN loudness undetermined despite hot peak", "EBU R128", nan, nan, 0.0, 5.0, nan, std::nullopt},
        {"EBU NaN peak undetermined", "EBU R128", -23.0, nan, nan, 5.0, nan, std::nullopt},
        {"Netflix dialog NaN undetermined", "Netflix", -27.0, nan, -3.0, nan, nan, std::nullopt},
        {"Netflix judges dialog loudness", "Netflix", -10.0, -27.0, -3.0, nan, nan, true},
        {"Amazon dialog too loud", "Amazon", -27.0, -24.9, -3.0, nan, nan, false},
        {"YouTube very quiet passes", "YouTube", -70.0, nan, -20.0, nan, nan, true},
        {"YouTube -14.0 passes", "YouTube", -14.0, nan, -1.0, nan, nan, true},
        {"YouTube -13.9 fails", "YouTube", -13.9, nan, -1.0, nan, nan, false},
        {"Broadcast US peak -2 exactly", "Broadcast US", -24.0, nan, -2.0, nan, nan, true},
        {"Theatrical low end", "Theatrical", -31.0, nan, -5.0, nan, nan, true},
        {"Trailer NaN undetermined", "Cinema Trailer", -23.0, nan, -1.0, nan, nan, std::nullopt},
        {"Trailer 85.0 passes", "Cinema Trailer", nan, nan, nan, nan, 85.0, true},
        {"Trailer 85.1 fails", "Cinema Trailer", nan, nan, nan, nan, 85.1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoudnessResult r = measured(c.lufs, c.dialog_lufs, c.true_peak, c.lra, c.leqm);
        const std::optional<StandardSpec> spec = find_standard(c.standard);
        // Ends the test if the key is not found, because the next line dereferences the optional.
        ASSERT_TRUE(spec);
        EXPECT_EQ(_passes_standard(r, *spec), c.expected);
    }
}

// A custom standard with the fields only custom specs have, each on its own.
StandardSpec custom(void (*set)(StandardSpec&)) {
    // Starts from a default spec, which sets no limit, so a verdict can come only from the fields
    // the setter fills in. The setter is a plain function pointer, so the lambdas passed in cannot
    // capture anything.
    StandardSpec spec;
    set(spec);
    return spec;
}

// The verdict says why, in the order the checks run, and gives the gain to the standard's target
// (the middle of its range, or its one bound) with the true peak that gain would leave.
TEST(DeliveryStandards, VerdictsSayWhyAndGiveTheGain) {
    const double nan = kNaN;
    using O = VerdictOutcome;
    // The single-limit specs have no loudness target, which is why their rows expect neither a
    // gain nor a peak after gain, whether they pass or fail.
    const StandardSpec max_s = custom([](StandardSpec& s) { s.max_short_term = -18.0; });
    const StandardSpec max_m = custom([](StandardSpec& s) { s.max_momentary = -10.0; });
    const StandardSpec rate = custom([](StandardSpec& s) { s.sample_rates = {48000, 96000}; });
    const StandardSpec depth = custom([](StandardSpec& s) { s.bit_depths = {24}; });
    // In bit_depths a 0 stands for floating point, not for an unknown width.
    const StandardSpec float_only = custom([](StandardSpec& s) { s.bit_depths = {0}; });
    // Two limits in one spec show which is reported first. At -20.0 LUFS and a short-term maximum
    // of -10.0 both are broken, and the reason names the integrated loudness.
    const StandardSpec loud_and_s = custom([](StandardSpec& s) {
        s.lufs = LufsRange{-25.0, -23.0};
        s.max_short_term = -18.0;
    });
    struct Case {
        const char* what;
        StandardSpec spec;
        double lufs, dialog_lufs, true_peak, lra, leqm, max_s, max_m;
        int sample_rate, bit_depth;
        // Needed because a bit depth of 0 is not unique to floating point. With 0 and "FLOAT" the
        // float-only spec passes; with 0 and "ULAW" it fails, and the encoding name takes the
        // place of the width in the reason.
        const char* encoding;
        // Separates two causes of a missing dialog loudness. The text "No speech detected in
        // audio" gives the reason "no speech detected", an empty text gives "dialog-gated loudness
        // not measured"; both stay undetermined.
        const char* dialog_info;
        O outcome;
        // Empty on a pass. Negative numbers are written with the minus sign U+2212, not the ASCII
        // hyphen, so a changed sign breaks the comparison.
        std::string reason;
        // The gain is target minus measured value, and tp_after is the true peak plus that gain.
        // Both are empty without a target or a measured loudness; tp_after is also empty when the
        // peak is missing, while the gain remains.
        std::optional<double> gain, tp_after;
    };
    // The results are dereferenced at once, so these four keys have to stay in the built-in table.
    const StandardSpec ebu = *find_standard("EBU R128"), netflix = *find_standard("Netflix"),
                       youtube = *find_standard("YouTube"), trailer = *find_standard("Cinema Trailer");
    // EBU R128 aims at -23.0, the middle of -24.0 to -22.0: from -21.4 the gain is -1.6, and a
    // peak of -3.0 ends at -4.6. YouTube has one bound, -14.0, so -30.0 needs +16.0 and lifts a
    // peak of -10.0 to +6.0. The trailer works on Leq(m): 85.0 - 87.5 = -2.5. For -21.96 the
    // reason prints two decimals, since one would read as -22.0 above -22.0.
    const Case cases[] = {
        {"EBU every bound exactly", ebu, -22.0, nan, -1.0, 20.0, nan, nan, nan, 48000, 24, "", "", O::Pass, "",
         -1.0, -2.0},
        {"EBU too loud", ebu, -21.4, nan, -3.0, 5.0, nan, nan, nan, 48000, 24, "", "", O::Fail,
         "integrated \u221221.4 LUFS above \u221222.0", -1.6, -4.6},
        {"EBU just too loud shows the digits that matter", ebu, -21.96, nan, -3.0, 5.0, nan, nan, nan, 48000, 24,
         "", "", O::Fail, "integrated \u221221.96 LUFS above \u221222.0", -1.04, -4.04},
        {"EBU too quiet, peak missing", ebu, -30.0, nan, nan, 5.0, nan, nan, nan, 48000, 24, "", "", O::Fail,
         "integrated \u221230.0 LUFS below \u221224.0", 7.0, std::nullopt},
        {"EBU hot peak", ebu, -23.0, nan, -0.6, 5.0, nan, nan, nan, 48000, 24, "", "", O::Fail,
         "true peak \u22120.6 dBTP above \u22121.0", 0.0, -0.6},
        {"EBU wide range", ebu, -23.0, nan, -3.0, 21.3, nan, nan, nan, 48000, 24, "", "", O::Fail,
         "LRA 21.3 LU above 20.0", 0.0, -3.0},
        {"EBU loudness missing", ebu, nan, nan, 0.0, 5.0, nan, nan, nan, 48000, 24, "", "", O::Undetermined,
         "integrated loudness not measured", std::nullopt, std::nullopt},
        {"EBU peak missing", ebu, -23.0, nan, nan, 5.0, nan, nan, nan, 48000, 24, "", "", O::Undetermined,
         "true peak not measured", 0.0, std::nullopt},
        {"Netflix without speech", netflix, -27.0, nan, -3.0, nan, nan, nan, nan, 48000, 24, "",
         "No speech detected in audio", O::Undetermined, "no speech detected", std::nullopt, std::nullopt},
        {"Netflix not run", netflix, -27.0, nan, -3.0, nan, nan, nan, nan, 48000, 24, "", "", O::Undetermined,
         "dialog-gated loudness not measured", std::nullopt, std::nullopt},
        {"Netflix judges the dialog", netflix, -10.0, -20.0, -3.0, nan, nan, nan, nan, 48000, 24, "", "DI on C",
         O::Fail, "dialog-gated \u221220.0 LUFS above \u221225.0", -7.0, -10.0},
        {"YouTube: quiet passes, the gain shows a limiter is needed", youtube, -30.0, nan, -10.0, nan, nan, nan,
         nan, 48000, 24, "", "", O::Pass, "", 16.0, 6.0},
        {"Trailer without Leq(m)", trailer, -23.0, nan, -1.0, nan, nan, nan, nan, 48000, 24, "", "",
         O::Undetermined, "Leq(m) not measured", std::nullopt, std::nullopt},
        {"Trailer judged on Leq(m)", trailer, -23.0, nan, -1.0, nan, 87.5, nan, nan, 48000, 24, "", "", O::Fail,
         "Leq(m) 87.5 dB above 85.0", -2.5, -3.5},
        {"max short-term over", max_s, -23.0, nan, -1.0, nan, nan, -16.2, -12.0, 48000, 24, "", "", O::Fail,
         "max short-term \u221216.2 LUFS above \u221218.0", std::nullopt, std::nullopt},
        {"max short-term on a short clip", max_s, -23.0, nan, -1.0, nan, nan, nan, -12.0, 48000, 24, "", "",
         O::Undetermined, "max short-term not measured (clip shorter than 3 s)", std::nullopt, std::nullopt},
        {"max momentary at its limit", max_m, -23.0, nan, -1.0, nan, nan, -16.2, -10.0, 48000, 24, "", "",
         O::Pass, "", std::nullopt, std::nullopt},
        {"loudness is judged before max short-term", loud_and_s, -20.0, nan, -1.0, nan, nan, -10.0, -8.0, 48000,
         24, "", "", O::Fail, "integrated \u221220.0 LUFS above \u221223.0", -4.0, -5.0},
        {"another sample rate", rate, -23.0, nan, -1.0, nan, nan, nan, nan, 44100, 24, "", "", O::Fail,
         "sample rate 44100 Hz, not 48000 or 96000 Hz", std::nullopt, std::nullopt},
        {"a listed sample rate", rate, -23.0, nan, -1.0, nan, nan, nan, nan, 96000, 16, "", "", O::Pass, "",
         std::nullopt, std::nullopt},
        {"another bit depth", depth, -23.0, nan, -1.0, nan, nan, nan, nan, 48000, 16, "PCM_16", "", O::Fail,
         "bit depth 16-bit, not 24-bit", std::nullopt, std::nullopt},
        {"floating point is no 24-bit file", depth, -23.0, nan, -1.0, nan, nan, nan, nan, 48000, 0, "FLOAT", "",
         O::Fail, "bit depth float, not 24-bit", std::nullopt, std::nullopt},
        {"floating point where 0 is listed", float_only, -23.0, nan, -1.0, nan, nan, nan, nan, 48000, 0,
         "FLOAT", "", O::Pass, "", std::nullopt, std::nullopt},
        {"µ-law has no width but is no floating point", float_only, -23.0, nan, -1.0, nan, nan, nan, nan,
         48000, 0, "ULAW", "", O::Fail, "bit depth ULAW, not float", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoudnessResult r = measured(c.lufs, c.dialog_lufs, c.true_peak, c.lra, c.leqm);
        r.max_short_term = c.max_s;
        r.max_momentary = c.max_m;
        r.sample_rate = c.sample_rate;
        r.bit_depth = c.bit_depth;
        r.encoding = c.encoding;
        r.dialog_info = c.dialog_info;
        const Verdict v = judge_standard(r, c.spec);
        EXPECT_EQ(v.outcome, c.outcome);
        EXPECT_EQ(v.reason, c.reason);
        // Presence is compared first and on its own, so a gain that is wrongly missing or wrongly
        // present fails even though the value check below is then skipped.
        EXPECT_EQ(v.gain_db.has_value(), c.gain.has_value());
        // A tolerance is needed because decimals such as -21.96 have no exact binary form, so the
        // computed -1.04 may differ in its last digits.
        if (v.gain_db && c.gain) EXPECT_NEAR(*v.gain_db, *c.gain, 1e-9);
        EXPECT_EQ(v.true_peak_after_gain.has_value(), c.tp_after.has_value());
        if (v.true_peak_after_gain && c.tp_after) EXPECT_NEAR(*v.true_peak_after_gain, *c.tp_after, 1e-9);
        // The tri-state judgement is the verdict's outcome.
        const std::optional<bool> tri = _passes_standard(r, c.spec);
        // Ties the two functions together on every row: undetermined becomes an empty optional,
        // pass true and fail false. The bool is wrapped explicitly because std::nullopt and a bare
        // bool have no common type in a conditional expression.
        EXPECT_EQ(tri, c.outcome == O::Undetermined ? std::nullopt : std::optional<bool>(c.outcome == O::Pass));
    }
}

TEST(DeliveryStandards, VerdictJson) {
    // An ordered_json keeps the keys in the order they were inserted, where the plain json type
    // would sort them. That makes the key order part of what is checked.
    const nlohmann::ordered_json fail =
        to_json(Verdict{VerdictOutcome::Fail, "true peak \u22120.6 dBTP above \u22121.0", 0.5, -0.1});
    std::vector<std::string> keys;
    for (const auto& item : fail.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"outcome", "reason", "gain_db", "true_peak_after_gain"}));
    EXPECT_EQ(fail["outcome"], "fail");
    EXPECT_EQ(fail["reason"], "true peak \u22120.6 dBTP above \u22121.0");
    EXPECT_EQ(fail["gain_db"], 0.5);
    EXPECT_EQ(fail["true_peak_after_gain"], -0.1);
    // Empty optionals are written as null instead of being left out, so a reader finds the same
    // four keys in any verdict. Comparing the dumped text fixes the order and the compact form
    // too.
    EXPECT_EQ(to_json(Verdict{VerdictOutcome::Undetermined, "no speech detected", {}, {}}).dump(),
              R"({"outcome":"undetermined","reason":"no speech detected","gain_db":null,"true_peak_after_gain":null})");
}

TEST(DeliveryStandards, LimitsForTheLegend) {
    const std::pair<const char*, std::string> cases[] = {
        {"EBU R128", "\u221224.0 to \u221222.0 LUFS, TP \u2264 \u22121.0 dBTP, LRA \u2264 20.0 LU"},
        {"Netflix", "\u221229.0 to \u221225.0 LUFS dialog-gated, TP \u2264 \u22122.0 dBTP"},
        {"YouTube", "\u2264 \u221214.0 LUFS, TP \u2264 \u22121.0 dBTP"},
        {"Cinema Trailer", "Leq(m) \u2264 85.0 dB"},
    };
    for (const auto& [key, text] : cases) EXPECT_EQ(standard_limits_text(*find_standard(key)), text) << key;
    // Covers what the rows above do not: a lower bound alone, both window maxima, sample rates and
    // bit depths. The 0 in bit_depths is printed as "float".
    StandardSpec spec;
    spec.lufs = LufsRange{-30.0, std::nullopt};
    spec.max_short_term = -18.0;
    spec.max_momentary = -10.0;
    spec.sample_rates = {48000};
    spec.bit_depths = {24, 0};
    EXPECT_EQ(standard_limits_text(spec),
              "\u2265 \u221230.0 LUFS, max S \u2264 \u221218.0 LUFS, max M \u2264 \u221210.0 LUFS, 48000 Hz, "
              "24-bit or float");
}

// Custom specs follow the built-ins everywhere a standard is looked up, by key or by code.
TEST(DeliveryStandards, CustomSpecsFollowTheBuiltIns) {
    StandardSpec spec;
    spec.lufs = LufsRange{-25.0, -23.0};
    spec.max_short_term = -18.0;
    // The custom list is state shared by the lookup functions, so this one call changes the
    // results of all the lookups below. Nothing passed in here is true, yet the entry read back
    // must have custom set.
    set_custom_standards({{"Broadcaster X", "Broadcaster X (2026)", "BX26", spec, false}}, "");
    const std::vector<std::string> keys = delivery_standard_keys();
    ASSERT_EQ(keys.size(), DELIVERY_STANDARDS.size() + 1);
    EXPECT_EQ(keys.back(), "Broadcaster X");
    EXPECT_TRUE(delivery_standards().back().custom);
    EXPECT_EQ(_standard_display_label("Broadcaster X"), "Broadcaster X (2026)");
    EXPECT_EQ(_standard_short_code("Broadcaster X"), "BX26");
    // The lookup ignores case and accepts either a code or a key, but returns the key in its
    // registered spelling, ready for find_standard.
    EXPECT_EQ(standard_key_for("bx26"), "Broadcaster X");
    EXPECT_EQ(standard_key_for("ebu"), "EBU R128");
    EXPECT_EQ(standard_key_for("broadcaster x"), "Broadcaster X");
    EXPECT_EQ(standard_key_for("nope"), std::nullopt);
    // Guards the dereference on the next line.
    ASSERT_TRUE(find_standard("Broadcaster X"));
    EXPECT_EQ(find_standard("Broadcaster X")->max_short_term, -18.0);

    // A call replaces the earlier list instead of adding to it. The empty list removes
    // "Broadcaster X", and the message is kept for custom_standards_refusal() to return.
    set_custom_standards({}, "delivery_specs.json: \"XX\" has an unknown field \"lufs_max\"");
    EXPECT_EQ(delivery_standard_keys().size(), DELIVERY_STANDARDS.size());
    EXPECT_EQ(find_standard("Broadcaster X"), std::nullopt);
    EXPECT_NE(custom_standards_refusal().find("lufs_max"), std::string::npos);
    // Leaves no custom standards behind for tests that run later in the same process.
    set_custom_standards({});
}

}  // namespace
}  // namespace velmor
