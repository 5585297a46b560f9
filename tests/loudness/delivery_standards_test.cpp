// The standards table and the tri-state judgement: bounds are inclusive, checks stop at the first
// decisive outcome, a missing loudness range is no reason to leave a verdict open.
#include "velmor/loudness/delivery_standards.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

TEST(DeliveryStandards, TableOrderLabelsAndCodes) {
    struct Row {
        const char* key;
        const char* label;
        const char* code;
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

TEST(DeliveryStandards, UnknownKeys) {
    EXPECT_EQ(_standard_short_code("Custom Spec"), "CUST");
    EXPECT_EQ(_standard_display_label("Custom Spec"), "Custom Spec");
    EXPECT_EQ(_standard_short_code("ab"), "AB");
    EXPECT_EQ(_standard_short_code("télé-2"), "TÉLÉ");  // four characters, not four bytes
    EXPECT_EQ(find_standard("Custom Spec"), nullptr);
}

TEST(DeliveryStandards, Judgement) {
    const double nan = kNaN;
    struct Case {
        const char* what;
        const char* standard;
        double lufs, dialog_lufs, true_peak, lra, leqm;
        std::optional<bool> expected;
    };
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
        LoudnessResult r;
        r.lufs = c.lufs;
        r.dialog_lufs = c.dialog_lufs;
        r.true_peak = c.true_peak;
        r.lra = c.lra;
        r.leqm = c.leqm;
        const StandardSpec* spec = find_standard(c.standard);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(_passes_standard(r, *spec), c.expected);
    }
}

}  // namespace
}  // namespace velmor
