// The element registry: built-in order, labels and colours; fields added, relabelled, removed.
#include "velmor/naming/element_defs.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

TEST(ElementDefs, StartsWithTheElevenBuiltInElements) {
    const ElementDefs defs;
    const std::vector<ElementDefs::Entry> want{{"date", {"Date", "#593535"}},
                                               {"project", {"Project", "#594b35"}},
                                               {"version", {"Version", "#575935"}},
                                               {"clip_type", {"Clip Type", "#465935"}},
                                               {"format", {"Format", "#35593a"}},
                                               {"track", {"Track", "#35594d"}},
                                               {"ov_dub", {"OV/DUB", "#355559"}},
                                               {"language", {"Language", "#354559"}},
                                               {"fps", {"FPS", "#423559"}},
                                               {"bit_depth", {"Bit Depth", "#543559"}},
                                               {"sample_rate", {"Sample Rate", "#59354c"}}};
    // Whole entries are compared, so a changed label, colour or position fails here. The loop
    // below checks the same order against BUILTIN_ELEMENT_IDS, so both lists must change together.
    EXPECT_EQ(defs.entries(), want);
    for (size_t i = 0; i < BUILTIN_ELEMENT_IDS.size(); ++i)
        EXPECT_EQ(defs.entries()[i].first, BUILTIN_ELEMENT_IDS[i]);
}

TEST(ElementDefs, RunTimeFieldsAreAppendedRelabelledAndRemoved) {
    ElementDefs defs;
    defs.add("custom_1", {"Custom 1", "#cc3d3d"});
    defs.add("iter_2", {"Iter 2", "#bf4c4c"});
    EXPECT_EQ(defs.entries().size(), 13u);
    // The eleven built-ins hold positions 0 to 10, so the first field added lands at 11 and the
    // second at 12. Another built-in would shift both positions and the count of 13.
    EXPECT_EQ(defs.entries()[11].first, "custom_1");
    EXPECT_EQ(defs.entries()[12].first, "iter_2");

    EXPECT_TRUE(defs.set_label("iter_2", "Take"));
    EXPECT_EQ(defs.find("iter_2")->label, "Take");
    // An id that was not added is refused with false.
    EXPECT_FALSE(defs.set_label("iter_9", "x"));

    defs.add("custom_1", {"Renamed", "#000000"});  // an id present keeps its place
    EXPECT_EQ(defs.entries()[11], (ElementDefs::Entry{"custom_1", {"Renamed", "#000000"}}));

    EXPECT_TRUE(defs.remove("custom_1"));
    // The second removal finds nothing, so the result tells whether the id was present.
    EXPECT_FALSE(defs.remove("custom_1"));
    EXPECT_FALSE(defs.contains("custom_1"));
    // Asking for the colour of an absent id is allowed and gives the fallback. iter_2 still has
    // its own colour after its relabelling and its neighbour's removal.
    EXPECT_EQ(defs.color("custom_1"), FALLBACK_ELEMENT_COLOR);
    EXPECT_EQ(defs.color("iter_2"), "#bf4c4c");
}

}  // namespace
}  // namespace velmor
