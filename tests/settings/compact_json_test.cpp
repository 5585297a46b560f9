// The compact printer: the agreement record's exact bytes.
#include "settings/compact_json.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

// Checks dump_compact against exact expected strings, then checks that parsing its output gives
// back the same value. The first test fixes spacing, key order, escaping and UTF-8 handling, which
// a comparison of parsed values would not notice.
TEST(CompactJson, PrintsWithOneBlankAfterSeparators) {
    Json record = Json::object();
    record["accepted"] = true;
    record["eula_version"] = "1.0";
    Json nested = Json::object();
    // "z" goes in before "a" so that sorted keys would show up as a mismatch.
    nested["z"] = Json::array({1, -2.5, nullptr, false});
    nested["a"] = Json::object();
    nested["e"] = Json::array();

    struct Case {
        const char* name;
        Json value;
        std::string expected;
    };
    const Case cases[] = {
        {"agreement record", record, R"({"accepted": true, "eula_version": "1.0"})"},
        {"nested, order kept", nested, R"({"z": [1, -2.5, null, false], "a": {}, "e": []})"},
        {"escapes", Json("quote\" back\\ tab\t nl\n ctl\x01"), R"("quote\" back\\ tab\t nl\n ctl\u0001")"},
        {"non-ASCII stays UTF-8", Json("Zürich — ✓ 𝄞"), "\"Zürich — ✓ 𝄞\""},
        {"escaped key", Json::object({{"a\"b", 1}}), R"({"a\"b": 1})"},
        {"invalid UTF-8 replaced", Json(std::string("a\xff") + "b"),
         "\"a\xEF\xBF\xBD"
         "b\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dump_compact(c.value), c.expected);
    }
}

TEST(CompactJson, RoundTripsThroughTheParser) {
    const Json value = Json::parse(R"({"k": [{"x": "ü\n"}, 3, [true]], "s": "—"})");
    EXPECT_EQ(Json::parse(dump_compact(value)), value);
}

}  // namespace
}  // namespace velmor
