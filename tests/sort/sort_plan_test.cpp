// The level-mode plan, its runs and the path rule, called directly with small clip tables.
#include "velmor/sort/sort_plan.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

using namespace velmor;

namespace {

// Tracks with clips named "<track>_<n>", each resolved to "/m/<clip>.wav".
struct Fixture {
    ClipData clip_data;
    ResolvedMap resolved;
};

Fixture session(const std::vector<std::pair<std::string, int>>& tracks) {
    Fixture f;
    for (const auto& [track, count] : tracks) {
        TrackClips t{track, {}};
        for (int i = 1; i <= count; ++i) {
            const std::string name = track + "_" + std::to_string(i);
            t.clips.push_back({name, name, 0, 1});
            f.resolved.push_back({name, {"/m/" + name + ".wav"}});
        }
        f.clip_data.push_back(t);
    }
    return f;
}

NamingInputs base_inputs() {
    NamingInputs inputs;
    inputs.project_name = "MyFilm";
    inputs.export_version = "V1";
    inputs.today = [] { return QDate(2025, 1, 1); };
    inputs.iterator_fields["iter_1"] = {"R", "01", "1", true};
    return inputs;
}

std::string render(const SortPlan& plan) {
    std::string text;
    for (const auto& [subpath, files] : plan.folders()) {
        text += subpath + ":";
        for (const std::string& f : files) text += " " + f.substr(f.rfind('/') + 1);
        text += "\n";
    }
    return text;
}

}  // namespace

TEST(SortPlan, LevelsToFolders) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> tracks;
        std::vector<std::string> levels;
        std::map<std::string, std::string> custom;  // custom field values
        std::string plan;
        std::vector<std::string> unresolved;
        std::string runs;  // each run's level count and "u" (uniform) or "v" (varies)
    };
    const Case cases[] = {
        {"uniform levels join, then the varying run joins: one depth each",
         {{"Dialog", 2}, {"Music", 1}},
         {"project", "date", "track", "iter_1"},
         {},
         "MyFilm_250101/Dialog_R01: Dialog_1.wav\nMyFilm_250101/Dialog_R02: Dialog_2.wav\n"
         "MyFilm_250101/Music_R01: Music_1.wav\n",
         {},
         "2u 2v"},
        {"varying, uniform, varying: three depths",
         {{"Dialog", 1}, {"Music", 2}},
         {"track", "version", "iter_1"},
         {},
         "Dialog/V1/R01: Dialog_1.wav\nMusic/V1/R01: Music_1.wav\nMusic/V1/R02: Music_2.wav\n",
         {},
         "1v 1u 1v"},
        {"one level the same for all: one folder with every file",
         {{"Dialog", 2}, {"Music", 1}},
         {"project"},
         {},
         "MyFilm: Dialog_1.wav Dialog_2.wav Music_1.wav\n",
         {},
         "1u"},
        {"an empty custom field leaves the clips unresolved",
         {{"Dialog", 1}},
         {"project", "custom_1"},
         {{"custom_1", ""}},
         "",
         {"Dialog_1"},
         ""},
        {"an M&E track has no OV/DUB value; the others are planned",
         {{"Dialog", 1}, {"MnE", 1}},
         {"ov_dub"},
         {},
         "OV: Dialog_1.wav\n",
         {"MnE_1"},
         "1u"},
        {"a value with a slash adds depth",
         {{"Dialog", 1}},
         {"custom_1", "track"},
         {{"custom_1", "Stems/EN"}},
         "Stems/EN_Dialog: Dialog_1.wav\n",
         {},
         "2u"},
        {"a track named like a climb out of the root stays inside it",
         {{"../../etc", 1}},
         {"track"},
         {},
         "__/__/etc: etc_1.wav\n",
         {},
         "1u"},
        {"an absolute track name is made relative",
         {{"/tmp/x", 1}},
         {"track"},
         {},
         "tmp/x: x_1.wav\n",
         {},
         "1u"},
        {"no clips: an empty plan", {}, {"track"}, {}, "", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Fixture f = session(c.tracks);
        NamingInputs inputs = base_inputs();
        for (const auto& [id, value] : c.custom) inputs.custom_fields[id] = {value};
        const PlanResult result = compute_plan(inputs, c.levels, f.clip_data, f.resolved);
        EXPECT_EQ(render(result.plan), c.plan);
        EXPECT_EQ(result.unresolved, c.unresolved);
        std::string runs;
        for (const LevelRun& run : result.runs)
            runs += (runs.empty() ? "" : " ") + std::to_string(run.count) + (run.uniform ? "u" : "v");
        EXPECT_EQ(runs, c.runs);
    }
}

