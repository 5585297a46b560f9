// Session media resolution: channel suffixes and file stems, the three media maps built from the
// two Pro Tools answers, the clip-to-file lookup with its order and tie-breaks, the resolved map
// with its statistics, and the two enumeration requests over a real channel.
#include "ptsl_client/media_resolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "fake_ptsl_server.h"

namespace velmor {
namespace {

using namespace std::chrono_literals;
using test::FakePtslServer;

// Builds the answer to the file location request. A null path or identifier leaves its key out,
// while an empty string keeps the key with an empty value, so tests can tell a missing field from
// an empty one.
Json file_locations(std::initializer_list<std::pair<const char*, const char*>> id_and_path) {
    Json list = Json::array();
    for (const auto& [id, path] : id_and_path) {
        Json entry = Json::object();
        if (path) entry["path"] = path;
        if (id) entry["file_id"] = id;
        entry["info"] = {{"is_online", true}};
        list.push_back(entry);
    }
    return {{"file_locations", list}};
}

// Builds the clip list answer, with the same rule for null: {"NoFile", nullptr} gives a clip that
// has a name but no file_id key.
Json clip_list(std::initializer_list<std::pair<const char*, const char*>> name_and_id) {
    Json list = Json::array();
    for (const auto& [name, id] : name_and_id) {
        Json entry = Json::object();
        if (name) entry["clip_full_name"] = name;
        if (id) entry["file_id"] = id;
        list.push_back(entry);
    }
    return {{"clips", list}};
}

// The tokens are lower case and without their separator, so ".Lfe", "_Lfe" and ".LFE" share the
// one token "lfe".
TEST(MediaResolution, ChannelRoleTokensComeFromTheSuffixes) {
    const std::set<std::string, std::less<>> want{"c",   "l",   "r",   "ls",  "rs",  "lfe",
                                                  "lrs", "rrs", "lss", "rss", "ltm", "rtm"};
    EXPECT_EQ(CHANNEL_ROLE_TOKENS, want);
}

// At most one suffix is cut, and only at the very end: "Take_L.L" becomes "Take_L", not "Take".
// The separator is required, so "L" stays whole while "_L" becomes empty. Case matters: "Take_l"
// and "Take.lfe" are left alone, although both "Lfe" and "LFE" are accepted.
TEST(MediaResolution, StripChannelSuffix) {
    const std::pair<const char*, const char*> cases[] = {
        {"Dialog.L", "Dialog"},
        {"Dialog_R", "Dialog"},
        {"Take_L.L", "Take_L"},
        {"Take.Lfe", "Take"},
        {"Take.LFE", "Take"},
        {"Take_Lfe", "Take"},
        {"Room.Lss", "Room"},
        {"Room.Rtm", "Room"},
        {"Take_l", "Take_l"},
        {"Take.lfe", "Take.lfe"},
        {"Take.Lrs_", "Take.Lrs_"},
        {"_L", ""},
        {"L", "L"},
        {"", ""},
        {"Dialog.Ls", "Dialog"},
        {"Dialog_Ls", "Dialog"},
    };
    for (const auto& [stem, want] : cases) EXPECT_EQ(_strip_channel_suffix(stem), want) << stem;
}

// The folder goes first, then the extension, then one channel suffix: "/m/Dialog.L.wav" gives
// "Dialog.L" and then "Dialog". In "/m/Take.01.wav" the ".01" is left after the extension is cut
// and is no channel suffix, so it stays. Leading dots do not start an extension, which keeps
// ".hidden" and "..a" whole, and a dot in a folder name, as in "/m.d/Dialog", does not count. A
// path ending in a slash gives an empty stem.
TEST(MediaResolution, BaseFileStem) {
    const std::pair<const char*, const char*> cases[] = {
        {"/m/Dialog.L.wav", "Dialog"},   {"/m/Dialog_R.wav", "Dialog"},
        {"/m/Take.01.wav", "Take.01"},   {"/m/noext", "noext"},
        {"/m/.hidden", ".hidden"},       {"/m/..a", "..a"},
        {"/m/.Dialog.L.wav", ".Dialog"}, {"/m.d/Dialog", "Dialog"},
        {"Dialog.L", "Dialog"},          {"/m/.L.wav", ""},
        {"/m/Dialog.", "Dialog"},        {"/m/", ""},
    };
    for (const auto& [path, want] : cases) EXPECT_EQ(_base_file_stem(path), want) << path;
}

// Each map has its own entry rule. An identifier map entry needs both an identifier and a path, a
// clip name entry needs a name and a known file, and a stem entry needs only a path.
TEST(MediaResolution, MediaMapsFromTheTwoAnswers) {
    // Listed on purpose in another order than the clips, so that the expected lists show which
    // order wins.
    const Json locations = file_locations({
        {"f0", "/m/Dialog.C.wav"},  // not used by a clip: after the clip files of its stem
        {"f2", "/m/Dialog.R.wav"},
        {"f1", "/m/Dialog.L.wav"},
        {"f3", "/m/Music.wav"},
        {nullptr, "/m/Orphan.wav"},  // no identifier: stems only
        {"f5", nullptr},             // no path: nowhere
        {"f6", ""},                  // empty path: nowhere
    });
    const Json clips = clip_list({
        {"Dialog.L", "f1"},
        {"Dialog.R", "f2"},
        {"Music", "f3"},
        {"MUSIC", "f3"},      // same lower-cased key, same path: once
        {"", "f3"},           // no name
        {"Lost", "f404"},     // unknown file
        {"NoFile", nullptr},  // no identifier
    });
    const SessionMedia media = _build_session_media(locations, clips);

    EXPECT_EQ(media.file_by_id, (std::unordered_map<std::string, std::string>{{"f0", "/m/Dialog.C.wav"},
                                                                              {"f1", "/m/Dialog.L.wav"},
                                                                              {"f2", "/m/Dialog.R.wav"},
                                                                              {"f3", "/m/Music.wav"}}));
    // A clip is entered under its lower-cased full name and again under the name without its
    // channel suffix: "Dialog.L" fills both "dialog.l" and "dialog". "Lost" leaves no entry at
    // all, because its file identifier is unknown.
    EXPECT_EQ(media.clip_name_to_paths(),
              (std::unordered_map<std::string, PathList>{{"dialog.l", {"/m/Dialog.L.wav"}},
                                                         {"dialog.r", {"/m/Dialog.R.wav"}},
                                                         {"dialog", {"/m/Dialog.L.wav", "/m/Dialog.R.wav"}},
                                                         {"music", {"/m/Music.wav"}}}));
    // Stems keep their letter case, unlike the clip names. Files used by clips come first, in clip
    // order (f1, then f2), and the remaining files follow, which puts "Dialog.C" last although the
    // location answer lists it first.
    EXPECT_EQ(media.stem_to_paths, (std::unordered_map<std::string, PathList>{
                                       {"Dialog", {"/m/Dialog.L.wav", "/m/Dialog.R.wav", "/m/Dialog.C.wav"}},
                                       {"Music", {"/m/Music.wav"}},
                                       {"Orphan", {"/m/Orphan.wav"}}}));
}

// Thousands of clips may share a name ("Audio 1"): the list keeps each path once, in order,
// also past the length where it gets an index of its own.
TEST(MediaResolution, LongSharedNameListsStayDistinctAndOrdered) {
    Json locations = {{"file_locations", Json::array()}};
    Json clips = {{"clips", Json::array()}};
    PathList want;
    for (int i = 0; i < 100; ++i) {
        const std::string path = "/m/Audio 1_" + std::to_string(i) + ".wav";
        locations["file_locations"].push_back({{"file_id", std::to_string(i)}, {"path", path}});
        want.push_back(path);
    }
    // The second round repeats all 100 clips, so 200 entries must still give 100 paths in the
    // order of the first round. That catches duplicates of early and late paths alike.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 100; ++i)
            clips["clips"].push_back({{"clip_full_name", "Audio 1"}, {"file_id", std::to_string(i)}});
    const SessionMedia media = _build_session_media(locations, clips);
    EXPECT_EQ(media.clip_name_to_paths().at("audio 1"), want);
}

// The same value serves as both answers, so each odd shape is tried for the file list and for the
// clip list. Building the maps must neither throw nor keep anything under an identifier or a clip
// name.
TEST(MediaResolution, MalformedAnswersCountAsEmpty) {
    // The shapes are null, an array instead of an object, lists of the wrong type, and lists with
    // wrong entries. A number such as 7 does not count as an identifier even beside a valid path.
    const Json odd[] = {
        Json(), Json::array(), Json{{"file_locations", "x"}, {"clips", 3}},
        Json{{"file_locations", {1, "a", Json::array(), Json{{"file_id", 7}, {"path", "/x.wav"}}}},
             {"clips", {Json{{"clip_full_name", 5}, {"file_id", "f"}}}}}};
    for (const Json& answer : odd) {
        SCOPED_TRACE(answer.dump());
        const SessionMedia media = _build_session_media(answer, answer);
        EXPECT_TRUE(media.file_by_id.empty());
        EXPECT_TRUE(media.clip_name_to_paths().empty());
    }
}

// One clip name looked up in a small session.
struct LookupCase {
    // Labels the case in failure output through SCOPED_TRACE.
    const char* what;
    Json locations, clips;
    std::string clip;
    // No value means that the lookup must find nothing, which differs from finding a clip with an
    // empty file list.
    std::optional<ClipFiles> want;
};

// Checks one case from the raw answers to the files found. A failed ASSERT leaves only this
// function, so the calling loop still runs its remaining cases.
void expect_lookup(const LookupCase& c) {
    SCOPED_TRACE(c.what);
    const SessionMedia media = _build_session_media(c.locations, c.clips);
    const std::optional<ClipFiles> got = _lookup_clip_files(c.clip, media);
    // Also guards the lines below: once both sides agree, a result in got means that want may be
    // dereferenced.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
        EXPECT_EQ(got->display_name, c.want->display_name);
        EXPECT_EQ(got->files, c.want->files);
    }
}

// A lookup has two steps. The first finds a matching file, trying the clip list before the stems
// and the whole name before the cut one. The second widens that match to the files with the same
// base stem in the same folder, sorted. The display name comes from the clip, without its channel
// suffix, and not from the file.
TEST(MediaResolution, ClipToFileLookup) {
    // For "Fx_L" the clip list holds both "Fx_L" (A.wav) and "Fx" (B.wav): the whole name wins, so
    // A.wav is returned, yet shown as "Fx". For "Dialog.L" tied to file c, the match lies in /s2,
    // so both channels come from /s2 although the files of /s1 are listed first. Cutting "_L"
    // would leave nothing to show, so that name is displayed whole.
    const LookupCase cases[] = {
        {"channel files gathered under the cut name",
         file_locations({{"a", "/m/Dialog.L.wav"}, {"b", "/m/Dialog.R.wav"}, {"c", "/m/Dialog.C.wav"}}),
         clip_list({}), "Dialog",
         ClipFiles{"Dialog", {"/m/Dialog.C.wav", "/m/Dialog.L.wav", "/m/Dialog.R.wav"}}},
        {"a channel clip shows its base name and brings every channel",
         file_locations({{"a", "/m/Dialog_L.wav"}, {"b", "/m/Dialog_R.wav"}}), clip_list({}), "Dialog_L",
         ClipFiles{"Dialog", {"/m/Dialog_L.wav", "/m/Dialog_R.wav"}}},
        {"clip-list names ignore case", file_locations({{"a", "/m/Take 7.wav"}}),
         clip_list({{"Dialog", "a"}}), "DIALOG", ClipFiles{"DIALOG", {"/m/Take 7.wav"}}},
        {"clip-list names ignore case beyond ASCII", file_locations({{"a", "/m/x.wav"}}),
         clip_list({{"ÉTÉ", "a"}}), "été", ClipFiles{"été", {"/m/x.wav"}}},
        {"stems compare exactly", file_locations({{"a", "/m/Dialog.wav"}}), clip_list({}), "DIALOG",
         std::nullopt},
        {"the clip list comes before stems", file_locations({{"a", "/m/Other.wav"}, {"b", "/m/Take.wav"}}),
         clip_list({{"Take", "a"}}), "Take", ClipFiles{"Take", {"/m/Other.wav"}}},
        {"whole name before cut name", file_locations({{"a", "/m/A.wav"}, {"b", "/m/B.wav"}}),
         clip_list({{"Fx_L", "a"}, {"Fx", "b"}}), "Fx_L", ClipFiles{"Fx", {"/m/A.wav"}}},
        {"a clip named only a suffix keeps it as display name", file_locations({{"a", "/m/_L.wav"}}),
         clip_list({}), "_L", ClipFiles{"_L", {"/m/_L.wav"}}},
        {"a file without identifier is found by stem", file_locations({{nullptr, "/m/Wind.wav"}}),
         clip_list({}), "Wind", ClipFiles{"Wind", {"/m/Wind.wav"}}},
        {"suffixes are case-sensitive", file_locations({{"a", "/m/Take.wav"}}), clip_list({}), "Take_l",
         std::nullopt},
        {"the group follows the matched file's stem, not the clip's name",
         file_locations({{"a", "/m/Kick.wav"}}), clip_list({{"Snare", "a"}}), "Snare",
         ClipFiles{"Snare", {"/m/Kick.wav"}}},
        // Plain code-point order: capitals before small letters, U+FF21 before U+1F3AC (UTF-16
        // units would put the emoji's surrogates first). The extensions differ, so that one
        // folder holds the whole group.
        {"groups sorted by code point",
         file_locations(
             {{"a", "/m/Dx.a"}, {"b", "/m/Dx.B"}, {"c", "/m/Dx.\U0001F3AC"}, {"d", "/m/Dx.\uFF21"}}),
         clip_list({}), "Dx", ClipFiles{"Dx", {"/m/Dx.B", "/m/Dx.a", "/m/Dx.\uFF21", "/m/Dx.\U0001F3AC"}}},
        // Files of one base stem in different folders belong to different clips.
        {"two sessions' files of one name are two clips",
         file_locations(
             {{"a", "/Shows/Ep1/Audio Files/Dx_01.wav"}, {"b", "/Shows/Ep2/Audio Files/Dx_01.wav"}}),
         clip_list({}), "Dx_01", ClipFiles{"Dx_01", {"/Shows/Ep1/Audio Files/Dx_01.wav"}}},
        {"channel files are gathered in the matched file's folder only",
         file_locations({{"a", "/s1/Dialog.L.wav"},
                         {"b", "/s1/Dialog.R.wav"},
                         {"c", "/s2/Dialog.L.wav"},
                         {"d", "/s2/Dialog.R.wav"}}),
         clip_list({{"Dialog.L", "c"}}), "Dialog.L",
         ClipFiles{"Dialog", {"/s2/Dialog.L.wav", "/s2/Dialog.R.wav"}}},
        {"a subfolder or a folder with a longer name is another folder",
         file_locations({{"a", "/m/Fx.L.wav"}, {"b", "/m/Old/Fx.R.wav"}, {"c", "/mm/Fx.C.wav"}}),
         clip_list({}), "Fx", ClipFiles{"Fx", {"/m/Fx.L.wav"}}},
    };
    for (const LookupCase& c : cases) expect_lookup(c);
}

// Clip names that differ only in letter case are different clips: each finds its own files, and
// a name is compared without regard to case only when nothing matches it exactly.
TEST(MediaResolution, LetterCaseOfClipNames) {
    // Two files whose names differ only in the case of one letter. Their lower-cased clip names
    // are the same, so the lower-cased map alone could not tell them apart.
    const Json two_variants = file_locations({{"a", "/m/DD_01.wav"}, {"b", "/m/Dd_01.wav"}});
    const Json two_variants_listed = clip_list({{"DD_01", "a"}, {"Dd_01", "b"}});
    // The same pair of names with two channels each, all in one folder, so the folder cannot
    // separate the variants: only the exact stem can.
    const Json channel_files = file_locations(
        {{"a", "/m/DD_01.L.wav"}, {"b", "/m/DD_01.R.wav"}, {"c", "/m/Dd_01.L.wav"}, {"d", "/m/Dd_01.R.wav"}});
    const Json channel_clips =
        clip_list({{"DD_01.L", "a"}, {"DD_01.R", "b"}, {"Dd_01.L", "c"}, {"Dd_01.R", "d"}});
    // An exact match in the clip list is tried first, then an exact stem, and the case-insensitive
    // clip list last. With only "DD_01" listed, "Dd_01" must therefore find its own file by stem
    // and not the listed one. "dd_01" matches neither exactly, so it falls through to the
    // lower-cased key, where the file of "DD_01" was listed first.
    const LookupCase cases[] = {
        {"exact clip-list name", two_variants, two_variants_listed, "DD_01",
         ClipFiles{"DD_01", {"/m/DD_01.wav"}}},
        {"the other case variant finds its own file", two_variants, two_variants_listed, "Dd_01",
         ClipFiles{"Dd_01", {"/m/Dd_01.wav"}}},
        {"listed in the other order", file_locations({{"b", "/m/Dd_01.wav"}, {"a", "/m/DD_01.wav"}}),
         clip_list({{"Dd_01", "b"}, {"DD_01", "a"}}), "DD_01", ClipFiles{"DD_01", {"/m/DD_01.wav"}}},
        {"case-only fallback when nothing matches exactly", file_locations({{"a", "/m/Take 7.wav"}}),
         clip_list({{"Dialog", "a"}}), "DIALOG", ClipFiles{"DIALOG", {"/m/Take 7.wav"}}},
        {"a third variant falls back to the first listed", two_variants, two_variants_listed, "dd_01",
         ClipFiles{"dd_01", {"/m/DD_01.wav"}}},
        {"an exact stem beats a clip-list name of another case", two_variants, clip_list({{"DD_01", "a"}}),
         "Dd_01", ClipFiles{"Dd_01", {"/m/Dd_01.wav"}}},
        {"channel files of the capital variant", channel_files, channel_clips, "DD_01",
         ClipFiles{"DD_01", {"/m/DD_01.L.wav", "/m/DD_01.R.wav"}}},
        {"channel files of the mixed-case variant", channel_files, channel_clips, "Dd_01",
         ClipFiles{"Dd_01", {"/m/Dd_01.L.wav", "/m/Dd_01.R.wav"}}},
        {"a channel clip name of one variant", channel_files, channel_clips, "Dd_01.R",
         ClipFiles{"Dd_01", {"/m/Dd_01.L.wav", "/m/Dd_01.R.wav"}}},
        {"channel files found by stem alone", channel_files, clip_list({}), "Dd_01",
         ClipFiles{"Dd_01", {"/m/Dd_01.L.wav", "/m/Dd_01.R.wav"}}},
    };
    for (const LookupCase& c : cases) expect_lookup(c);

    // The resolved map holds both clips, each with its own files, each file once.
    const SessionMedia media = _build_session_media(channel_files, channel_clips);
    // The two names would collide if the resolved map compared display names without regard to
    // case; both must survive as separate entries.
    const ClipData clip_data{{"Dx A", {{"DD_01", "DD_01", 0, 10}}}, {"Dx B", {{"Dd_01", "Dd_01", 0, 10}}}};
    const auto [resolved, stats] = _build_resolved_map(clip_data, media, std::chrono::steady_clock::now());
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(resolved[0].display_name, "DD_01");
    EXPECT_EQ(resolved[0].files, (PathList{"/m/DD_01.L.wav", "/m/DD_01.R.wav"}));
    EXPECT_EQ(resolved[1].display_name, "Dd_01");
    EXPECT_EQ(resolved[1].files, (PathList{"/m/Dd_01.L.wav", "/m/Dd_01.R.wav"}));
    EXPECT_EQ(stats.matched, 2);
}

TEST(MediaResolution, ResolvedMapAndStatistics) {
    // "Dialog" exists as a stem in two folders, /m and /m/Other, and "Spare" belongs to no clip.
    // Both count as files in the statistics without appearing in the resolved map.
    const SessionMedia media =
        _build_session_media(file_locations({{"a", "/m/Dialog.L.wav"},
                                             {"b", "/m/Dialog.R.wav"},
                                             {"c", "/m/Other/Dialog.wav"},
                                             {"d", "/m/Music.wav"},
                                             {"e", "/m/Spare.wav"}}),
                             clip_list({{"Dialog.L", "a"}, {"Dialog.R", "b"}, {"Music", "d"}}));
    // "Ghost" has no file, and "Dialog" and "Dialog_R" are both displayed as "Dialog", so four
    // clips lead to two entries. The group without clips adds nothing to any count.
    const ClipData clip_data{
        {"Dx", {{"Ghost", "Ghost", 0, 1}, {"Dialog", "Dialog.L", 0, 10}}},
        {"Dx 2", {{"Dialog_R", "Dialog_R", 0, 10}, {"Music", "Music.wav", 10, 20}}},  // same display name
        {"Empty", {}},
    };
    // A start time 1234 ms in the past makes the measured duration predictable without sleeping.
    const auto t0 = std::chrono::steady_clock::now() - 1234ms;
    const auto [resolved, stats] = _build_resolved_map(clip_data, media, t0);

    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(resolved[0].display_name, "Dialog");
    // Widening gathers the files of the stem in the matched file's folder, not "/m/Other".
    EXPECT_EQ(resolved[0].files, (PathList{"/m/Dialog.L.wav", "/m/Dialog.R.wav"}));
    EXPECT_EQ(resolved[1].display_name, "Music");
    EXPECT_EQ(resolved[1].files, PathList{"/m/Music.wav"});

    // All five locations count, used or not.
    EXPECT_EQ(stats.files, 5);
    // Each clip in the input counts, so "Ghost" and the second "Dialog" are included: 2 + 2 + 0 =
    // 4.
    EXPECT_EQ(stats.clips, 4);
    // Counts the entries of the resolved map: "Dialog_R" repeats a display name that is already
    // there and "Ghost" matched nothing.
    EXPECT_EQ(stats.matched, 2);
    // At least 1.234 s have passed, which rounds to 1.23 at two decimals, so the bound must not be
    // 1.234. The upper bound is wide to allow for a slow machine.
    EXPECT_GE(stats.seconds, 1.23);
    EXPECT_LT(stats.seconds, 10.0);
    EXPECT_DOUBLE_EQ(stats.seconds * 100, std::round(stats.seconds * 100));  // two decimals
}

TEST(MediaResolution, UnmatchedClipDoesNotTakeItsDisplayName) {
    // "Door_R_L.wav" has the stem "Door_R": found by the second clip's whole name only.
    const SessionMedia media =
        _build_session_media(file_locations({{"a", "/m/Door_R_L.wav"}}), clip_list({}));
    // Both clips are displayed as "Door". "Door.L" finds nothing, neither whole nor cut to "Door",
    // because the only stem is "Door_R". If that failure reserved the display name, "Door_R" would
    // be skipped as a repeat and the file lost.
    const ClipData clip_data{{"Fx", {{"Door.L", "Door.L", 0, 1}, {"Door_R", "Door_R", 0, 1}}}};
    const auto [resolved, stats] = _build_resolved_map(clip_data, media, std::chrono::steady_clock::now());
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved[0].display_name, "Door");
    EXPECT_EQ(resolved[0].files, PathList{"/m/Door_R_L.wav"});
}

