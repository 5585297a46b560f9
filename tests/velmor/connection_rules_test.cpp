// The connection-failure test and the window height rule: plain functions, checked by tables.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ptsl_client/connection_failure.h"
#include "velmor/window_height.h"

using namespace velmor;

// Every text goes through both functions. The exact-case answer is the narrower one: no row
// expects it to be true where the other is false.
TEST(ConnectionFailure, TellsMissingProToolsFromOtherErrors) {
    struct Case {
        const char* text;
        bool any_case;    // is_connection_failure
        bool exact_case;  // is_connection_failure_exact_case (the undo path)
    };
    // Only the "failed to connect" wording is matched in any case. "Connection refused" and
    // "Connect Failed" count as written here, but their lower-case forms are rejected by both
    // functions.
    const Case cases[] = {
        {"UNAVAILABLE: failed to connect to all addresses; last error: UNKNOWN: "
         "ipv4:127.0.0.1:31416: Failed to connect to remote host: Connection refused",
         true, true},
        {"UNAVAILABLE: Socket closed", true, true},
        {"Connection refused", true, true},
        {"Connect Failed", true, true},
        {"FAILED TO CONNECT to the scripting service", true, false},
        {"Failed To Connect", true, false},
        {"connection refused", false, false},
        {"unavailable", false, false},
        {"connect failed", false, false},
        {"PTSL Error: Clip name already in use", false, false},
        {"DEADLINE_EXCEEDED: Deadline Exceeded", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_connection_failure(c.text), c.any_case);
        EXPECT_EQ(is_connection_failure_exact_case(c.text), c.exact_case);
    }
}

TEST(WindowHeight, BaseHeightIsAtLeastTheUsableScreenOr750) {
    struct Case {
        int adjusted, screen, expected;
    };
    // The usable height is the screen less 60. For 600 on 1000 the smaller of 750 and 940 is 750,
    // which exceeds 600. For 900 on 800 the smaller of 750 and 740 is 740, so the contents' 900
    // wins.
    const Case cases[] = {
        {600, 1000, 750},  // roomy screen: 750
        {600, 800, 740},   // below 810: the usable height (800 − 60)
        {900, 800, 900},   // taller contents win
        {750, 810, 750},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adjusted << " on " << c.screen);
        EXPECT_EQ(base_window_height(c.adjusted, c.screen), c.expected);
    }
}

TEST(WindowHeight, RowsAreaGrowsToHalfTheUsableScreenThenScrolls) {
    struct Case {
        const char* name;
        int rows, content;
        std::optional<int> base;
        int current, screen, scroll, window;
    };
    // With a screen of 1000 the usable height is 940 and the rows may take 470. Content of 900 is
    // therefore cut to 470, and 750 + 470 = 1220 is capped at 940. On 1001 the usable height is
    // 941, whose half rounds down to 470. Without rows the content height is ignored, so 120 still
    // gives a scroll height of 0.
    const Case cases[] = {
        {"no rows: back to the base height", 0, 120, 750, 900, 1000, 0, 750},
        {"no rows, base unset: current height", 0, 0, std::nullopt, 820, 1000, 0, 820},
        {"a few rows grow the window", 2, 60, 750, 750, 1000, 60, 810},
        {"rows beyond half the usable height scroll", 30, 900, 750, 750, 1000, 470, 940},
        {"odd usable height halves downwards", 30, 900, 700, 700, 1001, 470, 941},
        {"never taller than the usable height", 5, 200, 900, 900, 1000, 200, 940},
        {"base unset: current height is the base", 1, 26, std::nullopt, 700, 1000, 26, 726},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty base makes the current height stand in for it: 700 + 26 = 726 in the last row.
        const HeightFit fit = fit_window_height(c.rows, c.content, c.base, c.current, c.screen);
        EXPECT_EQ(fit.scroll_max_h, c.scroll);
        EXPECT_EQ(fit.window_h, c.window);
    }
}