TEST(SortPlan, SharedFilesAndChannelGroups) {
    // Two clips on different tracks use one file: it is planned under both tracks. A clip with
    // two channel files lists both, in path order, once even when the clip is placed twice.
    ClipData clip_data = {{"Dialog", {{"Line", "Line", 0, 1}, {"Line", "Line", 2, 3}}},
                          {"Music", {{"Score.L", "Score.L", 0, 1}}},
                          {"FX", {{"Shared", "Shared", 0, 1}}}};
    ResolvedMap resolved = {{"Line", {"/m/Shared.wav"}},
                            {"Score", {"/m/Score.R.wav", "/m/Score.L.wav"}},
                            {"Shared", {"/m/Shared.wav"}}};
    const PlanResult result = compute_plan(base_inputs(), {"track"}, clip_data, resolved);
    EXPECT_EQ(render(result.plan), "Dialog: Shared.wav\nFX: Shared.wav\nMusic: Score.L.wav Score.R.wav\n");
    EXPECT_EQ(result.plan.file_count(), 4u);
}

TEST(SortPlan, ClipPositionsKeepTheLastPlace) {
    const ClipData clip_data = {{"A", {{"X", "X", 0, 1}, {"Y.L", "Y.L", 0, 1}}}, {"B", {{"X", "X", 0, 1}}}};
    const auto positions = clip_positions(clip_data);
    EXPECT_EQ(positions.at("X"), (ClipPosition{"B", 1}));
    EXPECT_EQ(positions.at("Y"), (ClipPosition{"A", 2}));
}