// Objects without either list stand for a session with nothing in it. The maps, the result and the
// counts must all come out empty or zero, without an exception.
TEST(MediaResolution, EmptySession) {
    const SessionMedia media = _build_session_media(Json::object(), Json::object());
    EXPECT_TRUE(media.file_by_id.empty() && media.clip_name_to_paths().empty() && media.stem_to_paths.empty());
    const auto [resolved, stats] = _build_resolved_map({}, media, std::chrono::steady_clock::now());
    EXPECT_TRUE(resolved.empty());
    EXPECT_EQ(stats.files, 0);
    EXPECT_EQ(stats.clips, 0);
    EXPECT_EQ(stats.matched, 0);
}

// Connects a real client to the scripted server before each test. That connection registers, so
// the server has recorded one request before the test body starts.
class EnumerationTest : public ::testing::Test {
protected:
    void SetUp() override { client_.connect(); }

    // Declared before the client, which needs its address when constructed. Destruction runs the
    // other way, so the client goes while its server still exists.
    FakePtslServer server_;
    PTSLClient client_{server_.address()};
};

TEST_F(EnumerationTest, SendsTheTwoRequestsAndBuildsTheMaps) {
    // Runs on a gRPC thread. Registration does not come through here, so whatever is not the file
    // location request is taken to be the clip list request.
    server_.set_handler([](const ptsl::Request& request) {
        if (request.header().command() == ptsl::CId_GetFileLocation)
            return FakePtslServer::Answer{
                file_locations({{"f1", "/m/Dx.L.wav"}, {"f2", "/m/Dx.R.wav"}}).dump()};
        return FakePtslServer::Answer{clip_list({{"Dx.L", "f1"}, {"Dx.R", "f2"}}).dump()};
    });
    const SessionMedia media = _enumerate_session_media(client_, SORT_SCAN_TIMEOUT_S);

    // The order is fixed as well as the number: file locations are asked for first, then the clip
    // list.
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 3u);  // registration, file locations, clip list
    EXPECT_EQ(requests[1].header().command(), ptsl::CId_GetFileLocation);
    // Parsing and dumping again evens out the spacing, so the comparison depends on the content
    // and not on how the client formats its JSON.
    EXPECT_EQ(Json::parse(requests[1].request_body_json()).dump(),
              R"({"file_filters":["OnTimeline_Files"],"pagination_request":{"limit":0,"offset":0}})");
    EXPECT_EQ(requests[2].header().command(), ptsl::CId_GetClipList);
    EXPECT_EQ(Json::parse(requests[2].request_body_json()).dump(),
              R"({"pagination_request":{"limit":0,"offset":0}})");

    EXPECT_EQ(media.file_by_id.size(), 2u);
    // Both channel clips meet under the cut, lower-cased name "dx", in the order of the clip list.
    EXPECT_EQ(media.clip_name_to_paths().at("dx"), (PathList{"/m/Dx.L.wav", "/m/Dx.R.wav"}));
}

