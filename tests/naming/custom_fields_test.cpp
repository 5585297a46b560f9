// Ids and colours of custom fields and iterators: the shared counter, ids never reused and never
// taken from a restored field, the HSV colour rule, and registration in step with the builder's
// list of ids.
#include "velmor/naming/custom_fields.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

// Checks how field ids and colours are made and how fields enter and leave the registry. A counter
// proposes an id after looking at the registry, and the caller then registers it, which updates
// the definitions and the id list together. The tests keep both containers side by side and pass
// them to each call, as the counter does not register anything itself.
TEST(FieldColor, FollowsTheHsvRulePerKind) {
    struct Case {
        FieldKind kind;
        int hue;
        const char* color;
    };
    // The expected values fit a saturation of 0.7 and value of 0.8 for custom fields, and 0.6 and
    // 0.75 for iterators. Hue 0 custom gives 204 (cc) and 204 * 0.3 = 61.2 (3d). Hue 359 gives
    // about 63.58 for blue and expects 3f, which is 63, so channels are cut off, not rounded.
    const Case cases[] = {
        {FieldKind::Custom, 0, "#cc3d3d"},   {FieldKind::Iterator, 0, "#bf4c4c"},
        {FieldKind::Custom, 200, "#3d9ccc"}, {FieldKind::Iterator, 200, "#4c99bf"},
        {FieldKind::Custom, 120, "#3dcc3d"}, {FieldKind::Custom, 359, "#cc3d3f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hue);
        EXPECT_EQ(field_color(c.kind, c.hue), c.color);
    }
    // The result is random, so only its form can be checked; many draws cover many hues.
    for (int i = 0; i < 200; ++i) {
        const std::string color = random_field_color(FieldKind::Iterator);
        ASSERT_TRUE(is_hex_color(color)) << color;
    }
}

TEST(FieldIdCounter, SharedAcrossKindsAndNeverReused) {
    ElementDefs defs;
    std::vector<std::string> all;
    FieldIdCounter counter;
    const auto custom = counter.next(FieldKind::Custom, defs);
    register_field(defs, all, custom.id, {"Custom 1", "#cc3d3d"});
    const auto iter = counter.next(FieldKind::Iterator, defs);
    register_field(defs, all, iter.id, {"Iter 2", "#bf4c4c"});
    EXPECT_EQ(custom.id, "custom_1");
    EXPECT_EQ(iter.id, "iter_2");
    EXPECT_EQ(iter.number, 2);

    // Freeing custom_1 must not bring its number back: 1 and 2 were handed out, so the next is 3.
    unregister_field(defs, all, "custom_1");
    EXPECT_EQ(counter.next(FieldKind::Custom, defs).id, "custom_3");
}

TEST(FieldIdCounter, SkipsIdsOfRestoredFields) {
    // A preset holding custom_3 restored into a fresh window: the counter is then 1.
    ElementDefs defs;
    std::vector<std::string> all;
    FieldIdCounter counter;
    EXPECT_EQ(counter.note_restore(), 1);
    // The counter has not handed out 3 itself; only the registry knows that it is taken. The next
    // ids are therefore 2, then 4.
    register_field(defs, all, "custom_3", {"Kept", "#123456"});

    const auto second = counter.next(FieldKind::Custom, defs);
    register_field(defs, all, second.id, {"", "#000000"});
    const auto fourth = counter.next(FieldKind::Custom, defs);
    EXPECT_EQ(second.id, "custom_2");
    EXPECT_EQ(fourth.id, "custom_4");
    EXPECT_EQ(fourth.number, 4);
}

TEST(RegisterField, KeepsRegistryAndIdListInStep) {
    ElementDefs defs;
    std::vector<std::string> all{"date", "track"};
    register_field(defs, all, "iter_5", {"Take", "#4c99bf"});
    register_field(defs, all, "iter_5", {"Take 2", "#4c99bf"});  // again: relabelled, not doubled
    EXPECT_EQ(all, (std::vector<std::string>{"date", "track", "iter_5"}));
    ASSERT_NE(defs.find("iter_5"), nullptr);
    EXPECT_EQ(defs.find("iter_5")->label, "Take 2");

    unregister_field(defs, all, "iter_5");
    unregister_field(defs, all, "iter_5");  // already gone: nothing happens
    EXPECT_FALSE(defs.contains("iter_5"));
    EXPECT_EQ(all, (std::vector<std::string>{"date", "track"}));
}

TEST(FieldIdForms, OnlyCounterSpellingsPass) {
    struct Case {
        const char* id;
        bool custom;
        bool iterator;
    };
    // A valid number starts at 1, has no sign or leading zero and must fit the accepted range,
    // which eleven nines exceed. The prefix is case-sensitive.
    const Case cases[] = {
        {"custom_1", true, false},
        {"custom_42", true, false},
        {"iter_7", false, true},
        {"custom_", false, false},
        {"custom_01", false, false},
        {"custom_1a", false, false},
        {"iter_-1", false, false},
        {"date", false, false},
        {"Custom_1", false, false},
        {"iter_0", false, false},
        {"custom_99999999999", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(is_custom_id(c.id), c.custom);
        EXPECT_EQ(is_iterator_id(c.id), c.iterator);
    }
    // Exactly six hex digits after the # are accepted, so text that merely begins with a colour
    // word fails as well.
    for (const char* color : {"red", "#12345", "#1234567", "#12345g", "red;background:url(x)", ""})
        EXPECT_FALSE(is_hex_color(color)) << color;
    EXPECT_TRUE(is_hex_color("#A0b1C2"));
}

}  // namespace
}  // namespace velmor
