// Channel files of one clip: which files form a group, and auto-assign placing a group together.
#include "velmor/sort/channel_groups.h"

#include <gtest/gtest.h>

#include "velmor/sort/auto_assign.h"

using namespace velmor;

TEST(ChannelGroups, FilesOfOneClipShareAGroup) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::vector<std::size_t>> groups;
    };
    const Case cases[] = {
        {"dot suffixes", {"/m/Boom_01.L.wav", "/m/Boom_01.R.wav"}, {{0, 1}}},
        {"underscore suffixes, 5.1",
         {"/m/Amb_C.wav", "/m/Amb_L.wav", "/m/Amb_LFE.wav", "/m/Amb_Ls.wav", "/m/Amb_R.wav", "/m/Amb_Rs.wav"},
         {{0, 1, 2, 3, 4, 5}}},
        {"a file without a suffix joins the channels of its stem, as the scan groups it",
         {"/m/Boom_01.wav", "/m/Boom_01.L.wav"},
         {{0, 1}}},
        {"the same names in another folder are another clip",
         {"/m/Boom_01.L.wav", "/n/Boom_01.R.wav", "/m/Boom_01.R.wav"},
         {{0, 2}, {1}}},
        {"suffixes are case-sensitive", {"/m/Take_l.wav", "/m/Take_r.wav"}, {{0}, {1}}},
        {"only one suffix is cut", {"/m/Take_L.L.wav", "/m/Take_L.R.wav", "/m/Take_R.wav"}, {{0, 1}, {2}}},
        {"not a channel suffix of the table", {"/m/Boom.A1.wav", "/m/Boom.A2.wav"}, {{0}, {1}}},
        {"groups in the order of their first file, members in the order given",
         {"/m/b.R.wav", "/m/a.L.wav", "/m/b.L.wav", "/m/a.R.wav"},
         {{0, 2}, {1, 3}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(channel_groups(c.files), c.groups);
    }
}

// Channel files that clips of different tracks use (each clip the scan resolved holds one of
// them) still land in one folder: the first channel a clip uses decides for all.
TEST(ChannelGroups, AutoAssignPlacesAClipsChannelsTogether) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // the unsorted panel, top to bottom
        std::vector<int> expected;
    };
    // "BoomL" on the track Dialog uses /m/Boom.L.wav, "BoomR" on the track Music /m/Boom.R.wav;
    // /m/Boom.C.wav no clip uses.
    const Case cases[] = {
        {"left first: both go with it to Dialog", {"/m/Boom.L.wav", "/m/Boom.R.wav"}, {0, 0}},
        {"right first: both go with it to Music", {"/m/Boom.R.wav", "/m/Boom.L.wav"}, {1, 1}},
        {"a channel no clip uses follows one that a clip uses",
         {"/m/Boom.C.wav", "/m/x.wav", "/m/Boom.L.wav"},
         {0, -1, 0}},
        {"the same names in another folder decide for themselves",
         {"/n/Boom.R.wav", "/m/Boom.R.wav", "/m/Boom.L.wav"},
         {-1, 1, 1}},
    };
    NamingInputs inputs;
    inputs.project_name = "Zq";
    inputs.today = [] { return QDate(2025, 1, 1); };
    const ClipData clip_data = {{"Dialog", {{"BoomL", "BoomL", 0, 1}}},
                                {"Music", {{"BoomR", "BoomR", 0, 1}}}};
    const ResolvedMap resolved = {{"BoomL", {"/m/Boom.L.wav"}}, {"BoomR", {"/m/Boom.R.wav"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoAssigner assigner(inputs, {"project", "track"}, clip_data, resolved);
        EXPECT_EQ(assigner.assign(c.files, {"Dialog", "Music"}), c.expected);
    }
}