// An answer without the expected list is an empty session, not a failure: the enumeration returns
// normally.
TEST_F(EnumerationTest, MissingListsCountAsEmpty) {
    server_.set_handler([](const ptsl::Request&) { return FakePtslServer::Answer{"{}"}; });
    const SessionMedia media = _enumerate_session_media(client_, SORT_SCAN_TIMEOUT_S);
    EXPECT_TRUE(media.file_by_id.empty() && media.clip_name_to_paths().empty() && media.stem_to_paths.empty());
}

TEST_F(EnumerationTest, FailureOfTheFirstCommandStopsAndPassesThrough) {
    // Each command after the registration is refused. The entry has no is_warning key, and it must
    // still count as an error.
    server_.set_handler([](const ptsl::Request&) {
        return FakePtslServer::Answer{"", R"({"errors":[{"command_error_message":"No session is open"}]})"};
    });
    try {
        _enumerate_session_media(client_, SORT_SCAN_TIMEOUT_S);
        // Reached only when nothing was thrown; without it the test would pass on a call that
        // wrongly succeeded.
        ADD_FAILURE() << "expected a failure";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("No session is open"), std::string::npos) << e.what();
    }
    // The registration and the file location request.
    EXPECT_EQ(server_.requests().size(), 2u);  // the clip list was never asked for
}

TEST_F(EnumerationTest, DeadlineAppliesToEachCommand) {
    // The first command is answered at once and only the second is held back for 3 s, so the
    // failure shows that the deadline covers the clip list request too.
    server_.set_handler([](const ptsl::Request& request) {
        if (request.header().command() == ptsl::CId_GetFileLocation) return FakePtslServer::Answer{"{}"};
        return FakePtslServer::Answer{"{}", "", 3s};
    });
    const auto before = std::chrono::steady_clock::now();
    try {
        _enumerate_session_media(client_, 0.3);
        ADD_FAILURE() << "expected a failure";
    } catch (const Error& e) {
        // Searching backwards from position 0 can match only at the start, so the text must begin
        // with the status name.
        EXPECT_EQ(std::string(e.what()).rfind("DEADLINE_EXCEEDED", 0), 0u) << e.what();
    }
    // Less than the 3 s delay proves that the client gave up instead of waiting for the answer,
    // and far more than 0.3 s leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

}  // namespace
}  // namespace velmor