TEST(SortPlan, Runs) {
    struct Case {
        std::vector<bool> uniform;
        std::vector<LevelRun> runs;
    };
    const Case cases[] = {
        {{}, {}},
        {{true}, {{0, 1, true}}},
        {{true, true, false, false}, {{0, 2, true}, {2, 2, false}}},
        {{false, true, false}, {{0, 1, false}, {1, 1, true}, {2, 1, false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(level_runs(c.uniform), c.runs);

    EXPECT_EQ(uniform_levels({}, 2), (std::vector<bool>{true, true}));
    EXPECT_EQ(uniform_levels({{"a", "x"}, {"a", "y"}}, 2), (std::vector<bool>{true, false}));
}

TEST(SortPlan, HostileNamesStayInsideTheRoot) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"Dialog", "Dialog"},
        {"Stems/EN", "Stems/EN"},
        {"Stems\\EN", "Stems/EN"},
        {"../../etc", "__/__/etc"},
        {"..", "__"},
        {".", "_"},
        {"./x/.", "_/x/_"},
        {"/tmp/x", "tmp/x"},
        {"//a///b//", "a/b"},
        {"", "_"},
        {"/", "_"},
        {"~", "_"},
        {"~root/.ssh", "_root/_ssh"},
        {"a/~b", "a/_b"},
        {"5.1 Mix", "5.1 Mix"},
        {"...", "_.."},
        {".hidden", "_hidden"},
        {"Mix/.DS_Store", "Mix/_DS_Store"},
        {"a:b", "a_b"},
        {std::string("nul\0here", 8), "nul_here"},
        {"C:\\Windows", "C_/Windows"},
        {"Ton/Übersetzung", "Ton/Übersetzung"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const std::string out = sanitize_subpath(c.in);
        EXPECT_EQ(out, c.out);
        // Whatever comes out has no component that climbs, is empty or is absolute.
        EXPECT_NE(out.front(), '/');
        std::size_t start = 0;
        while (start <= out.size()) {
            const std::size_t end = std::min(out.find('/', start), out.size());
            const std::string component = out.substr(start, end - start);
            EXPECT_FALSE(component.empty() || component == "." || component == ".." || component[0] == '~');
            EXPECT_EQ(component.find_first_of(std::string(":\0", 2)), std::string::npos);
            start = end + 1;
        }
        EXPECT_EQ(sanitize_subpath(out), out);  // a second pass changes nothing
    }
}

// Folder names at the edges of what a file system takes: a leading "." (a hidden folder the tree
// would never show) and components over 255 bytes, shortened by one rule to a readable prefix,
// "~" and a hash of the whole name.
TEST(SortPlan, FolderNamesAtTheEdges) {
    const std::string a255(255, 'a');
    const std::string a256(256, 'a');
    // 245 ASCII bytes, then two-byte letters: byte 246, where the prefix would end, is the
    // second byte of one of them, so the cut moves back to 245.
    const std::string multibyte = std::string(245, 'x') + [] {
        std::string e;
        for (int i = 0; i < 20; ++i) e += "\xc3\xa9";  // é
        return e;
    }();
    struct Case {
        const char* what;
        std::string in;
        std::string prefix;  // what the result starts with
        bool hashed;         // "~" and 8 hex digits follow the prefix
    };
    const Case cases[] = {
        {"exactly 255 bytes: kept", a255, a255, false},
        {"256 bytes: prefix, ~, hash", a256, std::string(246, 'a'), true},
        {"a multibyte letter at the cut is not split", multibyte, std::string(245, 'x'), true},
        {"a leading dot", ".Dialog", "_Dialog", false},
        {"a dot alone", ".", "_", false},
        {"two dots", "..", "__", false},
        {"a leading dot on a long name", "." + a256, "_" + std::string(245, 'a'), true},
        {"a long component deeper down", "Stems/" + a256, "Stems/" + std::string(246, 'a'), true},
    };
    const QRegularExpression hash_tail("~[0-9a-f]{8}$");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = sanitize_subpath(c.in);
        EXPECT_EQ(out.substr(0, c.prefix.size()), c.prefix);
        const std::string last = out.substr(out.rfind('/') + 1);
        EXPECT_LE(last.size(), MAX_FOLDER_NAME_BYTES);
        if (c.hashed) {
            EXPECT_EQ(out.size(), c.prefix.size() + 9);
            EXPECT_TRUE(hash_tail.match(QString::fromStdString(out)).hasMatch()) << out;
        } else {
            EXPECT_EQ(out, c.prefix);
        }
        EXPECT_EQ(sanitize_subpath(out), out);  // the same name every time it is asked for
        EXPECT_TRUE(QString::fromUtf8(out.data(), qsizetype(out.size())).toUtf8().toStdString() == out)
            << "not valid UTF-8";
    }
    // Two long names that differ only after the cut stay two folders.
    EXPECT_NE(shorten_folder_name(a256 + "1"), shorten_folder_name(a256 + "2"));
    EXPECT_EQ(shorten_folder_name(a256 + "1"), shorten_folder_name(a256 + "1"));

    // Every clip of a track with an over-long name lands in one folder whose name fits.
    const std::string track(300, 'T');
    const Fixture f = session({{track, 2}});
    const PlanResult result = compute_plan(base_inputs(), {"track"}, f.clip_data, f.resolved);
    ASSERT_EQ(result.plan.folders().size(), 1u);
    EXPECT_EQ(result.plan.folders()[0].first, shorten_folder_name(track));
    EXPECT_EQ(result.plan.folders()[0].second.size(), 2u);
}

// Subpaths have one spelling: the root is ".", and "." and empty components are not part of any
// other subpath, so a folder made below the root is planned as its own name.
TEST(SortPlan, SubpathsNormalised) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {".", "."},
        {"", "."},
        {"./", "."},
        {"./Music", "Music"},
        {"Music/.", "Music"},
        {"Music//B/", "Music/B"},
        {".\\A\\B", "A/B"},
        {"/./A/./B/.", "A/B"},
        {"a/../b", "a/../b"},  // climbing is the path rule's business, not this one's
        {"5.1 Mix/.x", "5.1 Mix/.x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(normalize_subpath(c.in), c.out);
    }
    EXPECT_EQ(join_subpath(".", "Music"), "Music");
    EXPECT_EQ(join_subpath("", "Music"), "Music");
    EXPECT_EQ(join_subpath("A", "B/C"), "A/B/C");
    EXPECT_EQ(join_subpath("A/B", "./C"), "A/B/C");
}
