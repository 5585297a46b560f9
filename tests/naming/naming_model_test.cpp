// The naming model: the documented name examples, every element's value, the counter formats,
// reel orders, dates and the assembly of names and segments.
#include "velmor/naming/naming_model.h"

#include <gtest/gtest.h>

#include <climits>

namespace velmor {
namespace {

// Default inputs on 1 March 2026.
NamingInputs on_first_of_march() {
    NamingInputs inputs;
    // The date comes from this callable, so replacing it fixes the date segment at 260301 whatever
    // day the tests run.
    inputs.today = [] { return QDate(2026, 3, 1); };
    return inputs;
}

TEST(NamingModel, DocumentedNames) {
    struct Case {
        const char* what;
        std::function<void(NamingInputs&)> set;
        std::string track;
        std::int64_t clip_index;
        std::string want;
    };
    const Case cases[] = {
        {"defaults", [](NamingInputs&) {}, "Dialog", 1,
         "260301_Project_V1_LP_Theatrical_Dialog_OV_EN_24fps_24bit_48khz"},
        {"music-and-effects track", [](NamingInputs&) {}, "MNE_Stem", 1,
         "260301_Project_V1_LP_Theatrical_MNE_Stem_24fps_24bit_48khz"},
        {"mne in any letter case, anywhere", [](NamingInputs&) {}, "FullMnE", 1,
         "260301_Project_V1_LP_Theatrical_FullMnE_24fps_24bit_48khz"},
        {"blanks around the project name stay", [](NamingInputs& in) { in.project_name = " Film "; }, "Dx", 1,
         "260301_ Film _V1_LP_Theatrical_Dx_OV_EN_24fps_24bit_48khz"},
        {"every choice changed",
         [](NamingInputs& in) {
             // The season is used as typed and the episode is padded to two digits, so season "02"
             // with clip 7 gives s02e07.
             in.project_name = "Show";
             in.export_version = "V2_RC1";
             in.format_combo = "NF";
             in.date_format_combo = "DDMMYY";
             in.clip_type_combo = "S_Ep";
             in.season_input = "02";
             in.lang_type_combo = "DUB";
             in.language_input = "DE";
             in.fps_combo = "23.976fps";
             in.bit_depth_combo = "16";
             in.sample_rate_combo = "44.1";
         },
         "Dx", 7, "010326_Show_V2_RC1_s02e07_NF_Dx_DUB_DE_23.976fps_16bit_44.1khz"},
        {"empty custom field leaves no trace",
         [](NamingInputs& in) {
             // An empty value is dropped before joining, so only one underscore stands between
             // Project and Dx.
             in.custom_fields["custom_1"] = {""};
             in.active_elements = {"project", "custom_1", "track"};
         },
         "Dx", 1, "Project_Dx"},
        {"custom field value as typed",
         [](NamingInputs& in) {
             // The field's own underscores are not merged with the separator: "_Temp Mix_", then
             // "_", then "Dx" gives two in a row.
             in.custom_fields["custom_1"] = {"_Temp Mix_"};
             in.active_elements = {"custom_1", "track"};
         },
         "Dx", 1, "_Temp Mix__Dx"},
        {"iterator counting to nothing adds no double underscore",
         [](NamingInputs& in) {
             // Clip 1 from start 0 counts to 0, which has no letter. With no prefix either, the
             // text is empty and the segment is left out.
             in.iterator_fields["iter_1"] = {"", "A", "0", true};
             in.active_elements = {"project", "iter_1", "track"};
         },
         "Dx", 1, "Project_Dx"},
        {"inactive elements and unknown ids give nothing",
         [](NamingInputs& in) {
             // custom_9 has no field behind it and nonsense is no element; both are skipped
             // without an error. Track comes before version because the name follows this list.
             in.active_elements = {"track", "custom_9", "nonsense", "version"};
         },
         "Dx", 1, "Dx_V1"},
        {"nothing active", [](NamingInputs& in) { in.active_elements.clear(); }, "Dx", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NamingInputs inputs = on_first_of_march();
        c.set(inputs);
        EXPECT_EQ(build_clip_name(inputs, c.track, c.clip_index, 10), c.want);
    }
}

TEST(NamingModel, SegmentsJoinToTheName) {
    NamingInputs inputs = on_first_of_march();
    // Prefix "T", two digits and a start of 1 turn clip 3 into T03. The two language elements give
    // nothing on an MnE track, so they must not appear as empty segments.
    inputs.iterator_fields["iter_2"] = {"T", "01", "1", true};
    inputs.active_elements = {"track", "iter_2", "ov_dub", "language"};
    const std::vector<Segment> want{{"track", "MnE"}, {"iter_2", "T03"}};
    EXPECT_EQ(build_clip_segments(inputs, "MnE", 3, 5), want);
    EXPECT_EQ(build_clip_name(inputs, "MnE", 3, 5), "MnE_T03");
    // total_clips has no say.
    EXPECT_EQ(build_clip_name(inputs, "MnE", 3, 1), build_clip_name(inputs, "MnE", 3, 999));
}

TEST(NamingModel, ClipTypeNumbers) {
    struct Case {
        std::string clip_type, season, order;
        std::vector<std::string> want;  // clips 1, 2, ...
    };
    // Clip n takes the nth number of the order, and a clip past its end falls back on its own
    // index. Numbers can therefore repeat: with "4-6", clips 1 and 4 both become R04. LP ignores
    // the order, while reels and episodes both use it.
    const Case cases[] = {
        {"LP", "", "4-6", {"LP", "LP"}},
        {"Reels", "", "4-6", {"R04", "R05", "R06", "R04"}},
        {"Reels", "", "2,3,5", {"R02", "R03", "R05", "R04"}},
        {"Reels", "", "", {"R01", "R02"}},
        {"Reels", "", "1-3,5", {"R01", "R02"}},  // not an order: own index
        {"Reels", "", "123", {"R123", "R02"}},
        {"Reels", "", "1-1000000000000", {"R01", "R02", "R03"}},
        {"S_Ep", "", "", {"s1e01", "s1e02", "s1e03"}},
        {"S_Ep", "2", "10,11", {"s2e10", "s2e11", "s2e03"}},
        {"S_Ep", "02", "", {"s02e01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip_type + " season '" + c.season + "' order '" + c.order + "'");
        NamingInputs inputs = on_first_of_march();
        inputs.clip_type_combo = c.clip_type;
        inputs.season_input = c.season;
        inputs.reel_order_input = c.order;
        for (size_t i = 0; i < c.want.size(); ++i) {
            // Clips count from 1 while want is indexed from 0.
            const std::int64_t clip = static_cast<std::int64_t>(i) + 1;
            // Global indices never reach the clip type.
            EXPECT_EQ(get_element_value(inputs, "clip_type", "Dx", clip, {{"clip_type", 40}}), c.want[i])
                << clip;
        }
    }
}

TEST(NamingModel, ClipTypeStem) {
    const std::pair<std::string, std::string> cases[] = {
        {"LP", "LP"}, {"Reels", "R"}, {"S_Ep", "s1e"}, {"Other", "LP"}};
    // The stem is the part before the number, as in R04 or s1e01. An empty season counts as 1, and
    // an unknown type is treated as LP.
    for (const auto& [type, stem] : cases) {
        NamingInputs inputs;
        inputs.clip_type_combo = type;
        EXPECT_EQ(get_clip_type_string(inputs), stem) << type;
    }
}

TEST(NamingModel, ReelOrder) {
    struct Case {
        std::string text;
        std::vector<std::int64_t> want;  // numbers 1.. until the order ends
    };
    // An order is either one rising range or a comma list, never a mix, so "1-3,5" is refused
    // whole. In a list, empty items are skipped and signs are allowed, but one bad item voids
    // everything: "3,x" does not keep the 3. A number too large for 64 bits also gives an empty
    // order.
    const Case cases[] = {
        {"4-6", {4, 5, 6}},
        {" 4 - 6 ", {4, 5, 6}},
        {"2,3,5", {2, 3, 5}},
        {"7", {7}},
        {"2,,5", {2, 5}},
        {" 2 , 5 ,", {2, 5}},
        {"+2,-1", {2, -1}},
        {"1-3,5", {}},
        {"x", {}},
        {"", {}},
        {"   ", {}},
        {"6-4", {}},
        {"5-5", {5}},
        {"-3-5", {}},
        {"4--6", {}},
        {"4-x", {}},
        {"3,x", {}},
        {",", {}},
        {"1.5", {}},
        {"99999999999999999999", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        const ReelOrder order = _parse_reel_order(c.text);
        EXPECT_EQ(order.empty(), c.want.empty());
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(order.number(static_cast<std::int64_t>(i) + 1), c.want[i]);
        // Positions run from 1 to the length of the order. Anything outside gives nullopt, which
        // callers can tell apart from a real number such as -1.
        EXPECT_EQ(order.number(static_cast<std::int64_t>(c.want.size()) + 1), std::nullopt);
        EXPECT_EQ(order.number(0), std::nullopt);
    }
    // A range is not spelled out: its far end is at hand at once.
    const ReelOrder wide = _parse_reel_order("-9223372036854775807 - 9223372036854775807");
    EXPECT_TRUE(wide.empty());  // "-..." does not start with a number before its dash
    const ReelOrder huge = _parse_reel_order("0-9223372036854775807");
    // The nth number is first + n - 1, here 0 + INT64_MAX - 1. This range holds 2^63 numbers, one
    // more than a signed 64-bit count can express, so its length must not be computed in that
    // type.
    EXPECT_EQ(huge.number(INT64_MAX), INT64_MAX - 1);
}

TEST(NamingModel, IteratorCounter) {
    struct Case {
        std::int64_t clip_index;
        std::string fmt;
        std::int64_t start;
        std::string want;
    };
    // The number shown is start + clip_index - 1, so clip 5 from 10 gives 14. A minus sign takes
    // up padding width: -3 in "001" is "-03". Letters run like spreadsheet columns, with Z at 26,
    // AA at 27, ZZ at 702 and AAA at 703, and give nothing at zero or below. Other formats, such
    // as "x" or "0001", count without padding. The two INT64_MAX values add up to 2^64 - 3, so the
    // sum needs more than signed 64 bits.
    const Case cases[] = {
        {1, "1", 1, "1"},
        {12, "1", 1, "12"},
        {1, "01", 1, "01"},
        {12, "01", 1, "12"},
        {5, "001", 1, "005"},
        {1234, "001", 1, "1234"},
        {1, "001", -3, "-03"},
        {1, "01", -3, "-3"},
        {1, "1", -3, "-3"},
        {1, "001", 0, "000"},
        {1, "A", 1, "A"},
        {26, "A", 1, "Z"},
        {27, "A", 1, "AA"},
        {28, "A", 1, "AB"},
        {52, "A", 1, "AZ"},
        {53, "A", 1, "BA"},
        {702, "A", 1, "ZZ"},
        {703, "A", 1, "AAA"},
        {28, "a", 1, "ab"},
        {1, "A", 0, ""},
        {1, "a", -5, ""},
        {5, "x", 1, "5"},
        {5, "", 10, "14"},
        {3, "0001", 1, "3"},
        {INT64_MAX, "1", INT64_MAX, "18446744073709551613"},
        {1, "1", INT64_MIN, "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clip_index) + " '" + c.fmt + "' from " + std::to_string(c.start));
        EXPECT_EQ(_format_index(c.clip_index, c.fmt, c.start), c.want);
    }
}

TEST(NamingModel, IteratorValues) {
    struct Case {
        const char* what;
        IteratorField field;
        std::int64_t clip_index;
        GlobalIndices global;
        // An iterator that counts to nothing still has a value, the empty text, whereas nullopt
        // means the element does not apply. Names leave out both.
        std::optional<std::string> want;
    };
    // A start that is not a whole number, such as "abc" or "2.5", counts from 1 and does not fail.
    // A global index replaces the clip index in the count: 40 from start 1 gives 40 instead of 2.
    // It is looked up by element id, so an entry for iter_9 leaves iter_1 on its clip index.
    const Case cases[] = {
        {"letters from 1", {"", "A", "1", true}, 27, {}, "AA"},
        {"start not a number counts from 1", {"", "001", "abc", true}, 5, {}, "005"},
        {"start with blanks and sign", {"", "01", " -3 ", true}, 1, {}, "-3"},
        {"start with a plus", {"", "1", "+10", true}, 1, {}, "10"},
        {"decimal start is not whole", {"", "1", "2.5", true}, 1, {}, "1"},
        {"prefix kept as typed", {"Take ", "01", "1", true}, 2, {}, "Take 02"},
        {"global index wins over the clip index", {"", "1", "1", false}, 2, {{"iter_1", 40}}, "40"},
        {"another iterator's global index is not used", {"", "1", "1", false}, 2, {{"iter_9", 40}}, "2"},
        {"counting to nothing gives an empty text", {"", "A", "0", true}, 1, {}, ""},
        {"prefix alone remains", {"P", "A", "0", true}, 1, {}, "P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NamingInputs inputs;
        inputs.iterator_fields["iter_1"] = c.field;
        EXPECT_EQ(get_element_value(inputs, "iter_1", "Dx", c.clip_index, c.global), c.want);
    }
}

TEST(NamingModel, BuiltInElementValues) {
    struct Case {
        const char* id;
        std::string track;
        std::optional<std::string> want;
    };
    // One set of inputs serves all the cases, because reading a value does not change it.
    NamingInputs inputs = on_first_of_march();
    inputs.lang_type_combo = "DUB";
    inputs.language_input = "de";
    inputs.format_combo = "WEB";
    inputs.fps_combo = "29.976fps";
    inputs.sample_rate_combo = "96";
    inputs.bit_depth_combo = "32";
    // The leading blank is deliberate: typed text must come back untrimmed, as must the blanks in
    // the track name below.
    inputs.export_version = " v3";
    // Bit depth and sample rate get their unit appended, "32" becoming "32bit", while the fps
    // choice already carries its own. The two language elements give nullopt when the track name
    // contains mne in any letter case, and so does an id with no element or field behind it.
    const Case cases[] = {
        {"date", "Dx", "260301"},       {"project", "Dx", "Project"},
        {"version", "Dx", " v3"},       {"clip_type", "Dx", "LP"},
        {"format", "Dx", "WEB"},        {"track", "Dx  _A ", "Dx  _A "},
        {"ov_dub", "Dx", "DUB"},        {"ov_dub", "Dx MNE", std::nullopt},
        {"language", "Dx", "de"},       {"language", "mne", std::nullopt},
        {"fps", "Dx", "29.976fps"},     {"bit_depth", "Dx", "32bit"},
        {"sample_rate", "Dx", "96khz"}, {"custom_1", "Dx", std::nullopt},
        {"", "Dx", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " on '" + c.track + "'");
        EXPECT_EQ(get_element_value(inputs, c.id, c.track, 1), c.want);
    }
}

TEST(NamingModel, DateFormatsAndDateSource) {
    const std::pair<const char*, const char*> formats[] = {
        {"YYMMDD", "260301"}, {"DDMMYY", "010326"}, {"MMDDYY", "030126"}, {"whatever", "260301"}};
    // An unknown format falls back to YYMMDD.
    for (const auto& [format, want] : formats) {
        NamingInputs inputs = on_first_of_march();
        inputs.date_format_combo = format;
        EXPECT_EQ(get_date_string(inputs), want) << format;
    }

    // The picked date when Today is off.
    NamingInputs inputs = on_first_of_march();
    // The callable still answers 1 March, so a result with day 04 can only come from
    // _selected_date.
    inputs.use_today = false;
    inputs._selected_date = QDate(2026, 3, 4);
    const std::pair<const char*, const char*> picked[] = {
        {"YYMMDD", "260304"}, {"DDMMYY", "040326"}, {"MMDDYY", "030426"}};
    for (const auto& [format, want] : picked) {
        inputs.date_format_combo = format;
        EXPECT_EQ(get_date_string(inputs), want) << format;
    }

    // Today is asked at every call, so a name built after midnight carries the new day.
    QDate today(2026, 12, 31);
    NamingInputs live;
    // The lambda captures by reference, so the assignment below is seen by the next call. The date
    // variable must outlive these inputs.
    live.today = [&] { return today; };
    EXPECT_EQ(get_date_string(live), "261231");
    // Crossing the year end changes day, month and year together, so a date kept from the first
    // call would show up at once.
    today = QDate(2027, 1, 1);
    EXPECT_EQ(get_date_string(live), "270101");
}

}  // namespace
}  // namespace velmor
