// CId_GetFileLocation and CId_GetClipList: filters, online state, order and paging.
#include <gtest/gtest.h>

#include "standin_test_support.h"

namespace velmor::standin::test {
namespace {

using MediaTest = StandinTest;

// Collects one text member from each entry in list order, so comparing the result with a vector
// checks order and count as well as content. The entries must have the key: operator[] on a const
// Json does not add a missing one, and get throws when the value is not a text.
std::vector<std::string> values(const Json& list, const char* key) {
    std::vector<std::string> out;
    for (const Json& item : list) out.push_back(item[key].get<std::string>());
    return out;
}

TEST_F(MediaTest, FileLocationsHonourTheFilters) {
    struct Case {
        const char* name;
        Json body;
        std::vector<std::string> ids;
    };
    // f5 is the one file that the timeline filter drops. A limit of 0 means no limit, and leaving
    // out the filter gives the same six files as All_Files.
    const Case cases[] = {
        {"timeline only",
         {{"file_filters", {"OnTimeline_Files"}}, {"pagination_request", {{"limit", 0}, {"offset", 0}}}},
         {"f1", "f2", "f3", "f4", "f6"}},
        {"all files", {{"file_filters", {"All_Files"}}}, {"f1", "f2", "f3", "f4", "f5", "f6"}},
        {"no filter", Json::object(), {"f1", "f2", "f3", "f4", "f5", "f6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WireReply r = client_->send(ptsl::CId_GetFileLocation, c.body);
        ASSERT_EQ(r.error, "");
        const Json body = r.body_json();
        EXPECT_EQ(values(body["file_locations"], "file_id"), c.ids);
        // The total counts what is left after filtering: 5 for the timeline case, 6 for the other
        // two.
        EXPECT_EQ(body["pagination_response"]["total"], c.ids.size());
    }
}

TEST_F(MediaTest, FileLocationsAreAbsoluteAndSayWhetherTheFileIsOnDisk) {
    const Json list = client_->send(ptsl::CId_GetFileLocation).body_json()["file_locations"];
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0], (Json{{"path", folder_.media("Dx_Line_01.wav").string()},
                             {"file_id", "f1"},
                             {"info", {{"is_online", true}}}}));
    EXPECT_EQ(list[5]["path"], folder_.media("Offline.wav").string());
    EXPECT_EQ(list[5]["info"]["is_online"], false);
    // A file deleted while the session is open goes offline.
    fs::remove(folder_.media("Unused.wav"));
    // Entry 4 is f5, the file just removed. The session is not reopened in between, so the flag
    // has to come from a look at the disk made after loading.
    EXPECT_EQ(client_->send(ptsl::CId_GetFileLocation).body_json()["file_locations"][4]["info"]["is_online"],
              false);
}

TEST_F(MediaTest, ClipListHasOneEntryPerClipAndChannelFile) {
    const WireReply r =
        client_->send(ptsl::CId_GetClipList, {{"pagination_request", {{"limit", 0}, {"offset", 0}}}});
    ASSERT_EQ(r.error, "");
    const Json clips = r.body_json()["clips"];
    EXPECT_EQ(
        values(clips, "clip_full_name"),
        (std::vector<std::string>{"Dx_Line_01", "Dx_Line_02", "Music_A.L", "Music_A.R", "Offline_Take"}));
    // The ids follow the order of the tracks, not of the files, which is why f4 comes before f2. A
    // stereo clip gives one entry for each channel file, and f5 is absent because no clip uses it.
    EXPECT_EQ(values(clips, "file_id"), (std::vector<std::string>{"f1", "f4", "f2", "f3", "f6"}));
    EXPECT_EQ(values(clips, "clip_root_name"),
              (std::vector<std::string>{"Dx_Line_01", "Dx_Line_02", "Music_A", "Music_A", "Offline_Take"}));
}

TEST_F(MediaTest, PagingTakesASliceAndReportsTheTotal) {
    struct Case {
        int limit;
        int offset;
        std::vector<std::string> names;
    };
    // The offset is applied before the limit: 2/4 skips four of the five entries and returns the
    // one left. An offset past the end, as in 3/9, gives an empty list and no error.
    const Case cases[] = {
        {0, 0, {"Dx_Line_01", "Dx_Line_02", "Music_A.L", "Music_A.R", "Offline_Take"}},
        {2, 0, {"Dx_Line_01", "Dx_Line_02"}},
        {2, 2, {"Music_A.L", "Music_A.R"}},
        {2, 4, {"Offline_Take"}},
        {0, 3, {"Music_A.R", "Offline_Take"}},
        {3, 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + "/" + std::to_string(c.offset));
        const Json body = client_
                              ->send(ptsl::CId_GetClipList,
                                     {{"pagination_request", {{"limit", c.limit}, {"offset", c.offset}}}})
                              .body_json();
        EXPECT_EQ(values(body["clips"], "clip_full_name"), c.names);
        // The reply repeats the limit and offset as they were asked for, even when the slice came
        // out shorter, and the total stays 5 on every page.
        EXPECT_EQ(body["pagination_response"],
                  (Json{{"total", 5}, {"limit", c.limit}, {"offset", c.offset}}));
    }
}

}  // namespace
}  // namespace velmor::standin::test
